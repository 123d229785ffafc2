/*
 * Cuts formula text into pieces without building a tree. The splitters walk the text from the left
 * with a Scanner and cut where Step says a character stands outside quotes and parentheses. Pieces
 * come back trimmed but still unparsed, so a caller can split them again at a tighter operator or
 * hand them to the literal, identifier and call recognisers. Nothing is kept between calls, and a
 * returned view points into the caller's text, which must outlive it.
 */
#include "engine/formula/FormulaSyntax.h"

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"

namespace qv::formula {
namespace {

// Follows quoted runs and nesting; Step answers whether a character stands at
// depth zero outside quotes, where operators may split.
class Scanner {
public:
    // Characters must arrive in order from the start of the text, since the state is just the open
    // quote and the depth. A doubled quote needs no case of its own: the first closes the run and
    // the second opens it again, so what follows is still quoted.
    bool Step(char c) noexcept {
        if (quote_) {
            if (c == quote_) quote_ = 0;
            return false;
        }
        if (c == '"' || c == '\'') {
            quote_ = c;
            return false;
        }
        if (c == '(') {
            ++depth_;
            return false;
        }
        if (c == ')') {
            // A stray ")" is ignored; a negative depth would keep the rest of the text from
            // splitting.
            if (depth_ > 0) --depth_;
            return false;
        }
        return depth_ == 0;
    }

private:
    char quote_ = 0;
    int depth_ = 0;
};

// The word must be in upper case, because only the text's a-z are folded.
bool MatchesNoCase(std::string_view text, std::size_t at, std::string_view word) noexcept {
    if (at + word.size() > text.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = text[at + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != word[k]) return false;
    }
    return true;
}

std::string UpperTrim(std::string_view s) { return UpperCase(TrimView(s)); }

}  // namespace

// In "(a)+(b)" the depth falls to zero at the third character with text still to come, so the
// outer pair does not wrap it; in "(a+(b))" that happens at the last character.
bool ParentesisExternosEnvuelvenTodo(std::string_view text) noexcept {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
            if (depth == 0 && i + 1 < text.size()) return false;
        }
    }
    return depth == 0 && quote == 0;
}

// Each pass takes two characters away, so the loop ends: "((a))" becomes "(a)", then "a", and "()"
// becomes empty.
std::string_view QuitarParentesisExternos(std::string_view text) noexcept {
    text = TrimView(text);
    while (ParentesisExternosEnvuelvenTodo(text)) text = TrimView(text.substr(1, text.size() - 2));
    return text;
}

bool EsLiteralTextoCompleto(std::string_view text) noexcept {
    if (text.size() < 2) return false;
    const char q = text[0];
    if (q != '"' && q != '\'') return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != q) continue;
        // A doubled quote is part of the content, so "a""b" is one literal, while "a"+"b" closes
        // at index 2 with text behind it and is not. A backslash does not protect a quote here.
        if (i + 1 < text.size() && text[i + 1] == q) {
            ++i;
            continue;
        }
        return i == text.size() - 1;
    }
    return false;
}

std::string QvVelUnescapeFormulaLiteral(std::string_view body, char quote) {
    std::string undoubled;
    undoubled.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        undoubled.push_back(body[i]);
        if (body[i] == quote && i + 1 < body.size() && body[i + 1] == quote) ++i;
    }
    std::string out;
    out.reserve(undoubled.size());
    for (std::size_t i = 0; i < undoubled.size(); ++i) {
        const char c = undoubled[i];
        if (c != '\\' || i + 1 == undoubled.size()) {
            out.push_back(c);
            continue;
        }
        // The escaped character is consumed together with its backslash, so two backslashes
        // followed by n give one backslash and an n, not a line break.
        const char e = undoubled[++i];
        out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
    }
    return out;
}

