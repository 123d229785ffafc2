// Engine-internal functions: answered from the execution state (pages, records)
// and the run options (record list, ask-string answers, project path).
#include <algorithm>

#include "engine/core/CodePage.h"
#include "engine/core/FileSystem.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/formula/EvaluadorValores.h"
#include "engine/formula/TEvaluadorFormulas.h"

namespace qv {
namespace {

using formula::NumeroPorTexto;

// Returns a reference to a shared empty string when argument i is absent, so a function called
// with too few arguments acts as if they were blank. The static keeps that reference valid after
// the call.
const std::string& Arg(const std::vector<std::string>& args, std::size_t i) {
    static const std::string kEmpty;
    return i < args.size() ? args[i] : kEmpty;
}

// Values of a group compare alike when of the same kind and equal by value.
bool MismoValor(const Value& a, const Value& b) {
    // Kinds are compared first, so the number 1 and the text "1" count as different groups.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Number: return CompareNumbers(a.AsNumber(), b.AsNumber()) == 0;
        case Kind::Array: return a.ArrayPtr()->SameAs(*b.ArrayPtr());
        case Kind::Hash: return a.HashPtr()->SameAs(*b.HashPtr());
        default: return DeepEquals(a, b);
    }
}

// The longest prefix of at most `max` bytes that does not cut a UTF-8 character.
std::string CortarBytes(const std::string& s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[cut] is the first byte left out. While it is a continuation byte (binary 10xxxxxx),
    // cutting there would split a character, so the cut moves back. With the bytes 61 C3 B1 62 and
    // max 2, s[2] is B1, the cut drops to 1 and only 61 is kept.
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

}  // namespace

Value TEvaluadorFormulas::EstadoValor(std::string_view key) const {
    if (const Value* v = HashGet(hEstadoEjecucion, key)) return *v;
    // Only reached when a caller removed the key from the state.
    return EstadoEjecucionPorDefecto().Get(key);
}

std::int64_t TEvaluadorFormulas::EstadoEntero(std::string_view key) const { return ValueToInt(EstadoValor(key)); }

// Strict test: only a logical true counts. A number or a text such as "true" in the state reads as
// false.
bool TEvaluadorFormulas::EstadoVerdadero(std::string_view key) const {
    const Value v = EstadoValor(key);
    return v.IsLogical() && v.AsBool();
}

// The arguments arrive as unevaluated texts and each handler evaluates the ones it needs.
// PREVIOUS, NEXT, SUM and GROUPCHANGED depend on this, because they run the same text over the
// fields of other records.
Value TEvaluadorFormulas::ResolverFuncionInternaMotor(const std::string& rawName, const std::vector<std::string>& args,
                                                      const Hash& map) {
    const std::string name = UpperCase(TrimView(rawName));
    const std::int64_t index = EstadoEntero("nIndiceRegistro");
    const std::int64_t total = EstadoEntero("nTotalRegistros");
    const std::int64_t page = std::max<std::int64_t>(1, EstadoEntero("nPaginaActual"));
    // Read only where asked for, so that a caller can tell whether a result depends on it.
    const auto pages = [this] {
        lTotalPaginasConsultado = true;
        return std::max<std::int64_t>(1, EstadoEntero("nTotalPaginas"));
    };
    // Record indexes count from 0, so with 3 records the last one has index 2. A negative index or
    // an empty record set is not the last record.
    const bool lastRecord = index >= 0 && total > 0 && index == total - 1;
    if (name == "PAGE") return Value::Int(page);
    if (name == "PAGES" || name == "TOTALPAGES") return Value::Int(pages());
    if (name == "LASTPAGE") {
        if (!EstadoVerdadero("lLastPageDisponible")) return Value(false);
        // Set before the next test as well as through pages(), because the answer given while the
        // total is unknown (whether this is the last record) may also change once the total is
        // known.
        lTotalPaginasConsultado = true;
        if (!EstadoVerdadero("lTotalPaginasConocido")) return Value(lastRecord);
        return Value(page >= pages());
    }
    if (name == "PAGEBY") return Value::Int(PageBy(Arg(args, 0), map));
    if (name == "TOTALPAGESBY") return Value::Int(TotalPagesBy(Arg(args, 0), map));
    // On page 5 with key pages {3, 4, 7} this is 1 >= 3, false. A key without pages gives 1 >= 1,
    // true.
    if (name == "LASTPAGEBY") return Value(PageBy(Arg(args, 0), map) >= TotalPagesBy(Arg(args, 0), map));
    if (name == "ASKSTRING") return AskString(args, map);
    if (name == "PROJECTPATH") return ProjectPath(args, map);
    if (name == "SUM") return Sum(Arg(args, 0), map);
    // Turns the 0-based index into a 1-based number: index 0 gives 1, and a negative index gives
    // 0.
    if (name == "RECNO") return Value::Int(index >= 0 ? index + 1 : 0);
    if (name == "RECCOUNT") return Value::Int(std::max<std::int64_t>(0, total));
    if (name == "ISFIRSTRECORD") return Value(index == 0);
    if (name == "ISLASTRECORD") return Value(lastRecord);
    if (name == "PREVIOUS" || name == "NEXT") {
        const Value neighbour = EstadoValor(name == "PREVIOUS" ? "hRegistroAnterior" : "hRegistroSiguiente");
        // Nil rather than an error when there is no expression or no neighbouring record, as
        // happens at either end of the list.
        if (IsBlankText(Arg(args, 0)) || !neighbour.IsHash() || neighbour.HashPtr()->empty()) return Value();
        return EvaluarExpresionRegistroRelativo(Arg(args, 0), map, *neighbour.HashPtr());
    }
    if (name == "GROUPCHANGED") return Value(GroupChanged(Arg(args, 0), map));
    return ErrorValue("[Funcion no implementada: " + rawName + "]");
}

// ---- pages by key ----

std::string TEvaluadorFormulas::ResolverClavePaginacion(const std::string& keyText, const Hash& map) {
    if (IsBlankText(keyText)) return "";
    Value v = EvaluarTextoFormula(keyText, map);
    // A key that names an unknown variable is tried again with the VAR. prefix. The fixed part of
    // the error text is 25 characters long and the closing bracket adds one, so "[Variable no
    // encontrada: zona]" yields "zona" and VAR.zona is looked up. If that is missing too, the
    // error text itself stays as the key.
    if (v.IsString() && StartsWith(v.AsStringView(), "[Variable no encontrada: ") && EndsWith(v.AsStringView(), "]")) {
        const std::string_view s = v.AsStringView();
        const std::string userVar = "VAR." + std::string(s.substr(25, s.size() - 26));
        if (HashGet(map, userVar)) v = ValorVariable(userVar, map);
    }
    if (v.IsLogical()) return v.AsBool() ? "true" : "false";
    return PlainText(v);
}

std::vector<std::int64_t> TEvaluadorFormulas::PaginasPorClave(const std::string& key) const {
    std::vector<std::int64_t> pages;
    const Value byKey = EstadoValor("hPaginacionPorClave");
    const Hash* h = byKey.HashPtr();
    const Value* entry = h ? HashGet(*h, key) : nullptr;
    if (!entry) return pages;
    // An entry may be a hash holding its list under "aPaginas" or the list itself; both shapes
    // lead to the same loop.
    const Value list = entry->IsHash() && entry->HashPtr()->Has("aPaginas") ? entry->HashPtr()->Get("aPaginas") : *entry;
    if (const Array* a = list.ArrayPtr()) {
        for (const Value& item : *a) {
            // Only numbers count; other entries are ignored.
            if (!item.IsNumber()) continue;
            const std::int64_t n = item.AsNumber().Trunc();
            if (n > 0) pages.push_back(n);
        }
    }
    // Sorting must come first, since unique drops only adjacent duplicates, and PageBy relies on
    // the order to turn a position into a page number. A list of 7, 3, 3, 4 becomes 3, 4, 7.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// Position of the current page among the key's pages, counted from 1: with pages {3, 4, 7} and
// current page 4 the result is 2. A page that is not in the list gives 1.
std::int64_t TEvaluadorFormulas::PageBy(const std::string& keyText, const Hash& map) {
    const std::vector<std::int64_t> pages = PaginasPorClave(ResolverClavePaginacion(keyText, map));
    const std::int64_t page = std::max<std::int64_t>(1, EstadoEntero("nPaginaActual"));
    const auto it = std::find(pages.begin(), pages.end(), page);
    return it == pages.end() ? 1 : static_cast<std::int64_t>(it - pages.begin()) + 1;
}

// Counts the distinct pages of the key, with a minimum of 1 so that a key without pages still
// reads as one page.
std::int64_t TEvaluadorFormulas::TotalPagesBy(const std::string& keyText, const Hash& map) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(PaginasPorClave(ResolverClavePaginacion(keyText, map)).size()));
}

