/*
 * Checks a template given as JSON text and returns a list of findings, each with a severity, a
 * path and a message. Verificar parses the text, collects the loader's notices and the unknown
 * keys, gathers the declared variable names, and then walks variables, document keys and objects.
 * RevisarObjeto locates the formula texts of one object, recursing into table cells, and hands
 * them to VerificarFormula, while RevisarValores compares plain values with the permitted sets.
 * Every step appends to one shared vector, so the final sort by object index restores template
 * order. The declared names have to be complete before the first formula is checked. The tables of
 * functions and permitted values are built on first use and then reused.
 */
#include "engine/facade/TVerificadorPlantilla.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/Number.h"
#include "engine/core/Sugerencia.h"
#include "engine/core/TextUtil.h"
#include "engine/formula/FormulaSyntax.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFuncFormulas.h"
#include "engine/template/TClavesPlantilla.h"
#include "engine/template/TDocument.h"

namespace qv {
namespace {

using Hallazgo = TVerificadorPlantilla::Hallazgo;
using Lista = std::vector<Hallazgo>;

// Has static lifetime because HashDe hands out references to it.
const Hash kVacio;

// Lets nested lookups be chained without checking each level: a value that is not a hash reads as
// an empty one. The result refers into v, so v must outlive it.
const Hash& HashDe(const Value& v) {
    const Hash* h = v.HashPtr();
    return h ? *h : kVacio;
}

// Numbers and other kinds are not converted; they give the same empty text as a missing value.
std::string Texto(const Value& v) {
    return v.IsString() ? std::string(v.AsStringView()) : std::string();
}

// With prefix 'n', "nWidth" qualifies but "nombre" does not, because the second letter must be a
// capital. The cast matters: isupper is undefined for negative char values, which UTF-8 bytes can
// be.
bool EmpiezaPorMinusculaYMayuscula(std::string_view k, char prefijo) {
    return k.size() >= 2 && k[0] == prefijo && std::isupper(static_cast<unsigned char>(k[1]));
}

// ---- functions ----

struct Funciones {
    // Both vectors are filled in step, one push to each per function. FuncionSugerida uses a
    // position found here as an index into nombres.
    std::vector<std::string> mayusculas;  // as the evaluator looks them up
    std::vector<std::string> nombres;     // as users write them, same order
};

const Funciones& FuncionesConocidas() {
    static const Funciones f = [] {
        Funciones out;
        TFuncFormulas registro;
        // The registry has to be initialised before its hash of functions is read.
        registro.Init();
        for (const Hash::Entry& e : registro.hFunciones) {
            out.mayusculas.push_back(e.key.str());
            out.nombres.push_back(Texto(e.value));
        }
        // These names are appended after the registry's. If one occurs in both, the searches stop
        // at the first match, so the registry's spelling wins.
        for (const char* n : {"Page", "Pages", "TotalPages", "LastPage", "PageBy", "TotalPagesBy", "LastPageBy",
                              "AskString", "ProjectPath", "Sum", "Previous", "Next", "RecNo", "RecCount",
                              "GroupChanged", "IsFirstRecord", "IsLastRecord", "IIf", "If", "Cond"}) {
            out.mayusculas.push_back(UpperCase(n));
            out.nombres.push_back(n);
        }
        return out;
    }();
    return f;
}

// Expects a name already passed through NormalizarNombreFuncion, since the comparisons are exact
// and in capitals. The cheap tests come first, so the list is built only when they fail.
bool FuncionConocida(std::string_view normalizado) {
    if (EsFuncionInternaMotor(normalizado) || normalizado == "IIF" || normalizado == "IF" || normalizado == "COND")
        return true;
    const auto& m = FuncionesConocidas().mayusculas;
    return std::find(m.begin(), m.end(), normalizado) != m.end();
}

// Searches among the upper-case names but answers with the spelling users write. An empty result
// means there is nothing to suggest, and the caller then leaves out the "did you mean" part.
std::string FuncionSugerida(std::string_view escrito) {
    const Funciones& f = FuncionesConocidas();
    const std::string cerca = Nearest(UpperCase(escrito), f.mayusculas);
    if (cerca.empty()) return "";
    const auto it = std::find(f.mayusculas.begin(), f.mayusculas.end(), cerca);
    // The index is used without a range check, so it relies on Nearest returning one of the
    // entries exactly as stored.
    return f.nombres[static_cast<std::size_t>(it - f.mayusculas.begin())];
}

// ---- formulas ----

bool EsInicioNombre(char c) {
    // A dot or a digit cannot start a name, so in ".T." the scan steps over the first dot and
    // starts the name at "T".
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@';
}
// Bytes of other characters (UTF-8) stay inside a name: "CATEGORÍA" is one name.
bool EsParteNombre(char c) {
    // Dots are kept inside the token, so "GROUP.FIELD" is one token, and so is "a.AND.b", which
    // Nombres splits later.
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 || c == '_' ||
           c == '.' || c == '$' || c == '@';
}

// Plain words, as someone types a title: two or more words of letters and digits.
bool SonPalabras(std::string_view f) {
    // "Total general" counts two words and qualifies. "Total" has only one, "Total + 1" stops at
    // the '+', and "10 items" fails because it starts with a digit. The caller passes trimmed
    // text, so f[0] is not a space, and it is read only once two words have been counted.
    std::size_t palabras = 0;
    bool enPalabra = false;
    for (char c : f) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ') {
            enPalabra = false;
        } else if (std::isalnum(u) || u >= 0x80 || c == '-' || c == ',') {
            if (!enPalabra) ++palabras;
            enPalabra = true;
        } else {
            return false;
        }
    }
    return palabras >= 2 && std::isalpha(static_cast<unsigned char>(f[0]));
}