std::vector<std::string> SepararPorOperadorLogico(std::string_view text, std::string_view op) {
    std::vector<std::string> parts;
    Scanner scan;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (scan.Step(text[i]) && MatchesNoCase(text, i, op)) {
            parts.push_back(Trim(text.substr(start, i - start)));
            // The rest of the operator is skipped without passing through the Scanner, so it may
            // hold no quotes or parentheses. In "A.OR.B" the match at 1 moves i to 4 and start to
            // 5, where B begins.
            i += op.size() - 1;
            start = i + 1;
        }
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

std::optional<Comparacion> SepararComparacion(std::string_view text) {
    // Two-character operators come first; otherwise "a<=b" would split at "<" and leave "=b" on
    // the right.
    static constexpr std::string_view kOps[] = {">=", "<=", "==", "!=", "<>", ">", "<"};
    Scanner scan;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!scan.Step(text[i])) continue;
        for (std::string_view op : kOps) {
            if (text.compare(i, op.size(), op) == 0) {
                return Comparacion{Trim(text.substr(0, i)), std::string(op), Trim(text.substr(i + op.size()))};
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> SepararPorSuma(std::string_view text) {
    std::vector<std::string> parts;
    Scanner scan;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (scan.Step(text[i]) && text[i] == '+') {
            parts.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

std::vector<OperandoAritmetico> SepararPorOperadoresAritmeticos(std::string_view text, std::string_view ops,
                                                               bool unary) {
    std::vector<OperandoAritmetico> raw;
    Scanner scan;
    std::size_t start = 0;
    char pendingOp = '\0';
    bool split = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!scan.Step(c) || ops.find(c) == std::string_view::npos) continue;
        const std::string_view sofar = text.substr(start, i - start);
        if (unary && c == '-' && IsBlankText(sofar)) continue;  // a sign, part of the operand
        raw.push_back({Trim(sofar), pendingOp});
        // An operator is stored with the operand to its right: "8-3-1" gives 8 with '\0', 3 with
        // '-' and 1 with '-'.
        pendingOp = c;
        start = i + 1;
        split = true;
    }
    if (!split) return {};
    raw.push_back({Trim(text.substr(start)), pendingOp});
    std::vector<OperandoAritmetico> out;
    out.reserve(raw.size());
    for (auto& r : raw) {
        if (!r.operando.empty()) out.push_back(std::move(r));
    }
    return out;
}

// A digit may come first, so "12" passes too; the evaluator tests for numbers before it asks.
bool IsIdentifier(std::string_view text) noexcept {
    text = TrimView(text);
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '$';
        if (!ok) return false;
    }
    return true;
}

// The "$" is removed before aliases are compared, so MID and MID$ both become SUBSTR. DATE is the
// exception that remembers it: DATE$ becomes DTOC while DATE stays as it is.
std::string NormalizarNombreFuncion(std::string_view name) {
    std::string n = UpperTrim(name);
    const bool dollar = !n.empty() && n.back() == '$';
    if (dollar) n.pop_back();
    if (n == "MID") return "SUBSTR";
    if (n == "ATRIM") return "ALLTRIM";
    if (n == "FSTR") return "TRANSFORM";
    if (n == "DATE" && dollar) return "DTOC";
    return n;
}

// The first "(" is not checked against the last ")", so operators must have been split off before:
// "F(a)+G(b)" would pass as a call to F.
std::optional<LlamadaFuncion> EsLlamadaFuncion(std::string_view text) {
    text = TrimView(text);
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos || open == 0 || text.back() != ')') return std::nullopt;
    const std::string_view name = text.substr(0, open);
    if (!IsIdentifier(name)) return std::nullopt;
    return LlamadaFuncion{NormalizarNombreFuncion(name), UpperTrim(name),
                          std::string(text.substr(open + 1, text.size() - open - 2))};
}

std::vector<std::string> SepararArgumentos(std::string_view text) {
    // Without this, "F()" would count as a call with one empty argument.
    if (IsBlankText(text)) return {};
    std::vector<std::string> args;
    Scanner scan;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (scan.Step(text[i]) && (text[i] == ',' || text[i] == ';')) {
            args.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    args.push_back(Trim(text.substr(start)));
    return args;
}

// Blank text is false here, but CondicionDeTexto answers true for a blank condition before it
// asks.
std::optional<bool> ValorBooleanoCondicion(std::string_view text) {
    const std::string t = UpperTrim(text);
    for (std::string_view w : {"TRUE", ".T.", "T", "YES", "SI", "S\u00cd", "1"}) {
        if (t == w) return true;
    }
    for (std::string_view w : {"FALSE", ".F.", "F", "NO", "0", ""}) {
        if (t == w) return false;
    }
    return std::nullopt;
}

}  // namespace qv::formula
