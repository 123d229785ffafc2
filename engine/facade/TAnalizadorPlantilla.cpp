/*
 * Finds, by scanning characters rather than parsing a grammar, which data variables a template's
 * formulas name and which questions they ask. Two independent recursive walks go through the
 * nested hashes and arrays, pick the strings held under expression keys and hand each one to its
 * scanner. The scanners skip quoted text, cut out identifiers and pass what qualifies to a
 * registering step, which fills a hash owned by the caller. Nothing is kept between calls, so
 * results accumulate when the same hash is passed again. An evaluator is used just for the
 * arguments of a question, one at a time.
 */
#include "engine/facade/TAnalizadorPlantilla.h"

#include <algorithm>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"

namespace qv {
namespace {

bool EsInicioIdentificador(char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The dot counts as part of the token so that a group and its field come out in one piece. A token
// can therefore also end in a dot, which AnalizarExpresion has to check.
bool EsCaracterIdentificador(char c) {
    return EsInicioIdentificador(c) || (c >= '0' && c <= '9') || c == '.';
}

// Expects the part before the first dot already in upper case, since the comparison is exact.
bool EsNombreReservado(std::string_view first) {
    static constexpr std::string_view kReserved[] = {
        "AND",      "OR",        "NOT",          "TRUE",          "FALSE",        "NULL",
        "NIL",      "IF",        "IIF",          "COND",          "RGB",          "UPPER",
        "LOWER",    "FORMATNUM", "FORMATDATE",   "TRANSFORM",     "MAX",          "MIN",
        "SUM",      "AVG",       "COUNT",        "PAGE",          "PAGES",        "TOTALPAGES",
        "LASTPAGE", "PAGEBY",    "TOTALPAGESBY", "LASTPAGEBY",    "RECNO",        "RECCOUNT",
        "PREVIOUS", "NEXT",      "GROUPCHANGED", "ISFIRSTRECORD", "ISLASTRECORD", "BARCODE",
        "CRLF"};
    for (std::string_view r : kReserved) {
        if (r == first) return true;
    }
    return false;
}

// Position after a quoted run starting at `open` that ends at the next same quote not
// preceded by a backslash (the text's end when unclosed).
std::size_t SaltarComillas(std::string_view s, std::size_t open) {
    const char q = s[open];
    // Starting one past the opening quote keeps s[i - 1] valid: for the first character it is that
    // quote itself.
    for (std::size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] == q && s[i - 1] != '\\') return i + 1;
    }
    return s.size();
}

// One argument evaluated alone; an error text or nothing falls back.
Value EvaluarParametroAskString(const std::vector<std::string>& args, std::size_t i,
                                const char* defaultText, const Value& fallback,
                                const std::shared_ptr<const TAccesoFicheros>& acceso) {
    // The default is itself formula text, such as .F. or 0, and goes through the evaluator like a
    // written argument. It applies when the argument is absent; one that is present but empty is
    // evaluated as it stands.
    const std::string text = i < args.size() ? args[i] : std::string(defaultText);
    const std::shared_ptr<TEvaluadorFormulas> ev = TFabricaEvaluador::Crear(Value(), acceso);
    Value v = ev->Evaluar(Value(text), Value(Hash()));
    ev->End();
    // A text result beginning with a square bracket is taken as an error message, whatever follows
    // the bracket.
    if (v.IsString() && StartsWith(v.AsStringView(), "[")) return fallback;
    return v;
}

}  // namespace

bool TAnalizadorPlantilla::EsClaveExpresion(std::string_view key) {
    const std::string k = LowerCase(TrimView(key));
    for (std::string_view e : {"ctext", "ccontent", "csource", "ccondition", "cbreakexpression",
                               "cpagebreakcondition"}) {
        if (k == e) return true;
    }
    // The suffix test also accepts the bare key "formula", because a text ends with itself.
    return EndsWith(k, "formula");
}

std::string TAnalizadorPlantilla::NormalizarVariable(const Value& v) {
    std::string s;
    for (char c : ValueToText(v, DateForm::Serial)) {
        if (!IsBlank(c)) s.push_back(c);
    }
    if (s.empty()) return "";
    // Only the first dot separates: "a.b.c" splits into "a" and "b.c" and gives "A.B.C", while
    // "var.Total" gives "VAR.Total".
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos) return UpperCase(s);
    const std::string prefix = UpperCase(std::string_view(s).substr(0, dot));
    const std::string_view rest = std::string_view(s).substr(dot + 1);
    if (prefix.empty() || rest.empty()) return "";
    if (prefix == "VAR" || prefix == "SUM") return prefix + "." + std::string(rest);
    return prefix + "." + UpperCase(rest);
}