// ---- records ----

Value TEvaluadorFormulas::EvaluarExpresionRegistroRelativo(const std::string& expression, const Hash& map,
                                                           const Hash& record) {
    // Values resolved for the current record must not leak into another record's.
    const Hash saved = hResolvedVariableCache;
    hResolvedVariableCache = Hash();
    // The record's fields override entries of the same name in map and the rest stay visible. A
    // field the neighbour lacks therefore keeps the value it has in map.
    Value v = EvaluarTextoFormula(expression, HashMergeVariables(map, record));
    hResolvedVariableCache = saved;
    return v;
}

// Running total: evaluates the expression for each detail record from the first up to and
// including the current one. The expression is an unevaluated text, so it can be worked out again
// for every record.
Value TEvaluadorFormulas::Sum(const std::string& expressionText, const Hash& map) {
    const std::string expression = Trim(expressionText);
    if (expression.empty()) return Value(0);
    const Value records = hOpciones.Get("aRegistrosDetalleRuntime");
    const Array* list = records.ArrayPtr();
    // Without detail records the expression is evaluated once over the current map, and a result
    // that is not numeric counts as 0.
    if (!list || list->empty()) {
        const Value v = EvaluarTextoFormula(expression, map);
        return IsNumericValue(v) ? Value(NumeroPorTexto(v)) : Value(0);
    }
    const std::int64_t index = EstadoEntero("nIndiceRegistro");
    // With 5 records, index 2 takes the first 3, index 9 is held to 5, and a negative index (no
    // current record) takes all 5.
    const std::size_t last = index >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(index) + 1, list->size())
                                        : list->size();
    const Hash saved = hResolvedVariableCache;
    Number total = Number::Int(0);
    // One working copy of the map; each record's fields are set over it and the
    // original entries put back afterwards.
    Hash work = map.Clone();
    for (std::size_t i = 0; i < last; ++i) {
        const Hash* rec = (*list)[i].HashPtr();
        if (!rec) continue;
        for (const Hash::Entry& f : *rec) work.Set(f.key, f.value);
        // Emptied for each record, because a variable resolved from the previous record's fields
        // would otherwise be reused for this one.
        hResolvedVariableCache = Hash();
        const Value v = EvaluarTextoFormula(expression, work);
        // Results that are not numeric add nothing and do not stop the sum.
        if (IsNumericValue(v)) total = NumberAdd(total, NumeroPorTexto(v));
        // Fields that map lacks must be removed, not just left alone: otherwise a later record
        // without that field would see this record's value.
        for (const Hash::Entry& f : *rec) {
            if (const Value* original = map.Find(f.key.view())) {
                work.Set(f.key, *original);
            } else {
                work.Remove(f.key.view());
            }
        }
    }
    hResolvedVariableCache = saved;
    return Value(NumberIntegralToInt(total));
}

