// Accumulators: running sums over the detail records tables place.
#include <algorithm>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/EvaluadorValores.h"
#include "engine/formula/TEvaluadorFormulas.h"

namespace qv {
namespace {

// Truth of an accumulator condition's value, with the Spanish words as well.
bool VerdadAcumulador(const Value& v) {
    if (v.IsLogical()) return v.AsBool();
    // The text is trimmed and upper-cased before the comparison, so " si " is true and "no" is
    // false.
    const std::string t = UpperCase(TrimView(PlainText(v)));
    for (std::string_view w : {".T.", "TRUE", "VERDADERO", "SI", "YES", "1"}) {
        if (t == w) return true;
    }
    for (std::string_view w : {".F.", "FALSE", "FALSO", "NO", "0"}) {
        if (t == w) return false;
    }
    // Text outside both lists counts by presence: "2" is true because it is not empty.
    return !formula::IsEmptyValue(v);
}

// A number, or a non-blank text whose reading as a number is not zero.
bool SumaAlgo(const Value& v) {
    // A number passes even when it is zero, so a formula giving 0 still creates its accumulator.
    if (v.IsNumber()) return true;
    return v.IsString() && !IsBlankText(v.AsStringView()) && !ReadLeadingNumber(v.AsStringView()).value.IsZero();
}

}  // namespace

TContextoEjecucion& TContextoEjecucion::PrepareAccumulatorRuntimePlans() {
    aAccumulatorRuntimePlans.clear();
    // The remembered answer about what the plans read belongs to the old plans;
    // AcumuladoresLeenSoloMarco works it out again when next asked.
    lecturaMarco_.acumuladores.reset();
    const Value defsValue = hOpciones.Get("hAcumVars");
    const Hash* defs = defsValue.HashPtr();
    if (!defs) return *this;
    for (const Hash::Entry& d : *defs) {
        const Hash* def = d.value.HashPtr();
        if (!def) continue;
        AccumulatorPlan p;
        p.key = "SUM." + d.key.str();
        p.formula = ValueToText(def->Get("formula"));
        // Plans are kept by formula text across calls, so accumulators with the same formula share
        // one plan. A formula without a plan is stored too, as null, and AcumularDetalle then
        // evaluates its text.
        auto cached = hAccumulatorFormulaPlans.find(p.formula);
        if (cached != hAccumulatorFormulaPlans.end()) {
            p.plan = cached->second;
        } else {
            p.plan = oEvaluador ? oEvaluador->CompileFormulaPlan(Value(p.formula)) : nullptr;
            // The key is the canonical text of the condition, child 0. Two If formulas with the
            // same condition get the same key, which lets CondicionAcumulador evaluate it once for
            // both.
            if (p.plan && p.plan->tipo == PlanNode::Tipo::If && p.plan->conditionKey.empty()) {
                p.plan->conditionKey = CanonicalPlanText(*p.plan->children[0]);
            }
            hAccumulatorFormulaPlans.emplace(p.formula, p.plan);
        }
        p.planUsable = p.plan != nullptr && oEvaluador != nullptr;
        p.ifUsable = p.planUsable && p.plan->tipo == PlanNode::Tipo::If;
        p.conditionKey = p.ifUsable ? p.plan->conditionKey : "";
        p.simple = p.ifUsable ? oEvaluador->CompileSimpleAccumulatorPlan(p.plan.get()) : nullptr;
        p.simpleUsable = p.simple != nullptr;
        p.falseAddsNothing = p.simpleUsable && TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(*p.simple);
        aAccumulatorRuntimePlans.push_back(std::move(p));
    }
    return *this;
}

TContextoEjecucion& TContextoEjecucion::ResetAcumuladores() {
    // The option holds for one call: it goes back to false as it is honoured, so the next reset
    // clears the sums.
    const Value skip = hOpciones.Get("lOmitirResetInicialAcumuladores");
    if (skip.IsLogical() && skip.AsBool()) {
        hOpciones.Set("lOmitirResetInicialAcumuladores", false);
        return *this;
    }
    hAcumuladores.clear();
    InvalidarValoresVariables();
    return *this;
}

TContextoEjecucion& TContextoEjecucion::ResetAcumuladoresSeleccionados(const Value& nombres) {
    const Array* list = nombres.ArrayPtr();
    if (!list) return *this;
    for (const Value& n : *list) {
        if (!n.IsString() || n.AsStr().empty()) continue;
        const std::string_view name = n.AsStringView();
        // The sum is set to 0, not removed. Names may come with or without the prefix: "Total" and
        // "SUM.Total" both reach the key "SUM.Total".
        hAcumuladores.Set(StartsWith(name, "SUM.") ? Str(name) : Str("SUM." + std::string(name)), Value(0));
    }
    InvalidarValoresVariables();
    return *this;
}

// The map accumulation evaluates against when no full map is cached: the user
// variables are not evaluated for it.
Hash TContextoEjecucion::MapaAcumulacion() {
    Hash map = MapaBase();
    // Accumulators go over base entries with the same key, and the local frames are merged last,
    // in list order.
    for (const Hash::Entry& e : hAcumuladores) map.Set(e.key, e.value);
    for (const Hash& frame : aVariablesLocales) map = TEvaluadorFormulas::HashMergeVariables(map, frame);
    return map;
}

bool TContextoEjecucion::CondicionAcumulador(const AccumulatorPlan& p, const Hash& map,
                                             std::vector<std::pair<std::string, bool>>& cache) {
    // The cache holds results for one record's map and does not say which, so the caller starts an
    // empty one for each record.
    for (const auto& [key, result] : cache) {
        if (key == p.conditionKey) return result;
    }
    ++nAccumulatorConditionEvaluations;
    const Value mapValue(map);
    const bool result = p.simpleUsable ? oEvaluador->EvaluateSimpleAccumulatorCondition(*p.simple, mapValue)
                                       : VerdadAcumulador(oEvaluador->EvaluateFormulaPlan(p.plan->children[0].get(), mapValue));
    cache.emplace_back(p.conditionKey, result);
    return result;
}

bool TContextoEjecucion::AcumuladoresLeenSoloMarco(const Hash& marco) {
    LecturaMarco& l = LecturaPara(marco);
    if (!l.acumuladores) {
        const auto lee = [&](const AccumulatorPlan& p) {
            if (p.simpleUsable) return TEvaluadorFormulas::LeeSoloDe(*p.simple, marco);
            // A formula without a usable plan answers false, since nothing tells what its text
            // reads; one such accumulator makes the whole answer false.
            const bool conPlan = p.planUsable || (p.ifUsable && !p.conditionKey.empty());
            return conPlan && p.plan && TEvaluadorFormulas::LeeSoloDe(*p.plan, marco);
        };
        l.acumuladores = std::all_of(aAccumulatorRuntimePlans.begin(), aAccumulatorRuntimePlans.end(), lee);
    }
    return *l.acumuladores;
}

TContextoEjecucion& TContextoEjecucion::AcumularDetalle() {
    if (!oEvaluador) return *this;
    SincronizarEstadoEvaluador();
    // Without a map built for this record, plans that read only the record read it alone.
    const Hash* marco = MarcoSinMapa();
    const bool soloMarco = marco && AcumuladoresLeenSoloMarco(*marco);
    // The first choice is the full map already cached, then the record alone, and last a map built
    // for this call. The sums written in the loop below go to hAcumuladores, not into this map.
    const Hash map = variablesValid_ ? hVariablesCache_ : soloMarco ? *marco : MapaAcumulacion();
    const Value mapValue(map);
    std::vector<std::pair<std::string, bool>> conditions;
    for (const AccumulatorPlan& p : aAccumulatorRuntimePlans) {
        Value value;
        if (p.simpleUsable) {
            const bool holds = CondicionAcumulador(p, map, conditions);
            if (!holds && p.falseAddsNothing) continue;
            value = oEvaluador->EvaluateSimpleAccumulatorValue(*p.simple, holds, mapValue);
        } else if (p.ifUsable && !p.conditionKey.empty()) {
            const bool holds = CondicionAcumulador(p, map, conditions);
            // Child 1 is the value when the condition holds and child 2 the value when it does
            // not; the other branch is not evaluated.
            value = oEvaluador->EvaluateFormulaPlan(p.plan->children[holds ? 1 : 2].get(), mapValue);
        } else if (p.planUsable) {
            value = oEvaluador->EvaluateFormulaPlan(p.plan.get(), mapValue);
        } else {
            value = oEvaluador->EvaluarFormula(Value(p.formula), mapValue);
        }
        // Blank text, or text that reads as zero, leaves the accumulator untouched: values 5, ""
        // and 3 give 5, 5 and 8, starting from no entry.
        if (!SumaAlgo(value)) continue;
        // Looked up once for reading and writing: this runs for every record.
        const std::ptrdiff_t i = hAcumuladores.IndexOf(p.key);
        const Number current = i >= 0 ? ValueToNumber(std::as_const(hAcumuladores).ValueAt(static_cast<std::size_t>(i)))
                                      : Number::Int(0);
        Value suma(NumberAdd(current, PlainTextNumber(value)));
        if (i >= 0) {
            hAcumuladores.SetAt(static_cast<std::size_t>(i), std::move(suma));
        } else {
            hAcumuladores.Set(p.key, std::move(suma));
        }
    }
    // Values worked out from the earlier sums are stale now; one call after the loop covers all
    // the accumulators.
    InvalidarValoresVariables();
    return *this;
}

}  // namespace qv
