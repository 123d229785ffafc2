#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Text-level rules of the formula language: quoted runs, nesting, splitting at
// top-level operators, literals, identifiers and function calls. The evaluator
// works on formula text directly; these pure functions are its grammar.
namespace formula {

// Trimmed text with every pair of parentheses that wraps the whole text removed.
std::string_view QuitarParentesisExternos(std::string_view text) noexcept;
// The "(" at the start is closed by the last character.
bool ParentesisExternosEnvuelvenTodo(std::string_view text) noexcept;

// A quoted text whose first unpaired closing quote is its last character.
bool EsLiteralTextoCompleto(std::string_view text) noexcept;
// The inside of a quoted literal: doubled quotes become one, then backslash escapes
// (\n, \r, \t; any other character stands for itself; a final backslash stays).
std::string QvVelUnescapeFormulaLiteral(std::string_view body, char quote);

// Pieces around a top-level ".OR."/".AND." (case-insensitive), trimmed; one piece
// when the operator does not occur.
std::vector<std::string> SepararPorOperadorLogico(std::string_view text, std::string_view op);

struct Comparacion {
    std::string left, op, right;
};
// The leftmost top-level comparison operator (">=", "<=", "==", "!=", "<>", ">", "<").
std::optional<Comparacion> SepararComparacion(std::string_view text);

// Pieces around top-level "+", trimmed (blank pieces kept).
std::vector<std::string> SepararPorSuma(std::string_view text);

struct OperandoAritmetico {
    std::string operando;
    char operador;  // '\0' for the first operand
};
// Operands of a chain at top-level characters of `ops`. With `unary`, a "-" that
// starts an operand belongs to it. Empty when nothing was split; blank operands are
// dropped with their operator.
std::vector<OperandoAritmetico> SepararPorOperadoresAritmeticos(std::string_view text, std::string_view ops,
                                                               bool unary);

// A non-blank text of A-Z, a-z, 0-9, "_", "." and "$".
bool IsIdentifier(std::string_view text) noexcept;

struct LlamadaFuncion {
    std::string nombre;      // normalised
    std::string clave;       // name as written, trimmed and upper-cased
    std::string argumentos;  // text between the first "(" and the last ")"
};
// A call: an identifier before the first "(" (not at the start) and a final ")".
std::optional<LlamadaFuncion> EsLlamadaFuncion(std::string_view text);
// Trimmed, upper-cased, trailing "$" removed, aliases resolved (MID, ATRIM, FSTR, DATE$).
std::string NormalizarNombreFuncion(std::string_view name);
// Top-level split at "," and ";", trimmed; none for a blank text; a final empty piece kept.
std::vector<std::string> SepararArgumentos(std::string_view text);

// TRUE .T. T YES SI SÍ 1 are true; FALSE .F. F NO 0 and "" false; anything else nothing.
std::optional<bool> ValorBooleanoCondicion(std::string_view text);

}  // namespace formula
}  // namespace qv