// The first record, and any state without a usable previous record, starts a group and gives true;
// a blank expression never does. Otherwise the expression is evaluated over the current map and
// over the previous record, and the two values are compared by kind and value.
bool TEvaluadorFormulas::GroupChanged(const std::string& expression, const Hash& map) {
    if (IsBlankText(expression)) return false;
    if (EstadoEntero("nIndiceRegistro") <= 0) return true;
    const Value previous = EstadoValor("hRegistroAnterior");
    if (!previous.IsHash() || previous.HashPtr()->empty()) return true;
    const Value now = EvaluarTextoFormula(expression, map);
    const Value before = EvaluarExpresionRegistroRelativo(expression, map, *previous.HashPtr());
    return !MismoValor(now, before);
}

// ---- ask-strings and project path ----

Value TEvaluadorFormulas::AskString(const std::vector<std::string>& args, const Hash& map) {
    // Arguments are read by position: 0 is the prompt, 2 the default answer and 3 the maximum
    // length. A missing text argument is replaced by the literal '', which goes through the same
    // evaluation.
    const std::string prompt = PlainText(EvaluarTextoFormula(args.size() > 0 ? args[0] : "''", map));
    const std::string def = PlainText(EvaluarTextoFormula(args.size() > 2 ? args[2] : "''", map));
    const Value maxValue = args.size() > 3 ? EvaluarTextoFormula(args[3], map) : Value(0);
    // A missing, negative or non-numeric maximum becomes 0, which means no limit.
    const std::int64_t max = IsNumericValue(maxValue) ? std::max<std::int64_t>(0, NumericValue(maxValue).Trunc()) : 0;
    std::string answer = def;
    const Value answers = hOpciones.Get("hAskStringValues");
    if (const Hash* h = answers.HashPtr()) {
        // Answers are keyed by the evaluated prompt, so changing a prompt's text also changes
        // which stored answer it finds.
        if (const Value* a = HashGet(*h, prompt)) answer = PlainText(*a);
    }
    // The limit counts bytes, not characters, and applies to the default as well as to a stored
    // answer.
    return Value(max > 0 ? CortarBytes(answer, static_cast<std::size_t>(max)) : answer);
}