// The names of a dotted token, split at the logical operators written with dots
// ("a.AND.b" is a, b).
std::vector<std::string> Nombres(const std::string& token) {
    // For "a.AND.b" the operator matches at i = 1, so "a" is stored, i and inicio move to 6, and
    // the rest, "b", is stored after the loop. Empty pieces are not stored, which lets callers
    // read the first character of each name.
    std::vector<std::string> out;
    std::string resto = token;
    // Operators are matched on the upper-case copy but pieces are cut from the original, so
    // messages keep the user's spelling. This needs UpperCase to keep byte positions unchanged.
    const std::string mayus = UpperCase(token);
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < mayus.size();) {
        bool corte = false;
        for (std::string_view op : {".AND.", ".OR.", ".NOT.", ".T.", ".F."}) {
            // compare shortens the range at the end of the text, so an operator longer than what
            // is left simply does not match.
            if (mayus.compare(i, op.size(), op) == 0) {
                if (i > inicio) out.push_back(token.substr(inicio, i - inicio));
                i += op.size();
                inicio = i;
                corte = true;
                break;
            }
        }
        // After a cut i stays where the operator ended, so a second operator directly behind it is
        // recognised too: "a.OR..T." yields just "a".
        if (!corte) ++i;
    }
    if (inicio < token.size()) out.push_back(token.substr(inicio));
    return out;
}

}  // namespace

