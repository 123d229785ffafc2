#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/TextUtil.h"
#include "engine/core/Value.h"
#include "engine/formula/FormulaPlan.h"

namespace qv {

class TFuncFormulas;

// Fresh hash of the named colours that formulas may write as QV.COLOR.NAME.
Hash QvColorConstants();

// Evaluates formula texts against a variable map. Never throws: every problem
// becomes an error value (a text starting with "[") that is also kept in cLastError.
// Each text is classified once and, where possible, compiled once into an
// executable plan; both are cached for the evaluator's life.
class TEvaluadorFormulas : public TObject {
public:
    struct Condicion {
        bool lVisible = true;
        std::string cMotivo;
    };

    Hash hOpciones;
    Hash hConstantes;
    Hash hVariablesResolviendo;
    Hash hEstadoEjecucion;
    Hash hResolvedVariableCache;
    std::shared_ptr<TFuncFormulas> oFuncFormulas;
    std::string cLastError;
    bool lCreated = false;
    // Plans are tried first; switched off only to compare both evaluation paths.
    bool lPlanesActivos = true;
    // Set once a formula has asked for the page total (PAGES, TOTALPAGES, LASTPAGE): a
    // result worked out before the total was known holds only when it stays false.
    bool lTotalPaginasConsultado = false;

    explicit TEvaluadorFormulas(const Value& opciones = Value(), std::shared_ptr<TFuncFormulas> funcs = nullptr);
    ~TEvaluadorFormulas() override;

    TEvaluadorFormulas& Init(const Value& opciones, std::shared_ptr<TFuncFormulas> funcs);
    TEvaluadorFormulas& Create();
    void End();

    TEvaluadorFormulas& SetOpciones(const Value& opciones);
    TEvaluadorFormulas& SetFuncFormulas(std::shared_ptr<TFuncFormulas> funcs);
    TEvaluadorFormulas& SetEstadoEjecucion(const Value& estado);
    // Only the record part of the state, in place: the rest stays as last set.
    TEvaluadorFormulas& SetEstadoRegistro(std::int64_t indice, std::int64_t total, const Hash& anterior,
                                          const Hash& siguiente);
    TEvaluadorFormulas& ClearResolvedVariableCache();
    static Hash EstadoEjecucionPorDefecto();

    // Clears cLastError, then evaluates.
    Value Evaluar(const Value& formula, const Value& variables);
    Value EvaluarFormula(const Value& formula, const Value& variables);
    // The display text of the value.
    std::string EvaluarTexto(const Value& formula, const Value& variables);
    std::string ResolverTexto(const Value& formula, const Value& variables);
    bool EsResultadoError(const Value& = Value(), const Value& = Value()) const { return !cLastError.empty(); }
    const std::string& GetLastError() const { return cLastError; }
    TEvaluadorFormulas& ResetLastError();

    // {"lVisible", "cMotivo"}
    Hash EvaluarCondicion(const Value& condicion, const Value& variables);
    Condicion EvaluarCondicionRes(const Value& condicion, const Value& variables);
    bool CumpleCondicion(const Value& condicion, const Value& variables);

    // The plan of a formula, or null when it cannot be compiled; cached by the
    // trimmed text without outer parentheses, including the null verdict.
    PlanPtr CompileFormulaPlan(const Value& formula);
    Value EvaluateFormulaPlan(const PlanNode* plan, const Value& variables);

    // Accumulator fast path (see SimpleAccumulatorPlan); null unless the plan is an
    // "if" whose condition is comparisons joined by .AND. and whose branches are operands.
    SimplePlanPtr CompileSimpleAccumulatorPlan(const PlanNode* plan) const;
    static bool SimpleAccumulatorFalseIsZero(const SimpleAccumulatorPlan& plan);
    bool EvaluateSimpleAccumulatorCondition(const SimpleAccumulatorPlan& plan, const Value& variables);
    Value EvaluateSimpleAccumulatorValue(const SimpleAccumulatorPlan& plan, bool condition, const Value& variables);

    // True when evaluating the plan over `marco` alone gives what it gives over any map
    // in which `marco`'s entries stand under their own names: every variable it reads is
    // in `marco` under the exact name written and is not a VAR. or SUM. name (whose text
    // may be a formula), and no engine function reads the map in its own way. It depends
    // on `marco`'s keys alone.
    static bool LeeSoloDe(const PlanNode& plan, const Hash& marco);
    static bool LeeSoloDe(const SimpleAccumulatorPlan& plan, const Hash& marco);

    // Parse record of an exact text (cached).
    std::shared_ptr<const ParseRecord> PlanFormula(std::string_view text);