void TAnalizadorPlantilla::AnalizarPlantilla(const Value& node, Hash& usadas) {
    if (const Hash* h = node.HashPtr()) {
        for (const Hash::Entry& e : *h) {
            // Containers are entered whatever their key is; the key decides only for strings.
            if (e.value.IsHash() || e.value.IsArray()) {
                AnalizarPlantilla(e.value, usadas);
            } else if (e.value.IsString() && EsClaveExpresion(e.key.view())) {
                AnalizarExpresion(e.value.AsStringView(), usadas);
            }
        }
    } else if (const Array* a = node.ArrayPtr()) {
        // Strings placed directly in an array have no key that marks them as formulas, so they are
        // passed over.
        for (const Value& item : *a) {
            if (item.IsHash() || item.IsArray()) AnalizarPlantilla(item, usadas);
        }
    }
}

void TAnalizadorPlantilla::AnalizarExpresion(std::string_view s, Hash& usadas) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // Without a closing quote the rest of the formula counts as quoted and the scan ends.
            const std::size_t close = s.find(c, i + 1);
            i = close == std::string_view::npos ? s.size() : close + 1;
            continue;
        }
        if (!EsInicioIdentificador(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && EsCaracterIdentificador(s[i])) ++i;
        const std::string_view token = s.substr(start, i - start);
        // An inner dot is required, which drops plain function names. The test on the last
        // character drops dotted operators and logicals: in ".F." the first dot is skipped, the
        // token read is "F." and it is rejected.
        if (token.find('.') != std::string_view::npos && token.back() != '.')
            RegistrarVariable(token, usadas);
    }
}

void TAnalizadorPlantilla::RegistrarVariable(std::string_view token, Hash& usadas) {
    const std::string trimmed = Trim(token);
    const std::string nombre = NormalizarVariable(Value(trimmed));
    if (nombre.empty() || StartsWith(nombre, "VAR.") || StartsWith(nombre, "SUM.")) return;
    if (StartsWith(UpperCase(nombre), "QV.COLOR.")) return;
    // Only the first segment is compared, so PAGE.X is left out whatever follows the dot.
    if (EsNombreReservado(std::string_view(nombre).substr(0, nombre.find('.')))) return;
    // The key is the normalised name, so "Cliente.Nombre" and "CLIENTE.NOMBRE" share one entry and
    // the spelling met first stays.
    if (!usadas.Has(nombre)) usadas.Set(nombre, trimmed);
}

void TAnalizadorPlantilla::AnalizarAskStringsNodo(const Value& node, Hash& askStrings,
                                                  const std::string& variable,
                                                  const std::shared_ptr<const TAccesoFicheros>& acceso) {
    if (const Hash* h = node.HashPtr()) {
        for (const Hash::Entry& e : *h) {
            const std::string key = LowerCase(TrimView(e.key.view()));
            if ((key == "huservars" || key == "uservar") && e.value.IsHash()) {
                for (const Hash::Entry& def : *e.value.HashPtr()) {
                    // Everything below this definition inherits the "VAR." name, replacing the one
                    // received from above. A definition that is a bare string is neither hash nor
                    // array, so the call does nothing with it.
                    AnalizarAskStringsNodo(def.value, askStrings, "VAR." + def.key.str(), acceso);
                }
            } else if (e.value.IsHash() || e.value.IsArray()) {
                AnalizarAskStringsNodo(e.value, askStrings, variable, acceso);
            } else if (e.value.IsString() && EsClaveExpresion(e.key.view())) {
                ExtraerAskStrings(e.value.AsStringView(), variable, askStrings, acceso);
            }
        }
    } else if (const Array* a = node.ArrayPtr()) {
        for (const Value& item : *a) AnalizarAskStringsNodo(item, askStrings, variable, acceso);
    }
}