void TVerificadorPlantilla::VerificarFormula(std::string_view formula, const std::string& ruta, const std::string& id,
                                             const std::vector<std::string>& declarados, std::vector<Hallazgo>& out) {
    // Makes one pass from left to right. Plain words, an open quote or a stray ')' end the check
    // with that finding, while unknown names are collected and the scan goes on. Character
    // positions in messages count from 1 within the trimmed text.
    const std::string_view f = TrimView(formula);
    if (f.empty()) return;
    const auto error = [&](std::string mensaje) { out.push_back({"error", ruta, id, std::move(mensaje)}); };
    // Runs before the scan so that a title such as "Total general" gives one clear error instead
    // of a separate warning for each word.
    if (SonPalabras(f)) {
        std::string literal(f);
        error("\"" + literal + "\" is not a formula; did you mean the literal '" + literal + "'?");
        return;
    }
    int profundidad = 0;
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        if (c == '\'' || c == '"') {
            // Quoted text is jumped over whole, so parentheses and names inside it are ignored. A
            // doubled quote needs no special case: 'it''s' is read as two adjacent texts, from 0
            // to 3 and from 4 to 6, and the scan continues at 7.
            const std::size_t fin = f.find(c, i + 1);
            if (fin == std::string_view::npos) {
                error("the text that starts at character " + std::to_string(i + 1) + " has no closing " +
                      std::string(1, c) + "; the formula does not parse");
                return;
            }
            i = fin + 1;
            continue;
        }
        if (c == '(') ++profundidad;
        // Testing at each ')' rather than only at the end catches ")(", whose count would return
        // to zero. The depth is lowered only when c is a ')'.
        if (c == ')' && --profundidad < 0) {
            error("a ')' at character " + std::to_string(i + 1) + " closes nothing; the formula does not parse");
            return;
        }
        // Letters directly after digits are consumed with the number, so "2x" does not report a
        // variable x.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < f.size() && (std::isalnum(static_cast<unsigned char>(f[i])) || f[i] == '.')) ++i;
            continue;
        }
        if (!EsInicioNombre(c)) {
            ++i;
            continue;
        }
        std::size_t fin = i;
        while (fin < f.size() && EsParteNombre(f[fin])) ++fin;
        const std::string token(f.substr(i, fin - i));
        // j only looks ahead past blanks, so "Sum (" is still taken as a call.
        std::size_t j = fin;
        while (j < f.size() && f[j] == ' ') ++j;
        // A token with a dot is not treated as a call even before a '(': in "a.AND.(b)" the token
        // is "a.AND.", and its names still have to be checked.
        if (j < f.size() && f[j] == '(' && token.find('.') == std::string::npos) {
            const std::string n = formula::NormalizarNombreFuncion(token);
            if (!FuncionConocida(n)) {
                // The suggestion starts from the name as written, whereas the lookup above used
                // the normalised one.
                const std::string cerca = FuncionSugerida(token);
                error(token + "(): unknown function" + (cerca.empty() ? "" : "; did you mean " + cerca + "()?"));
            }
        } else {
            // Three kinds of bare name pass without a warning: those starting with '@', boolean
            // words such as T or NO, and declared variables. Dotted names such as GROUP.FIELD are
            // accepted as data, except those starting with SUM., whose remainder must be declared.
            for (const std::string& nombre : Nombres(token)) {
                // The declared names are in capitals, so lookups use this copy and messages use
                // nombre.
                const std::string mayus = UpperCase(nombre);
                // A bare name is a user or accumulator variable: data is read as GROUP.FIELD.
                if (nombre.find('.') == std::string::npos && nombre[0] != '@' &&
                    !formula::ValorBooleanoCondicion(nombre).has_value() &&
                    std::find(declarados.begin(), declarados.end(), mayus) == declarados.end()) {
                    out.push_back({"warning", ruta, id,
                                   nombre + ": the template declares no variable of that name (data is read as "
                                            "GROUP.FIELD); did you mean the literal '" + nombre + "'?"});
                }
                // An accumulator is read as SUM.name.
                if (mayus.rfind("SUM.", 0) == 0 && mayus.size() > 4 &&
                    std::find(declarados.begin(), declarados.end(), mayus.substr(4)) == declarados.end()) {
                    // The four characters of "SUM." are dropped: for "SUM.Total" the lookup was
                    // for TOTAL and the message names Total.
                    error(nombre + ": the template declares no accumulator " + nombre.substr(4));
                }
            }
        }
        // Resumes right after the name, not at j, so the main loop still meets the '(' and counts
        // it.
        i = fin;
    }
    // Only a surplus of '(' can remain here, because a surplus of ')' has already returned.
    if (profundidad > 0) error("a '(' is never closed; the formula does not parse");
}