Value TEvaluadorFormulas::ProjectPath(const std::vector<std::string>& args, const Hash& map) {
    bool withFile = false;
    if (!args.empty() && !IsBlankText(args[0])) {
        const Value v = EvaluarTextoFormula(args[0], map);
        // A text that is not recognised as a boolean counts as false, so only the folder is
        // returned.
        withFile = v.IsLogical() ? v.AsBool() : formula::ValorBooleanoCondicion(PlainText(v)).value_or(false);
    }
    const std::string filePath = Trim(ValueToText(hOpciones.Get("cProjectFilePath")));
    std::string dir = Trim(ValueToText(hOpciones.Get("cProjectPath")));
    // The folder is taken from the file path only when none is configured: "/proy/a.dat" gives
    // "/proy", and a bare file name gives no folder.
    if (dir.empty() && !filePath.empty()) {
        const std::size_t slash = filePath.find_last_of("/\\");
        dir = slash == std::string::npos ? "" : filePath.substr(0, slash);
    }
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    // Trailing separators were stripped above, so a non-empty folder ends in exactly one and a
    // file name can be appended directly.
    if (!dir.empty()) dir.push_back(kPathSeparator);
    if (!withFile) return Value(dir);
    // A configured file path is returned as it stands, even when the configured folder points
    // elsewhere.
    if (!filePath.empty()) return Value(filePath);
    return Value(dir + Trim(ValueToText(hOpciones.Get("cProjectFileName"))));
}

// ---- accumulator fast path ----