    // Key matching of formulas: exact, else the first key equal after trimming and
    // upper-casing both. Null when nothing matches.
    static const Value* HashGet(const Hash& h, std::string_view key);
    // Base entries not overridden (compared trimmed and upper-cased), then all of over.
    static Hash HashMergeVariables(const Hash& base, const Hash& over);
    static Hash HashMerge(const Hash& base, const Hash& over);

    // Text forms: the plain form and the display form (nil "", logicals "true"/"false").
    static std::string ValorAString(const Value& v);
    static std::string ValorATexto(const Value& v);

    // Deepest nesting a formula may have (operators, function calls, variables that refer
    // to variables): far beyond any ordinary formula, and shallow enough that evaluating
    // the deepest accepted one fits in a 1 MiB stack. Deeper formulas answer kErrorAnidada.
    static constexpr int kProfundidadMaxima = 100;
    static constexpr const char* kErrorAnidada = "[Formula anidada en exceso: mas de 100 niveles]";

private:
    std::size_t aPosicionesRegistro_[4] = {0, 0, 0, 0};  // see SetEstadoRegistro
    // Looked up by string_view, so a cache hit allocates nothing.
    using CacheParse = TextMap<std::shared_ptr<const ParseRecord>>;
    using CachePlanes = TextMap<PlanPtr>;

    const Hash& Mapa(const Value& variables) const;
    Value ErrorValue(std::string message);
    // An error value that also becomes the answer of the whole evaluation.
    Value ErrorLimite(std::string message);
    Value EvaluarTextoFormula(std::string_view text, const Hash& map);
    // Runs one nesting level of evaluation, or answers kErrorAnidada past the bound. Once a
    // limit was met (nesting, text length), the outermost level answers that error whatever
    // the inner levels made of it.
    template <class F>
    Value UnNivel(F&& cuerpo);
    Value EvaluarTextoFormulaNivel(std::string_view text, const Hash& map);
    Value EvaluatePlanNodeNivel(const PlanNode& node, const Hash& map);
    Value EvaluarPorPasos(std::string_view text, const Hash& map);
    Value EvaluatePlanNode(const PlanNode& node, const Hash& map);
    PlanPtr BuildExecutablePlan(std::string_view text);
    Value ResolverArgumentoFuncion(std::string_view text, const Hash& map);
    Value ValorVariable(std::string_view name, const Hash& map);
    Value ResolveVariableValue(std::string_view name, const Value& raw, const Hash& map);
    Value VariableNoEncontrada(std::string_view name);
    Value ResolverIIf(std::string_view formula, const std::vector<std::string>& args, const Hash& map);
    Value LlamarFuncion(const std::string& name, std::vector<Value>& args);
    Value EvaluarSuma(std::vector<Value>& values);
    Value EvaluarOperacionAritmetica(const std::vector<formula::OperandoAritmetico>& pares, const Hash& map);
    bool CompararValores(const Value& a, const std::string& op, const Value& b) const;
    Condicion CondicionDeTexto(std::string_view text, const Hash& map);
    bool FormulaPlanTruthy(const Value& v) const;
    bool EsConstante(std::string_view text, Value* value = nullptr) const;
    // Engine-internal functions (pages, records, ask-strings): answered from the
    // execution state and the run options.
    Value ResolverFuncionInternaMotor(const std::string& name, const std::vector<std::string>& args, const Hash& map);
    Value EstadoValor(std::string_view key) const;
    std::int64_t EstadoEntero(std::string_view key) const;
    bool EstadoVerdadero(std::string_view key) const;
    std::string ResolverClavePaginacion(const std::string& keyText, const Hash& map);
    std::vector<std::int64_t> PaginasPorClave(const std::string& key) const;
    std::int64_t PageBy(const std::string& keyText, const Hash& map);
    std::int64_t TotalPagesBy(const std::string& keyText, const Hash& map);
    Value Sum(const std::string& expression, const Hash& map);
    Value AskString(const std::vector<std::string>& args, const Hash& map);
    Value ProjectPath(const std::vector<std::string>& args, const Hash& map);
    Value EvaluarExpresionRegistroRelativo(const std::string& expression, const Hash& map, const Hash& record);
    bool GroupChanged(const std::string& expression, const Hash& map);
    Value EvaluateSimpleAccumulatorOperand(const SimpleAccumulatorPlan::Operand& op, const Hash& map);

    Hash estadoPorDefecto_;  // cloned by every SetEstadoEjecucion
    int nProfundidad_ = 0;
    std::string cErrorLimite_;  // the first limit met in the current evaluation
    CacheParse parseCache_;
    CachePlanes planCache_;
    Hash emptyMap_;
};

// Engine-internal function names, resolved by the evaluator itself.
bool EsFuncionInternaMotor(std::string_view normalisedName);

}  // namespace qv