namespace {

void RevisarValores(std::string_view tipo, const Hash& registro, const std::string& ruta, const std::string& id,
                    Lista& out) {
    // Only keys present in the object are visited, so a missing key yields no finding.
    for (const Hash::Entry& e : registro) {
        const std::string_view k = e.key.view();
        // The document itself is passed with an empty path, and its keys are then reported without
        // a leading dot.
        const std::string donde = ruta.empty() ? std::string(k) : ruta + "." + std::string(k);
        for (const TVerificadorPlantilla::ValoresClave& p : TVerificadorPlantilla::ValoresPermitidos()) {
            // An entry applies only when both type and key match. Permitido rejects anything that
            // is not text, so a null under a listed key is reported, whereas the numeric test
            // below lets null pass.
            if (p.cTipo != tipo || p.cClave != k || TVerificadorPlantilla::Permitido(p, e.value)) continue;
            out.push_back({"error", donde, id, std::string(k) + ": " + JsonWrite(e.value) + " is not one of " + p.cMostrados});
        }
        // Sizes and positions are numbers; a number in a text is read as one.
        if (EmpiezaPorMinusculaYMayuscula(k, 'n') && !e.value.IsNumber() && !e.value.IsNil()) {
            // The whole trimmed text must be consumed: " 12 " passes, while "12px" fails because
            // characters remain after the number. Values that are neither number, null nor text,
            // such as true, end up as "is not a number".
            const std::string v = Trim(Texto(e.value));
            const NumberReading leido = ReadLeadingNumber(v);
            const bool numero = e.value.IsString() && leido.found && leido.consumed == v.size();
            if (!numero)
                out.push_back({"error", donde, id, std::string(k) + ": " + JsonWrite(e.value) + " is not a number"});
        }
    }
}

// Formula keys of one object, by its type; table cells are objects of their content's type.
void RevisarObjeto(const Hash& o, std::string_view tipo, const std::string& ruta, const std::string& id,
                   const std::vector<std::string>& declarados, Lista& out) {
    // The loop that follows sees only keys placed directly on the object. The branches by type
    // after it reach formulas nested deeper, and a new nested formula key needs its own branch
    // there.
    RevisarValores(tipo, o, ruta, id, out);
    for (const Hash::Entry& e : o) {
        const std::string_view k = e.key.view();
        if (TVerificadorPlantilla::EsClaveFormula(tipo, k) && e.value.IsString())
            TVerificadorPlantilla::VerificarFormula(e.value.AsStringView(), ruta + "." + std::string(k), id, declarados, out);
    }
    if (tipo == "TFormattedText") {
        if (const Array* runs = o.Get("aRichTextRuns").ArrayPtr()) {
            for (std::size_t i = 0; i < runs->size(); ++i) {
                // A run that is not an object reads as an empty hash and is passed over.
                const Value& x = HashDe((*runs)[i]).Get("cExpression");
                if (x.IsString())
                    TVerificadorPlantilla::VerificarFormula(x.AsStringView(),
                                                            ruta + ".aRichTextRuns[" + std::to_string(i) + "].cExpression",
                                                            id, declarados, out);
            }
        }
    }
    if (tipo == "TChart") {
        const Hash& ajustes = HashDe(o.Get("hChartSpec"));
        // Applied to the chart settings and to each of their definitions, with the path of
        // whichever is being read.
        const auto definicion = [&](const Hash& d, const std::string& r) {
            for (const Hash::Entry& e : d) {
                // More than 8 characters means something must stand between 'c' and "Formula", so
                // a key named exactly "cFormula" is not taken.
                if (e.key.view().size() > 8 && e.key.view()[0] == 'c' && EndsWith(e.key.view(), "Formula") && e.value.IsString())
                    TVerificadorPlantilla::VerificarFormula(e.value.AsStringView(), r + "." + e.key.str(), id, declarados, out);
            }
        };
        definicion(ajustes, ruta + ".hChartSpec");
        if (const Array* defs = ajustes.Get("aDefinitions").ArrayPtr()) {
            for (std::size_t i = 0; i < defs->size(); ++i)
                definicion(HashDe((*defs)[i]), ruta + ".hChartSpec.aDefinitions[" + std::to_string(i) + "]");
        }
    }
    if (tipo == "TTable") {
        // Without an hGroup this ends in a value that is not text, and no check is made.
        const Value& ruptura = HashDe(o.Get("hGroup")).Get("cBreakExpression");
        if (ruptura.IsString())
            TVerificadorPlantilla::VerificarFormula(ruptura.AsStringView(), ruta + ".hGroup.cBreakExpression", id,
                                                    declarados, out);
        for (const Hash::Entry& s : HashDe(o.Get("hSections"))) {
            const Array* lineas = HashDe(s.value).Get("aLines").ArrayPtr();
            if (!lineas) continue;
            for (std::size_t l = 0; l < lineas->size(); ++l) {
                const Hash& linea = HashDe((*lineas)[l]);
                // Paths are built by extending ruta, so they keep the "aObjects[n" start that
                // Verificar reads back for sorting.
                const std::string rl = ruta + ".hSections." + s.key.str() + ".aLines[" + std::to_string(l) + "]";
                for (const char* k : {"cConditionFormula", "cPageBreakCondition"}) {
                    if (linea.Get(k).IsString())
                        TVerificadorPlantilla::VerificarFormula(linea.Get(k).AsStringView(), rl + "." + k, id, declarados,
                                                                out);
                }
                const Array* celdas = linea.Get("aCells").ArrayPtr();
                if (!celdas) continue;
                for (std::size_t c = 0; c < celdas->size(); ++c) {
                    // The cell's object is checked with the same function, using the content's
                    // cType as its type, so a table inside a cell is walked too. The id passed on
                    // is still the outer table's, so findings in cells carry that id.
                    const Hash& contenido = HashDe(HashDe((*celdas)[c]).Get("hContent"));
                    const std::string t = Texto(contenido.Get("cType"));
                    if (contenido.Get("hObject").IsHash() && t != "richText")
                        RevisarObjeto(HashDe(contenido.Get("hObject")), t,
                                      rl + ".aCells[" + std::to_string(c) + "].hContent.hObject", id, declarados, out);
                }
            }
        }
    }
}

}  // namespace