namespace {

// Accepts constants and dotted variable names, such as det.importe. VAR. and SUM. names are
// refused because EvaluateSimpleAccumulatorOperand returns a value found in the map as it is,
// while the text of those variables may be a formula that needs evaluating.
bool BuildOperand(const PlanNode& n, SimpleAccumulatorPlan::Operand& out) {
    if (n.tipo == PlanNode::Tipo::Value) {
        out.constant = true;
        out.value = n.valor;
        return true;
    }
    if (n.tipo != PlanNode::Tipo::Variable || n.nombre.empty() || n.nombre.find('.') == std::string::npos) return false;
    const std::string upper = UpperCase(n.nombre);
    if (StartsWith(upper, "VAR.") || StartsWith(upper, "SUM.")) return false;
    out.constant = false;
    out.name = n.nombre;
    return true;
}

// Flattens nested .AND. nodes into one list: a comparison joined with a pair of others in
// parentheses gives three conditions. On failure the list may be partly filled, so the caller must
// discard it.
bool BuildConditions(const PlanNode& n, std::vector<SimpleAccumulatorPlan::Condition>& out) {
    if (n.tipo == PlanNode::Tipo::Comparison) {
        SimpleAccumulatorPlan::Condition c;
        if (!BuildOperand(*n.children[0], c.left) || !BuildOperand(*n.children[1], c.right)) return false;
        c.op = n.op;
        out.push_back(std::move(c));
        return true;
    }
    if (n.tipo == PlanNode::Tipo::And) {
        for (const PlanPtr& child : n.children) {
            if (!BuildConditions(*child, out)) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

// Indexing children 0 to 2 relies on BuildExecutablePlan, which creates an If node only from
// exactly three arguments. One unsupported piece makes the whole result null.
SimplePlanPtr TEvaluadorFormulas::CompileSimpleAccumulatorPlan(const PlanNode* plan) const {
    if (!plan || plan->tipo != PlanNode::Tipo::If) return nullptr;
    auto simple = std::make_shared<SimpleAccumulatorPlan>();
    if (!BuildConditions(*plan->children[0], simple->conditions) || simple->conditions.empty()) return nullptr;
    if (!BuildOperand(*plan->children[1], simple->whenTrue) || !BuildOperand(*plan->children[2], simple->whenFalse)) {
        return nullptr;
    }
    return simple;
}

// Only a numeric constant zero qualifies; the text "0" or a variable that happens to hold 0 does
// not.
bool TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(const SimpleAccumulatorPlan& plan) {
    return plan.whenFalse.constant && plan.whenFalse.value.IsNumber() && plan.whenFalse.value.AsNumber().IsZero();
}

// The exact name is tried directly first; ValorVariable handles the names this misses.
Value TEvaluadorFormulas::EvaluateSimpleAccumulatorOperand(const SimpleAccumulatorPlan::Operand& op, const Hash& map) {
    if (op.constant) return op.value;
    if (const Value* v = map.Find(op.name)) return *v;
    return ValorVariable(op.name, map);
}

// Stops at the first condition that fails, so operands of later conditions are not evaluated.
bool TEvaluadorFormulas::EvaluateSimpleAccumulatorCondition(const SimpleAccumulatorPlan& plan, const Value& variables) {
    const Hash& map = Mapa(variables);
    for (const SimpleAccumulatorPlan::Condition& c : plan.conditions) {
        if (!CompararValores(EvaluateSimpleAccumulatorOperand(c.left, map), c.op,
                             EvaluateSimpleAccumulatorOperand(c.right, map))) {
            return false;
        }
    }
    return true;
}

// The caller passes in the condition's result, and only the operand of the chosen branch is read.
Value TEvaluadorFormulas::EvaluateSimpleAccumulatorValue(const SimpleAccumulatorPlan& plan, bool condition,
                                                        const Value& variables) {
    return EvaluateSimpleAccumulatorOperand(condition ? plan.whenTrue : plan.whenFalse, Mapa(variables));
}

}  // namespace qv
