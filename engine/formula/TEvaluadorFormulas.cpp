/*
 * Evaluates formula text against a hash of variables. A text loses its outer parentheses and then
 * runs either through a compiled plan or step by step: PlanFormula classifies it by its loosest
 * operator, and EvaluarPorPasos evaluates the pieces by coming back to EvaluarTextoFormula. Errors
 * travel as ordinary bracketed texts, with the latest kept in cLastError. Parse records depend on
 * the text alone and survive record changes, while resolved variables are dropped whenever options
 * or execution state change. Init comes first, then Create, which supplies a function library if
 * none was given.
 */
#include "engine/formula/TEvaluadorFormulas.h"

#include <algorithm>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/formula/EvaluadorValores.h"
#include "engine/formula/TFuncFormulas.h"

namespace qv {

using formula::IsEmptyValue;
using formula::NumeroPorTexto;
using formula::QuitarParentesisExternos;

namespace {

// The library reports failure as a text of the form "[funcion ...]", in either case, so the prefix
// of nine characters and the final bracket are the only signs to go by.
bool IsErrorFromLibrary(const Value& v) {
    if (!v.IsString()) return false;
    const std::string_view s = v.AsStringView();
    if (s.size() < 10 || s.back() != ']') return false;
    return LowerCase(s.substr(0, 9)) == "[funcion ";
}

// These are the names whose text values ResolveVariableValue evaluates as formulas; text under
// other names is plain data.
bool StartsWithIdentifierPrefix(std::string_view name) {
    return StartsWith(name, "VAR.") || StartsWith(name, "SUM.");
}

}  // namespace

// Keys are in upper case because EsConstante upper-cases the text before its exact lookup; a key
// in mixed case would never be found.
Hash QvColorConstants() {
    return Hash{{"QV.COLOR.ALICEBLUE", "#f0f8ff"}, {"QV.COLOR.BEIGE", "#f5f5dc"},
                {"QV.COLOR.BLACK", "#000000"},     {"QV.COLOR.BLUE", "#0000ff"},
                {"QV.COLOR.CHOCOLATE", "#d2691e"}, {"QV.COLOR.DARKGRAY", "#a9a9a9"},
                {"QV.COLOR.DARKGREY", "#a9a9a9"},  {"QV.COLOR.GAINSBORO", "#dcdcdc"},
                {"QV.COLOR.GRAY", "#808080"},      {"QV.COLOR.GREEN", "#008000"},
                {"QV.COLOR.KHAKI", "#f0e68c"},     {"QV.COLOR.LIGHTYELLOW", "#ffffe0"},
                {"QV.COLOR.RED", "#ff0000"},       {"QV.COLOR.WHITE", "#ffffff"},
                {"QV.COLOR.WHITESMOKE", "#f5f5f5"}, {"QV.COLOR.YELLOW", "#ffff00"}};
}

// The name must already be normalised, as the comparison is exact. Functions listed here receive
// their arguments as unevaluated text and never reach the library.
bool EsFuncionInternaMotor(std::string_view n) {
    static constexpr std::string_view kNames[] = {
        "PAGE",   "PAGES", "TOTALPAGES", "LASTPAGE", "PAGEBY", "TOTALPAGESBY", "LASTPAGEBY",   "ASKSTRING",   "PROJECTPATH",
        "SUM",    "PREVIOUS", "NEXT",    "RECNO",    "RECCOUNT", "GROUPCHANGED", "ISFIRSTRECORD", "ISLASTRECORD"};
    for (std::string_view k : kNames) {
        if (k == n) return true;
    }
    return false;
}

// ---- lifecycle ----

TEvaluadorFormulas::TEvaluadorFormulas(const Value& opciones, std::shared_ptr<TFuncFormulas> funcs) {
    Init(opciones, std::move(funcs));
}

TEvaluadorFormulas::~TEvaluadorFormulas() = default;

TEvaluadorFormulas& TEvaluadorFormulas::Init(const Value& opciones, std::shared_ptr<TFuncFormulas> funcs) {
    hOpciones = opciones.IsHash() ? opciones.AsHash() : Hash();
    hConstantes = QvColorConstants();
    hConstantes.Set("CRLF", "\r\n").Set("NULL", Value()).Set("TRUE", true).Set("FALSE", false);
    hVariablesResolviendo = Hash();
    estadoPorDefecto_ = EstadoEjecucionPorDefecto();
    // A clone, so that later state changes leave the defaults intact for the next
    // SetEstadoEjecucion.
    hEstadoEjecucion = estadoPorDefecto_.Clone();
    hResolvedVariableCache = Hash();
    parseCache_.clear();
    planCache_.clear();
    nProfundidad_ = 0;
    cErrorLimite_.clear();
    oFuncFormulas = std::move(funcs);
    cLastError.clear();
    lCreated = false;
    return *this;
}

TEvaluadorFormulas& TEvaluadorFormulas::Create() {
    // A library handed to Init or SetFuncFormulas is used as it is, without calling its Create
    // here.
    if (!oFuncFormulas) {
        oFuncFormulas = std::make_shared<TFuncFormulas>();
        oFuncFormulas->Create();
    }
    lCreated = true;
    return *this;
}

void TEvaluadorFormulas::End() {
    hOpciones.clear();
    hConstantes.clear();
    hVariablesResolviendo.clear();
    hEstadoEjecucion.clear();
    hResolvedVariableCache.clear();
    parseCache_.clear();
    planCache_.clear();
    // The library is ended even if it was handed in from outside, so other holders of the same
    // pointer see it ended too.
    if (oFuncFormulas) oFuncFormulas->End();
    oFuncFormulas.reset();
    lCreated = false;
}

TEvaluadorFormulas& TEvaluadorFormulas::SetOpciones(const Value& opciones) {
    hOpciones = opciones.IsHash() ? opciones.AsHash() : Hash();
    return ClearResolvedVariableCache();
}

TEvaluadorFormulas& TEvaluadorFormulas::SetFuncFormulas(std::shared_ptr<TFuncFormulas> funcs) {
    oFuncFormulas = std::move(funcs);
    return *this;
}

Hash TEvaluadorFormulas::EstadoEjecucionPorDefecto() {
    return Hash{{"nPaginaActual", 1},       {"nTotalPaginas", 1},         {"lTotalPaginasConocido", true},
                {"lLastPageDisponible", true}, {"nIndiceRegistro", -1},    {"nTotalRegistros", 0},
                {"hRegistroAnterior", Hash()}, {"hRegistroSiguiente", Hash()}, {"hPaginacionPorClave", Hash()}};
}

// Starts again from the defaults and lays the given entries over them, so a key absent from the
// new state returns to its default instead of keeping its last value. Anything but a hash gives
// the plain defaults.
TEvaluadorFormulas& TEvaluadorFormulas::SetEstadoEjecucion(const Value& estado) {
    hEstadoEjecucion = estadoPorDefecto_.Clone();
    if (const Hash* h = estado.HashPtr()) {
        for (const Hash::Entry& e : *h) hEstadoEjecucion.Set(e.key, e.value);
    }
    return ClearResolvedVariableCache();
}

// Replaces the four record entries in place and leaves the paging entries alone. The resolved
// variables must go as well, since a VAR. formula may have read the previous record.
TEvaluadorFormulas& TEvaluadorFormulas::SetEstadoRegistro(std::int64_t indice, std::int64_t total, const Hash& anterior,
                                                          const Hash& siguiente) {
    // Every record of a table comes through here: the keys' places are remembered.
    const auto poner = [this](std::size_t& pos, std::string_view clave, Value v) {
        // The remembered position is a hint, checked against the key on every use, so a rebuilt
        // state hash with another order costs one lookup and cannot write to the wrong entry.
        if (pos >= hEstadoEjecucion.size() || hEstadoEjecucion.KeyAt(pos).view() != clave) {
            const std::ptrdiff_t i = hEstadoEjecucion.IndexOf(clave);
            if (i < 0) {
                hEstadoEjecucion.Append(Str(clave), std::move(v));
                pos = hEstadoEjecucion.size() - 1;
                return;
            }
            pos = static_cast<std::size_t>(i);
        }
        hEstadoEjecucion.ValueAt(pos) = std::move(v);
    };
    poner(aPosicionesRegistro_[0], "nIndiceRegistro", Value::Int(indice));
    poner(aPosicionesRegistro_[1], "nTotalRegistros", Value::Int(total));
    poner(aPosicionesRegistro_[2], "hRegistroAnterior", anterior);
    poner(aPosicionesRegistro_[3], "hRegistroSiguiente", siguiente);
    return ClearResolvedVariableCache();
}

TEvaluadorFormulas& TEvaluadorFormulas::ClearResolvedVariableCache() {
    if (!hResolvedVariableCache.empty()) hResolvedVariableCache.clear();
    return *this;
}

TEvaluadorFormulas& TEvaluadorFormulas::ResetLastError() {
    cLastError.clear();
    return *this;
}

// ---- text forms and key matching ----

std::string TEvaluadorFormulas::ValorAString(const Value& v) { return PlainText(v); }

// Differs from ValorAString in logical values, which are written here as lower-case true and
// false.
std::string TEvaluadorFormulas::ValorATexto(const Value& v) {
    if (v.IsLogical()) return v.AsBool() ? "true" : "false";
    return PlainText(v);
}

namespace {

// A key as variable names compare: trimmed and upper-cased. Keys that already are
// (the usual GROUP.FIELD) are answered without a copy.
std::string_view ClaveNormalizada(std::string_view key, std::string& buffer) {
    const std::string_view t = TrimView(key);
    bool plain = t.size() == key.size();
    for (char c : t) {
        // 0xC3 is the UTF-8 lead byte of the accented Latin letters from U+00C0 to U+00FF, which
        // may be lower case, so such keys take the slower path.
        if ((c >= 'a' && c <= 'z') || c == '\xC3') {
            plain = false;
            break;
        }
    }
    if (plain) return key;
    buffer = UpperCase(t);
    return buffer;
}

}  // namespace

// Tries the exact key first and then scans for one that is equal after trimming and upper-casing.
// If several keys differ only in case, an exact match wins, then the first in hash order. The
// pointer refers into the hash and holds only while that entry stays in place.
const Value* TEvaluadorFormulas::HashGet(const Hash& h, std::string_view key) {
    if (const Value* v = h.Find(key)) return v;
    // Two buffers, because the wanted key may live in one of them during the whole scan.
    std::string wantedBuf, keyBuf;
    const std::string_view wanted = ClaveNormalizada(key, wantedBuf);
    for (const Hash::Entry& e : h) {
        // Upper-casing keeps byte lengths, so only keys of the same trimmed length can match.
        if (TrimView(e.key.view()).size() != wanted.size()) continue;
        if (ClaveNormalizada(e.key.view(), keyBuf) == wanted) return &e.value;
    }
    return nullptr;
}

// Keys are compared as the hash stores them; HashMergeVariables is the variant that also ignores
// case and outer blanks.
Hash TEvaluadorFormulas::HashMerge(const Hash& base, const Hash& over) {
    Hash out = base.Clone();
    for (const Hash::Entry& e : over) out.Set(e.key, e.value);
    return out;
}

// Lets variables in the second hash hide those of the first whatever their case: with "total" in
// base and "TOTAL" in over, only "TOTAL" remains. Surviving base entries come first, followed by
// all entries of over.
Hash TEvaluadorFormulas::HashMergeVariables(const Hash& base, const Hash& over) {
    if (over.empty()) return base.Clone();
    // Normalised keys of `over`; frames are small, so a list beats a hash here.
    std::vector<std::string> overKeys;
    overKeys.reserve(over.size());
    std::string buf;
    // Each key is copied into the list, since the view may point into buf, which the next turn
    // overwrites.
    for (const Hash::Entry& e : over) overKeys.emplace_back(ClaveNormalizada(e.key.view(), buf));
    Hash out;
    out.reserve(base.size() + over.size());
    for (const Hash::Entry& e : base) {
        const std::string_view k = ClaveNormalizada(e.key.view(), buf);
        bool overridden = false;
        for (const std::string& o : overKeys) {
            if (o == k) {
                overridden = true;
                break;
            }
        }
        // Kept base keys differ from every key of `over`, and keys of one hash are
        // unique, so plain appends keep the result's keys unique.
        if (!overridden) out.Append(e);
    }
    for (const Hash::Entry& e : over) out.Append(e);
    return out;
}

// Anything but a hash stands for no variables, so callers always have a map to pass on.
const Hash& TEvaluadorFormulas::Mapa(const Value& variables) const {
    const Hash* h = variables.HashPtr();
    return h ? *h : emptyMap_;
}

// The message is both the result and the last error, so evaluation carries on with it as a text
// value unless the caller stops.
Value TEvaluadorFormulas::ErrorValue(std::string message) {
    cLastError = message;
    return Value(std::move(message));
}

// Success is told by the return value, not by the value found, because the constant NULL holds a
// nil. The value pointer may be null when only the test matters.
bool TEvaluadorFormulas::EsConstante(std::string_view text, Value* value) const {
    const Value* v = hConstantes.Find(UpperCase(TrimView(text)));
    if (v && value) *value = *v;
    return v != nullptr;
}

// ---- evaluation ----

Value TEvaluadorFormulas::Evaluar(const Value& formula, const Value& variables) {
    cLastError.clear();
    return EvaluarFormula(formula, variables);
}

Value TEvaluadorFormulas::EvaluarFormula(const Value& formula, const Value& variables) {
    // Keeps the converted text alive for the view passed below; a formula that is not a string,
    // such as the number 5, is evaluated as its text.
    const std::string text = formula.IsString() ? std::string() : PlainText(formula);
    return EvaluarTextoFormula(formula.IsString() ? formula.AsStringView() : std::string_view(text), Mapa(variables));
}

std::string TEvaluadorFormulas::EvaluarTexto(const Value& formula, const Value& variables) {
    return ResolverTexto(formula, variables);
}

std::string TEvaluadorFormulas::ResolverTexto(const Value& formula, const Value& variables) {
    return ValorATexto(EvaluarFormula(formula, variables));
}

// Remembers the first limit error of an evaluation. Later ones still become the result at their
// own level but do not replace it.
Value TEvaluadorFormulas::ErrorLimite(std::string message) {
    if (cErrorLimite_.empty()) cErrorLimite_ = message;
    return ErrorValue(std::move(message));
}

template <class F>
Value TEvaluadorFormulas::UnNivel(F&& cuerpo) {
    if (nProfundidad_ >= kProfundidadMaxima) return ErrorLimite(kErrorAnidada);
    ++nProfundidad_;
    Value v = cuerpo();
    if (--nProfundidad_ == 0 && !cErrorLimite_.empty()) return ErrorValue(std::exchange(cErrorLimite_, std::string()));
    return v;
}

Value TEvaluadorFormulas::EvaluarTextoFormula(std::string_view raw, const Hash& map) {
    return UnNivel([&] { return EvaluarTextoFormulaNivel(raw, map); });
}

Value TEvaluadorFormulas::EvaluatePlanNode(const PlanNode& n, const Hash& map) {
    return UnNivel([&] { return EvaluatePlanNodeNivel(n, map); });
}

// A null plan falls back to evaluation by steps. A text that runs through a plan uses two levels
// of the depth budget, one here and one in EvaluatePlanNode, against one for the same text by
// steps.
Value TEvaluadorFormulas::EvaluarTextoFormulaNivel(std::string_view raw, const Hash& map) {
    const std::string_view text = QuitarParentesisExternos(raw);
    if (text.empty()) return Value("");
    if (lPlanesActivos) {
        if (PlanPtr plan = CompileFormulaPlan(Value(text))) return EvaluatePlanNode(*plan, map);
    }
    return EvaluarPorPasos(text, map);
}

// Classifies a text once and caches the record under the raw text, parentheses included. Since the
// operator split first is applied last, the tests run from the loosest to the tightest: "10-2*3"
// splits at "-" into 10 and "2*3" and gives 4. The shared pointer keeps a record alive for its
// user even if the cache is cleared during evaluation.
std::shared_ptr<const ParseRecord> TEvaluadorFormulas::PlanFormula(std::string_view rawText) {
    auto found = parseCache_.find(rawText);
    if (found != parseCache_.end()) return found->second;
    using formula::EsLiteralTextoCompleto;
    auto rec = std::make_shared<ParseRecord>();
    const std::string_view text = QuitarParentesisExternos(rawText);
    auto classify = [&]() {
        if (EsLiteralTextoCompleto(text) || IsNumericText(text)) {
            rec->tipo = ParseRecord::Tipo::Literal;
            return;
        }
        const bool notWord = text.size() >= 4 && UpperCase(text.substr(0, 4)) == "NOT ";
        const bool notDots = text.size() >= 5 && UpperCase(text.substr(0, 5)) == ".NOT.";
        const bool bang = !text.empty() && text[0] == '!';
        if (notWord || notDots || bang) {
            // NOT covers the whole rest only when no .OR. or .AND. stands at top level. "NOT a
            // .AND. b" therefore becomes an And whose first part is "NOT a", whereas "NOT a > b"
            // negates the comparison.
            if (formula::SepararPorOperadorLogico(text, ".OR.").size() == 1 &&
                formula::SepararPorOperadorLogico(text, ".AND.").size() == 1) {
                rec->tipo = ParseRecord::Tipo::Not;
                rec->expresion = notWord ? std::string(text.substr(4)) : notDots ? Trim(text.substr(5))
                                                                                 : std::string(text.substr(1));
                return;
            }
        }
        if (auto parts = formula::SepararPorOperadorLogico(text, ".OR."); parts.size() > 1) {
            rec->tipo = ParseRecord::Tipo::Or;
            rec->partes = std::move(parts);
            return;
        }
        if (auto parts = formula::SepararPorOperadorLogico(text, ".AND."); parts.size() > 1) {
            rec->tipo = ParseRecord::Tipo::And;
            rec->partes = std::move(parts);
            return;
        }
        if (auto cmp = formula::SepararComparacion(text)) {
            rec->tipo = ParseRecord::Tipo::Comparacion;
            rec->comparacion = std::move(*cmp);
            return;
        }
        // Splitting at "+" before "-" keeps the usual result, because each minus stays with the
        // piece it stands in: "10-3+2" becomes "10-3" and "2", that is 7 + 2 = 9.
        if (auto parts = formula::SepararPorSuma(text); parts.size() > 1) {
            rec->tipo = ParseRecord::Tipo::Suma;
            rec->partes = std::move(parts);
            return;
        }
        // A leading minus is not a split, so "-x" yields no pairs here and goes on to the later
        // tests.
        if (auto pairs = formula::SepararPorOperadoresAritmeticos(text, "-", true); pairs.size() > 1) {
            rec->tipo = ParseRecord::Tipo::Aritmetica;
            rec->pares = std::move(pairs);
            return;
        }
        if (auto pairs = formula::SepararPorOperadoresAritmeticos(text, "*/", false); pairs.size() > 1) {
            rec->tipo = ParseRecord::Tipo::Aritmetica;
            rec->pares = std::move(pairs);
            return;
        }
        if (auto call = formula::EsLlamadaFuncion(text)) {
            rec->tipo = ParseRecord::Tipo::Funcion;
            rec->funcion = std::move(call->nombre);
            rec->clave = std::move(call->clave);
            rec->argumentos = formula::SepararArgumentos(call->argumentos);
            return;
        }
        rec->tipo = ParseRecord::Tipo::Argumento;
    };
    classify();
    // The key is an own copy, since the raw text is just a view of the caller's.
    parseCache_.emplace(std::string(rawText), rec);
    return rec;
}

Value TEvaluadorFormulas::EvaluarPorPasos(std::string_view text, const Hash& map) {
    const auto rec = PlanFormula(text);
    using T = ParseRecord::Tipo;
    switch (rec->tipo) {
        case T::Literal:
        case T::Argumento: return ResolverArgumentoFuncion(text, map);
        case T::Not: return Value(!CondicionDeTexto(rec->expresion, map).lVisible);
        case T::Or:
            // Stops at the first true part, so later parts are not evaluated and cannot raise
            // errors. And does the same at the first false one.
            for (const std::string& p : rec->partes) {
                if (CondicionDeTexto(p, map).lVisible) return Value(true);
            }
            return Value(false);
        case T::And:
            for (const std::string& p : rec->partes) {
                if (!CondicionDeTexto(p, map).lVisible) return Value(false);
            }
            return Value(true);
        case T::Comparacion: {
            const Value left = EvaluarTextoFormula(rec->comparacion.left, map);
            const Value right = EvaluarTextoFormula(rec->comparacion.right, map);
            return Value(CompararValores(left, rec->comparacion.op, right));
        }
        case T::Suma: {
            std::vector<Value> values;
            values.reserve(rec->partes.size());
            for (const std::string& p : rec->partes) values.push_back(EvaluarTextoFormula(p, map));
            return EvaluarSuma(values);
        }
        case T::Aritmetica: return EvaluarOperacionAritmetica(rec->pares, map);
        case T::Funcion: {
            // The name as written decides here, and the arguments go on as text, so that
            // ResolverIIf evaluates just the branch it picks.
            if (rec->clave == "IF" || rec->clave == "IIF" || rec->clave == "COND") {
                return ResolverIIf(QuitarParentesisExternos(text), rec->argumentos, map);
            }
            if (EsFuncionInternaMotor(rec->funcion)) return ResolverFuncionInternaMotor(rec->funcion, rec->argumentos, map);
            std::vector<Value> args;
            args.reserve(rec->argumentos.size());
            for (const std::string& a : rec->argumentos) {
                // A blank argument keeps its place as an empty text, so the ones after it do not
                // shift.
                args.push_back(a.empty() ? Value("") : EvaluarTextoFormula(a, map));
            }
            return LlamarFuncion(rec->funcion, args);
        }
    }
    return Value();
}

Value TEvaluadorFormulas::LlamarFuncion(const std::string& name, std::vector<Value>& args) {
    if (!oFuncFormulas) return ErrorValue("[Funcion no implementada: " + name + "]");
    Value result = oFuncFormulas->Ejecutar(name, std::span<const Value>(args));
    if (IsErrorFromLibrary(result)) {
        // A function that would have made too long a text stops the whole evaluation.
        if (result.AsStringView().find(TFuncFormulas::kErrorTextoLargo) != std::string_view::npos) {
            return ErrorLimite(result.AsStr().str());
        }
        return ErrorValue(result.AsStr().str());
    }
    return result;
}

// Adds when every value is of number kind and otherwise joins all of them as text. The choice is
// made once for the whole chain, so 1+2+"a" gives "12a", not "3a", and "1"+2 gives "12".
Value TEvaluadorFormulas::EvaluarSuma(std::vector<Value>& values) {
    bool allNumbers = true;
    for (const Value& v : values) allNumbers = allNumbers && v.IsNumber();
    if (allNumbers) {
        Number total = Number::Int(0);
        for (const Value& v : values) total = NumberAdd(total, NumeroPorTexto(v));
        return Value(NumberIntegralToInt(total));
    }
    std::vector<std::string> textos;
    textos.reserve(values.size());
    std::size_t total = 0;
    for (const Value& v : values) {
        textos.push_back(ValorATexto(v));
        total += textos.back().size();
    }
    // Nested concatenations double their text at every level: refuse before allocating.
    if (total > TFuncFormulas::kMaxTexto) {
        return ErrorLimite("[Texto demasiado largo: mas de " + std::to_string(TFuncFormulas::kMaxTexto) + " bytes]");
    }
    std::string out;
    out.reserve(total);
    for (const std::string& t : textos) out += t;
    return Value(std::move(out));
}

// Works from left to right, so "20/2*5" is 10 and then 50. Unlike the sum, it accepts texts that
// read as numbers.
Value TEvaluadorFormulas::EvaluarOperacionAritmetica(const std::vector<formula::OperandoAritmetico>& pares,
                                                     const Hash& map) {
    if (pares.empty()) return ErrorValue("[Expresion no valida]");
    Value running = EvaluarTextoFormula(pares[0].operando, map);
    for (std::size_t i = 1; i < pares.size(); ++i) {
        const Value v = EvaluarTextoFormula(pares[i].operando, map);
        const char op = pares[i].operador;
        if (!IsNumericValue(running) || !IsNumericValue(v)) {
            // A minus between two values that are not both numeric may be a difference of dates.
            // If the library answers with a number, the chain goes on with it; other operators
            // fail at once.
            if (op == '-' && oFuncFormulas) {
                Value days = oFuncFormulas->DateDifference(running, v);
                if (days.IsNumber()) {
                    running = std::move(days);
                    continue;
                }
            }
            return ErrorValue("[Expresion no valida: " + pares[i].operando + "]");
        }
        const Number a = NumeroPorTexto(running);
        const Number b = NumeroPorTexto(v);
        running = Value(op == '-' ? NumberSub(a, b) : op == '*' ? NumberMul(a, b) : NumberDiv(a, b));
    }
    // Matters for a list of one operand, which never passes the check in the loop.
    if (!IsNumericValue(running)) return ErrorValue("[Expresion no valida]");
    return Value(NumberIntegralToInt(NumeroPorTexto(running)));
}

// Two values that both read as numbers are compared as numbers, so the text "10" is greater than
// 9. Otherwise different kinds are never equal and have no order: of all the operators, only "!="
// and "<>" answer true.
bool TEvaluadorFormulas::CompararValores(const Value& a0, const std::string& op, const Value& b0) const {
    Value a = a0, b = b0;
    if (IsNumericValue(a) && IsNumericValue(b)) {
        a = Value(NumeroPorTexto(a));
        b = Value(NumeroPorTexto(b));
    }
    const bool inequality = op == "!=" || op == "<>";
    if (a.kind() != b.kind()) return inequality;
    const bool ordering = op == ">" || op == "<" || op == ">=" || op == "<=";
    if (!ordering && op != "==" && !inequality) return false;
    int cmp = 0;
    bool equal = false;
    switch (a.kind()) {
        // Two nils are equal, yet every ordering operator answers false, ">=" and "<=" included.
        case Kind::Nil: equal = true; if (ordering) return false; break;
        case Kind::Logical: cmp = static_cast<int>(a.AsBool()) - static_cast<int>(b.AsBool()); equal = cmp == 0; break;
        case Kind::Number: cmp = CompareNumbers(a.AsNumber(), b.AsNumber()); equal = cmp == 0; break;
        case Kind::String: {
            const std::string_view x = a.AsStringView(), y = b.AsStringView();
            equal = x == y;
            // For ordering, a text that begins with the whole right operand counts as equal.
            cmp = StartsWith(x, y) ? 0 : CollateCompare(x, y);
            break;
        }
        case Kind::Date: cmp = (a.AsDate() > b.AsDate()) - (a.AsDate() < b.AsDate()); equal = cmp == 0; break;
        case Kind::Timestamp:
            cmp = (a.AsTimestamp() > b.AsTimestamp()) - (a.AsTimestamp() < b.AsTimestamp());
            equal = cmp == 0;
            break;
        case Kind::Array:
            if (ordering) return false;
            equal = a.ArrayPtr()->SameAs(*b.ArrayPtr());
            break;
        case Kind::Hash:
            if (ordering) return false;
            equal = a.HashPtr()->SameAs(*b.HashPtr());
            break;
        case Kind::Callable:
        case Kind::Object:
            if (ordering) return false;
            equal = DeepEquals(a, b);
            break;
    }
    if (op == "==") return equal;
    if (inequality) return !equal;
    if (op == ">") return cmp > 0;
    if (op == "<") return cmp < 0;
    if (op == ">=") return cmp >= 0;
    // Unknown operators were turned away above, so what is left here is "<=".
    return cmp <= 0;
}

// The order of the tests decides what a name means. Boolean words and constants come before
// variables, so a variable called T, NO or NULL cannot be reached by that name. Numbers come
// before boolean words, so 1 and 0 stay numbers.
Value TEvaluadorFormulas::ResolverArgumentoFuncion(std::string_view raw, const Hash& map) {
    const std::string_view text = QuitarParentesisExternos(raw);
    if (text.empty()) return Value("");
    const char first = text.front();
    if (text.size() >= 2 && (first == '"' || first == '\'') && text.back() == first) {
        return Value(formula::QvVelUnescapeFormulaLiteral(text.substr(1, text.size() - 2), first));
    }
    if (IsNumericText(text)) {
        const Number n = ReadLeadingNumber(text).value;
        // A decimal point keeps the number as it was read; without one it becomes an integer.
        if (text.find('.') != std::string_view::npos) return Value(n);
        return Value(Number::Int(n.Trunc()));
    }
    if (auto truth = formula::ValorBooleanoCondicion(text)) return Value(*truth);
    if (Value c; EsConstante(text, &c)) return c;
    if (const Value* v = HashGet(map, text)) return ResolveVariableValue(text, *v, map);
    if (text.size() > 1 && first == '@') {
        const std::string_view name = text.substr(1);
        // "@X" is short for VAR.X and, if that is missing, SUM.X.
        for (std::string_view prefix : {"VAR.", "SUM."}) {
            const std::string key = std::string(prefix) + std::string(name);
            if (const Value* v = HashGet(map, key)) return ResolveVariableValue(key, *v, map);
        }
    }
    if (formula::EsLlamadaFuncion(text)) return EvaluarTextoFormula(text, map);
    if (formula::IsIdentifier(text)) return VariableNoEncontrada(text);
    return ErrorValue("[Expresion no valida: " + std::string(text) + "]");
}

// A missing variable gives nil and no error, unlike the same name met inside a formula, which ends
// in VariableNoEncontrada.
Value TEvaluadorFormulas::ValorVariable(std::string_view name, const Hash& map) {
    const Value* raw = HashGet(map, name);
    return ResolveVariableValue(name, raw ? *raw : Value(), map);
}

// Evaluates the text of a VAR. or SUM. variable once and caches the result. The cache is keyed by
// name alone, not by map, so a caller that brings other variables without changing the state must
// call ClearResolvedVariableCache first.
Value TEvaluadorFormulas::ResolveVariableValue(std::string_view name, const Value& raw, const Hash& map) {
    if (!raw.IsString() || !StartsWithIdentifierPrefix(name)) return raw;
    if (const Value* cached = hResolvedVariableCache.Find(name)) return *cached;
    const std::string_view formulaText = TrimView(raw.AsStringView());
    if (formulaText.empty()) return Value("");
    // The name is already being resolved further up, so evaluating it again would recurse. If
    // VAR.A is "VAR.B" and VAR.B is "VAR.A", the inner VAR.A comes back as its raw text "VAR.B",
    // or as a message when detectarCircularidad is on.
    if (hVariablesResolviendo.Has(name)) {
        if (ValueToBool(hOpciones.Get("detectarCircularidad", Value(false)))) {
            return Value("[Referencia circular: " + std::string(name) + "]");
        }
        return raw;
    }
    const Str key(name);
    hVariablesResolviendo.Set(key, true);
    // Hold the text: evaluating may replace the map entry it came from.
    const Value held = raw;
    Value result = EvaluarTextoFormula(TrimView(held.AsStringView()), map);
    // The mark must go once the value is known, or the next use after a cache clear would be taken
    // for a circular reference.
    hVariablesResolviendo.Remove(name);
    hResolvedVariableCache.Set(key, result);
    return result;
}

// Answers whether a plan can be evaluated from this frame's keys alone. Engine functions are
// refused because their answer depends on more than the frame. A node without children passes, and
// a missing child fails.
bool TEvaluadorFormulas::LeeSoloDe(const PlanNode& plan, const Hash& marco) {
    switch (plan.tipo) {
        case PlanNode::Tipo::Variable:
            // As EvaluatePlanNodeNivel reads it: found exactly, and not a name whose text
            // ResolveVariableValue may evaluate (so that the answer depends on keys alone).
            return !StartsWithIdentifierPrefix(plan.nombre) && marco.Find(plan.nombre) != nullptr;
        case PlanNode::Tipo::EngineFunction: return false;
        default:
            return std::all_of(plan.children.begin(), plan.children.end(),
                               [&](const PlanPtr& c) { return c && LeeSoloDe(*c, marco); });
    }
}

// Both outcomes are checked, not just the one a record would pick, so the answer holds for every
// record with the same keys.
bool TEvaluadorFormulas::LeeSoloDe(const SimpleAccumulatorPlan& plan, const Hash& marco) {
    // Operands are read by exact name and used as they are.
    const auto lee = [&](const SimpleAccumulatorPlan::Operand& o) {
        return o.constant || marco.Find(o.name) != nullptr;
    };
    return lee(plan.whenTrue) && lee(plan.whenFalse) &&
           std::all_of(plan.conditions.begin(), plan.conditions.end(),
                       [&](const SimpleAccumulatorPlan::Condition& c) { return lee(c.left) && lee(c.right); });
}

Value TEvaluadorFormulas::VariableNoEncontrada(std::string_view name) {
    // Supported colours were already found as constants, so a name with this prefix that gets here
    // is an unknown colour.
    if (StartsWith(UpperCase(TrimView(name)), "QV.COLOR.")) {
        return ErrorValue("[Constante QV.Color no soportada: " + std::string(name) + "]");
    }
    return ErrorValue("[Variable no encontrada: " + std::string(name) + "]");
}

// Needs exactly three arguments. The branch not taken is never evaluated, so an error in it does
// not show. A blank condition counts as true and picks the second argument.
Value TEvaluadorFormulas::ResolverIIf(std::string_view formula, const std::vector<std::string>& args, const Hash& map) {
    if (args.size() != 3) return ErrorValue("[Formula IIf no valida: " + std::string(formula) + "]");
    const Condicion c = CondicionDeTexto(args[0], map);
    // Compares with the reason text set in CondicionDeTexto; the two must be changed together.
    if (c.cMotivo == "condicion no valida") return ErrorValue("[Formula IIf no valida: " + std::string(formula) + "]");
    return EvaluarTextoFormula(c.lVisible ? args[1] : args[2], map);
}

// ---- conditions ----

TEvaluadorFormulas::Condicion TEvaluadorFormulas::CondicionDeTexto(std::string_view raw, const Hash& map) {
    const std::string_view text = TrimView(raw);
    if (text.empty()) return {true, ""};
    if (auto truth = formula::ValorBooleanoCondicion(text)) return {*truth, *truth ? "" : "condicion falsa"};
    const Value result = EvaluarTextoFormula(text, map);
    // Errors arrive as bracketed text, so a result text with a "[" anywhere in it counts as an
    // invalid condition.
    if (result.IsString() && result.AsStringView().find('[') != std::string_view::npos) {
        return {false, "condicion no valida"};
    }
    bool visible;
    if (result.IsLogical()) {
        visible = result.AsBool();
    } else if (auto truth = formula::ValorBooleanoCondicion(PlainText(result))) {
        visible = *truth;
    } else {
        visible = !IsEmptyValue(result);
    }
    return {visible, visible ? "" : "condicion falsa"};
}

TEvaluadorFormulas::Condicion TEvaluadorFormulas::EvaluarCondicionRes(const Value& condicion, const Value& variables) {
    const std::string text = condicion.IsString() ? std::string() : PlainText(condicion);
    return CondicionDeTexto(condicion.IsString() ? condicion.AsStringView() : std::string_view(text), Mapa(variables));
}

Hash TEvaluadorFormulas::EvaluarCondicion(const Value& condicion, const Value& variables) {
    Condicion c = EvaluarCondicionRes(condicion, variables);
    return Hash{{"lVisible", c.lVisible}, {"cMotivo", std::move(c.cMotivo)}};
}

// Drops the reason, so an invalid condition and a false one look the same to the caller.
bool TEvaluadorFormulas::CumpleCondicion(const Value& condicion, const Value& variables) {
    return EvaluarCondicionRes(condicion, variables).lVisible;
}

}  // namespace qv