bool TVerificadorPlantilla::EsClaveFormula(std::string_view tipo, std::string_view k) {
    // "cFormula" has exactly 8 characters and so misses the general suffix rule. It counts as a
    // formula only for the two text types, which name it explicitly, while longer names such as
    // "cConditionFormula" count for any type.
    return k == "cCondition" || (k.size() > 8 && k[0] == 'c' && EndsWith(k, "Formula")) ||
           ((tipo == "TText" || tipo == "TFormattedText") && (k == "cText" || k == "cFormula")) ||
           (tipo == "TBarcode" && k == "cContent") || (tipo == "TImage" && k == "cSource");
}

const std::vector<TVerificadorPlantilla::ValoresClave>& TVerificadorPlantilla::ValoresPermitidos() {
    // Accepted values must be stored in the form Permitido produces: lower case for ordinary
    // entries, and capitals and digits only for those with lSoloAlfanumericos. An entry written as
    // "GS1-128" would match nothing, which is why the list holds GS1128 and only the displayed
    // text has the hyphen.
    static const std::vector<ValoresClave> v = [] {
        // Aliases are accepted silently; messages list only the main names given in each entry's
        // displayed text.
        const std::vector<std::string> alineacion = {"left", "izquierda", "l", "right", "derecha", "r",
                                                     "center", "centro", "centre", "c", "justify", "justified",
                                                     "justificado", "j"};
        const std::vector<std::string> vertical = {"top", "center", "middle", "centro", "bottom", "inferior"};
        return std::vector<ValoresClave>{
            {"document", "cPaperHeightMode", {"fixed", "content"}, "fixed, content"},
            {"document", "cDocumentKind", {"report", "label"}, "report, label"},
            {"TTable", "cHeightMode", {"fixed", "content"}, "fixed, content"},
            {"TText", "cTextAlign", alineacion, "left, center, right, justify"},
            {"TFormattedText", "cTextAlign", alineacion, "left, center, right, justify"},
            {"TText", "cTextVerticalAlign", vertical, "top, center, bottom"},
            {"TFormattedText", "cTextVerticalAlign", vertical, "top, center, bottom"},
            {"TText", "cTextFitMode", {"truncate", "wrap", "shrink", "condense"}, "truncate, wrap, shrink, condense"},
            {"TImage", "cFit", {"contain", "cover", "llenar", "fill", "stretch", "estirar", "none", "original", "scale-down"},
             "contain, cover, fill, stretch, none, scale-down"},
            {"TBarcode", "cBarcodeType", {"EAN13", "EAN8", "CODE128", "EAN128", "GS1128", "QR", "QRCODE", "DATAMATRIX"},
             "EAN13, EAN8, CODE128, GS1-128, QR, DATAMATRIX", true},
        };
    }();
    return v;
}

bool TVerificadorPlantilla::Permitido(const ValoresClave& v, const Value& valor) {
    // A number or null is refused even if its written form would resemble an accepted value.
    if (!valor.IsString()) return false;
    std::string t;
    // Here "gs1-128" becomes "GS1128" before the search. In the other branch " Left " becomes
    // "left". A text that reduces to nothing matches no entry.
    if (v.lSoloAlfanumericos) {
        for (char c : valor.AsStringView())
            if (std::isalnum(static_cast<unsigned char>(c))) t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
        t = LowerCase(TrimView(valor.AsStringView()));
    }
    return std::find(v.aAceptados.begin(), v.aAceptados.end(), t) != v.aAceptados.end();
}