void TAnalizadorPlantilla::ExtraerAskStrings(std::string_view s, const std::string& variable,
                                             Hash& askStrings,
                                             const std::shared_ptr<const TAccesoFicheros>& acceso) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = SaltarComillas(s, i);
            continue;
        }
        if (!EsInicioIdentificador(c)) {
            ++i;
            continue;
        }
        // The dollar sign is accepted here, though not by EsCaracterIdentificador, so that
        // "AskString$" is read as one token.
        const std::size_t start = i;
        while (i < s.size() && (EsCaracterIdentificador(s[i]) || s[i] == '$')) ++i;
        const std::string token = UpperCase(s.substr(start, i - start));
        if (token != "ASKSTRING" && token != "ASKSTRING$") continue;
        std::size_t p = i;
        while (p < s.size() && IsBlank(s[p])) ++p;
        if (p >= s.size() || s[p] != '(') continue;
        const std::size_t argsStart = p + 1;
        // The opening parenthesis is already counted. Parentheses inside quotes are jumped over,
        // so the one in AskString('a)') does not close the call.
        int depth = 1;
        std::size_t q = argsStart;
        while (q < s.size() && depth > 0) {
            if (s[q] == '"' || s[q] == '\'') {
                q = SaltarComillas(s, q);
                continue;
            }
            if (s[q] == '(') ++depth;
            if (s[q] == ')') --depth;
            ++q;
        }
        if (depth != 0) continue;  // unclosed: go on after the token
        // The loop stops one past the closing parenthesis, hence the q - 1. In "AskString('Name')"
        // argsStart is 10 and q is 17, which leaves the 6 characters of 'Name' with its quotes.
        const std::string_view args = s.substr(argsStart, q - 1 - argsStart);
        RegistrarAskString(s.substr(start, q - start), SepararArgumentosAskString(args), variable,
                           askStrings, acceso);
        // Scanning resumes after the whole call, so an AskString nested in the arguments gets no
        // record of its own.
        i = q;
    }
}

// Splits at commas outside quotes and nested parentheses: "'a,b', Max(1,2), 5" gives three trimmed
// arguments, with their quotes kept for the evaluator.
std::vector<std::string> TAnalizadorPlantilla::SepararArgumentosAskString(std::string_view s) {
    std::vector<std::string> out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = SaltarComillas(s, i);
            continue;
        }
        if (c == '(') ++depth;
        // A stray closing parenthesis must not take the depth below zero, or later commas would no
        // longer match depth 0 and split.
        if (c == ')' && depth > 0) --depth;
        if (c == ',' && depth == 0) {
            out.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
        ++i;
    }
    // Blank text gives no arguments at all, but after a comma the last piece is kept even when
    // empty: "a," gives "a" and "".
    if (!IsBlankText(s) || !out.empty()) out.push_back(Trim(s.substr(start)));
    return out;
}

void TAnalizadorPlantilla::RegistrarAskString(std::string_view call,
                                              const std::vector<std::string>& args,
                                              const std::string& variable, Hash& askStrings,
                                              const std::shared_ptr<const TAccesoFicheros>& acceso) {
    const std::string prompt = PlainText(EvaluarParametroAskString(args, 0, "''", Value(""), acceso));
    const Value every = EvaluarParametroAskString(args, 1, ".F.", Value(false), acceso);
    const std::string def = PlainText(EvaluarParametroAskString(args, 2, "''", Value(""), acceso));
    const Value maxValue = EvaluarParametroAskString(args, 3, "0", Value(0), acceso);
    std::int64_t maxLength = 0;
    // Fractions are cut and negatives become 0, so 12.7 gives 12 and -3 gives 0; a result that is
    // not a number leaves 0.
    if (maxValue.IsNumber()) maxLength = std::max<std::int64_t>(0, maxValue.AsNumber().Trunc());
    // The user variable names the record first, then the prompt. With neither, the number comes
    // from the records already held, so the first such call in an empty hash becomes
    // "AskString_1".
    std::string key = !variable.empty() ? variable : prompt;
    if (key.empty()) key = "AskString_" + std::to_string(askStrings.size() + 1);
    Array argTexts;
    for (const std::string& a : args) argTexts.Add(a);
    // Set replaces an existing entry, so calls with the same prompt, or within the same user
    // variable, end as one record holding the last call's data.
    askStrings.Set(key, Hash{{"cKey", key},
                             {"cVariable", variable},
                             {"cPrompt", prompt},
                             {"lAskEveryRecord", every.IsLogical() && every.AsBool()},
                             {"cDefault", def},
                             {"nMaxLength", Value::Int(maxLength)},
                             {"cFormula", std::string(call)},
                             {"aArguments", argTexts}});
}

}  // namespace qv