std::vector<TVerificadorPlantilla::Hallazgo> TVerificadorPlantilla::Verificar(std::string_view cPlantillaJson) {
    Lista out;
    const JsonReadResult leido = JsonRead(cPlantillaJson);
    // Text that does not parse, or whose root is not an object, ends with a single finding, since
    // everything after this needs the root hash.
    if (!leido.ok) {
        out.push_back({"error", "", "", "the template is not JSON: " + leido.error.Describe()});
        return out;
    }
    if (!leido.value.IsHash()) {
        out.push_back({"error", "", "", "the template is not a JSON object"});
        return out;
    }
    // Refers into leido, which therefore has to stay alive until the function returns.
    const Hash& plantilla = *leido.value.HashPtr();

    // What the loader itself says (paper sizes, font sizes, objects it skips).
    TDocument documento;
    documento.Load(leido.value);
    for (const std::string& aviso : documento.aAvisos) {
        // Severity is decided by the wording of the loader's notice. If those phrases change in
        // the loader, skipped objects are reported as warnings instead of errors.
        const bool omite = aviso.find("tipo de objeto desconocido") != std::string::npos ||
                           aviso.find("no es un objeto JSON") != std::string::npos;
        // "Objeto 3 ...": the third object.
        std::string ruta;
        // "Objeto " takes 7 characters, so the number starts at index 7. Notices count from 1 and
        // paths from 0: "Objeto 3" becomes aObjects[2]. Other notices keep an empty path.
        if (aviso.rfind("Objeto ", 0) == 0 && aviso.size() > 7 && std::isdigit(static_cast<unsigned char>(aviso[7])))
            ruta = "aObjects[" + std::to_string(std::strtol(aviso.c_str() + 7, nullptr, 10) - 1) + "]";
        out.push_back({omite ? "error" : "warning", ruta, "", aviso});
    }
    documento.End();

    for (const TClavesPlantilla::ClaveDesconocida& c : TClavesPlantilla::Desconocidas(leido.value)) {
        // An empty cRuta stands for the root, where the key alone is the path.
        out.push_back({"error", c.cRuta.empty() ? c.cClave : c.cRuta + "." + c.cClave, "",
                       c.cClave + ": unknown key" + (c.cSugerencia.empty() ? "" : "; did you mean " + c.cSugerencia + "?")});
    }

    // Filled completely before any formula is checked, so a formula may use a variable declared
    // after it. Names are trimmed and put in capitals because VerificarFormula compares them that
    // way.
    std::vector<std::string> declarados;
    for (const char* grupo : {"hUserVars", "UserVar", "hAcumVars", "AcumVar"}) {
        for (const Hash::Entry& e : HashDe(plantilla.Get(grupo))) declarados.push_back(UpperCase(Trim(e.key.view())));
    }
    for (const char* grupo : {"hUserVars", "hAcumVars"}) {
        for (const Hash::Entry& e : HashDe(plantilla.Get(grupo))) {
            const Value& f = HashDe(e.value).Get("formula");
            if (f.IsString())
                VerificarFormula(f.AsStringView(), std::string(grupo) + "." + e.key.str() + ".formula", "", declarados, out);
        }
    }
    RevisarValores("document", plantilla, "", "", out);

    if (const Array* objetos = plantilla.Get("aObjects").ArrayPtr()) {
        for (std::size_t i = 0; i < objetos->size(); ++i) {
            // An entry that is not an object becomes an empty hash and adds nothing in this walk.
            const Hash& o = HashDe((*objetos)[i]);
            RevisarObjeto(o, Texto(o.Get("cType")), "aObjects[" + std::to_string(i) + "]", Texto(o.Get("cId")),
                          declarados, out);
        }
    }
    // The path of each finding names its object: findings keep the template's order, and
    // each names its object's id.
    const auto indice = [](const std::string& r) -> long {
        // Paths outside the object list give -1 and sort ahead of all objects. "aObjects[" is 9
        // characters long and strtol stops at the ']', so "aObjects[12].cText" gives 12. Comparing
        // numbers keeps object 10 after object 9, which comparing text would not.
        if (r.rfind("aObjects[", 0) != 0) return -1;
        return std::strtol(r.c_str() + 9, nullptr, 10);
    };
    // The sort must be stable: findings of one object then stay in the order they were added, with
    // loader notices first, then unknown keys, then values and formulas.
    std::stable_sort(out.begin(), out.end(),
                     [&](const Hallazgo& a, const Hallazgo& b) { return indice(a.cRuta) < indice(b.cRuta); });
    const Array* objetos = plantilla.Get("aObjects").ArrayPtr();
    for (Hallazgo& h : out) {
        const long i = indice(h.cRuta);
        // Loader notices and unknown keys were added without an id, which is filled in here from
        // the object's index. The range is tested because the index is read back from path text.
        // An object without a cId leaves it empty.
        if (h.cId.empty() && objetos && i >= 0 && static_cast<std::size_t>(i) < objetos->size())
            h.cId = Texto(HashDe((*objetos)[static_cast<std::size_t>(i)]).Get("cId"));
    }
    return out;
}

}  // namespace qv
