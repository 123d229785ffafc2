#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/data/IContextoTabla.h"
#include "engine/formula/FormulaPlan.h"

namespace qv {

class TConectorDatos;
class TEvaluadorFormulas;

// The state design objects see while one execution of a template runs: data,
// evaluator, run options, page and record, local variable frames, accumulators,
// table continuations, consumed records, warnings and discarded objects. Every
// formula of an object is evaluated here, against a variable map built from all of
// that and cached until something it depends on changes.
class TContextoEjecucion : public TObject, public IContextoTabla {
public:
    // One accumulator, prepared once per Create from its definition.
    struct AccumulatorPlan {
        std::string key;      // "SUM." + name
        std::string formula;  // its text
        PlanPtr plan;         // null when not compilable
        std::string conditionKey;
        bool ifUsable = false;
        bool planUsable = false;
        SimplePlanPtr simple;
        bool simpleUsable = false;
        bool falseAddsNothing = false;
    };

    std::shared_ptr<TConectorDatos> oConectorDatos;
    std::shared_ptr<TEvaluadorFormulas> oEvaluador;
    Array aAvisos;
    Array aNotas;
    Array aDescartados;
    Hash hOpciones;
    std::vector<Hash> aVariablesLocales;
    Hash hAcumuladores;
    // Compiled accumulator formulas by text (null: not compilable); kept across Create.
    std::unordered_map<std::string, PlanPtr> hAccumulatorFormulaPlans;
    std::vector<AccumulatorPlan> aAccumulatorRuntimePlans;
    Hash hDataVarRuntimeCache;
    std::int64_t nDataVarChangeCursor = 0;
    std::int64_t nDataVarActiveIndex = -1;
    std::int64_t nDataVarChangesCount = -1;
    int lDataVarChangesOrdered = -1;  // -1 unknown, 0 no, 1 yes
    std::int64_t nPaginaActual = 1;
    std::int64_t nTotalPaginas = 1;
    std::int64_t nIndiceRegistro = -1;
    std::int64_t nTotalRegistros = 0;
    Hash hRegistroAnterior;
    Hash hRegistroSiguiente;
    bool lEvaluatorStateSynchronized = false;
    std::int64_t nUltimoRegistroConsumido = -1;
    Hash hContinuacionesTabla;
    std::string cErrorCriticoComposicion;
    bool lCreated = false;

    TContextoEjecucion(std::shared_ptr<TConectorDatos> conector = nullptr,
                       std::shared_ptr<TEvaluadorFormulas> evaluador = nullptr, const Value& opciones = Value());
    ~TContextoEjecucion() override;

    TContextoEjecucion& Init(std::shared_ptr<TConectorDatos> conector, std::shared_ptr<TEvaluadorFormulas> evaluador,
                             const Value& opciones);
    // Null (and unusable) without connector or evaluator.
    TContextoEjecucion* Create();
    void End();

    TContextoEjecucion& SetConectorDatos(std::shared_ptr<TConectorDatos> conector);
    TContextoEjecucion& SetEvaluador(std::shared_ptr<TEvaluadorFormulas> evaluador);
    TContextoEjecucion& SetOpciones(const Value& opciones);
    const Hash& GetOpciones() const override { return hOpciones; }
    Hash GetData() const override;
    // The variable map; cached until an invalidating change.
    const Hash& GetVariables();

    TContextoEjecucion& PushVariablesLocales(const Value& frame) override;
    TContextoEjecucion& PopVariablesLocales() override;
    TContextoEjecucion& SetEstadoPagina(const Value& pagina, const Value& total = Value());
    TContextoEjecucion& PushRegistroDetalle(const Value& registro, const Value& indice, const Value& total,
                                           const Value& anterior, const Value& siguiente) override;
    TContextoEjecucion& PopRegistroDetalle() override;
    EstadoRegistro GetEstadoRegistro() const override {
        return {nIndiceRegistro, nTotalRegistros, hRegistroAnterior, hRegistroSiguiente};
    }
    TContextoEjecucion& SetEstadoRegistro(const EstadoRegistro& estado) override;
    const TAccesoFicheros* AccesoFicheros() const override;
    TContextoEjecucion& MarcarRegistroDetalleConsumido(const Value& indiceGlobal) override;
    std::int64_t GetRegistrosDetalleConsumidosRuntime() const;
    Hash GetContinuacionTabla(std::string_view idTabla) const override;
    TContextoEjecucion& SetContinuacionTabla(std::string_view idTabla, const Value& registro,
                                             const Value& linea) override;
    TContextoEjecucion& ClearContinuacionTabla(std::string_view idTabla) override;
    Hash GetContinuacionesTabla() const { return hContinuacionesTabla.Clone(); }

    // Formulas and conditions (the evaluator's state is synchronised first).
    Value EvaluarFormula(std::string_view formula) override;
    std::string EvaluarTexto(std::string_view formula);
    PlanPtr CompilarPlanFormula(std::string_view formula) override;
    Value EvaluarPlanFormula(const PlanPtr& plan, std::string_view formula) override;
    // {"valor", "lError", "cError"}; a failure adds the warning "Error de formula: ...".
    Hash EvaluarPlanFormulaConEstado(const PlanPtr& plan, std::string_view formula) override;
    ResultadoFormula EvaluarPlanFormulaResultado(const PlanPtr& plan, std::string_view formula) override;
    Hash EvaluarFormulaConEstado(std::string_view formula);
    bool CumpleCondicion(std::string_view condicion);
    // {"lVisible", "cMotivo", "lError", "cError"}; `extra` is merged over the state for
    // this condition only.
    Hash EvaluarCondicionConEstado(std::string_view condicion, const Value& extra = Value()) override;
    Value EvaluarCondicion(std::string_view condicion) override;
    bool CumpleCondicionConEstado(std::string_view condicion, const Value& extra);

    // Accumulators.
    TContextoEjecucion& PrepareAccumulatorRuntimePlans();
    TContextoEjecucion& ResetAcumuladores() override;
    TContextoEjecucion& ResetAcumuladoresSeleccionados(const Value& nombres) override;
    TContextoEjecucion& AcumularDetalle() override;
    const Hash& GetAcumuladores() const { return hAcumuladores; }

    // Diagnostics and modes.
    void AddAviso(std::string_view mensaje) override;
    void AddNota(std::string_view mensaje) override;
    const Array& GetAvisos() const { return aAvisos; }
    const Array& GetNotas() const { return aNotas; }
    const Array& GetDescartados() const { return aDescartados; }
    void DescartarObjeto(const Hash& objeto, std::string_view motivo) override;
    bool CapaActiva(const TObjectBase&) override { return true; }
    TContextoEjecucion& SetErrorCriticoComposicion(const Value& mensaje) override;
    bool HasErrorCriticoComposicion() const { return !cErrorCriticoComposicion.empty(); }
    const std::string& GetErrorCriticoComposicion() const { return cErrorCriticoComposicion; }
    std::string GetModoEjecucion() const;
    bool EsModoDisenador() override;
    std::uint64_t Generacion() const override { return nGeneracion_; }
    bool TieneProgreso() const override;
    bool InformarRegistroExaminado(const Value& numero) override;
    bool InformarPaginaGenerada(const Value& paginas);

    // Counters for diagnostics and benchmarks: variable maps built, accumulator
    // conditions evaluated (shared conditions count once per record).
    std::int64_t nVariableMapBuilds = 0;
    std::int64_t nAccumulatorConditionEvaluations = 0;

private:
    void ResetEstadoEjecucion();
    void SincronizarEstadoEvaluador(const Value& extra = Value());
    Hash VariablesConector() const;
    const Hash& VariablesDataVarRuntime();
    void ResetDataVarRuntimeCache();
    // Everything the map is built from may have changed.
    void InvalidarVariables();
    // Only the local frames or the accumulators changed: the next map may be patched
    // from the last one built in full.
    void InvalidarValoresVariables();
    std::int64_t RegistroBase() const;
    // Connector variables, data variables in force, "VAR." + name to each formula text.
    Hash MapaBase();
    Hash MapaAcumulacion();
    bool CondicionAcumulador(const AccumulatorPlan& p, const Hash& map, std::vector<std::pair<std::string, bool>>& cache);
    void AnadirVariablesUsuario(Hash& map);
    void GuardarDisposicion(const Hash& map, std::size_t finMarcos);
    bool VariablesParcheadas(Hash& map);
    // True when the two frames hold the same keys in the same order.
    static bool MismasClaves(const Hash& a, const Hash& b);

    // The top frame, when no map is built for it; null otherwise.
    const Hash* MarcoSinMapa() const;
    // Whether `plan` reads only the top frame `marco` (TEvaluadorFormulas::LeeSoloDe), and
    // whether every accumulator does. Answered once per plan for frames of one layout: a
    // table's records all have the same keys.
    bool PlanLeeSoloMarco(const PlanPtr& plan, const Hash& marco);
    bool AcumuladoresLeenSoloMarco(const Hash& marco);
    struct LecturaMarco {
        Hash marco;  // a frame of the layout the answers hold for
        // The plans are held, so that no other plan can take a listed one's address.
        std::vector<std::pair<PlanPtr, bool>> planes;
        std::optional<bool> acumuladores;
    } lecturaMarco_;
    // The answers for frames of `marco`'s layout: those kept, else none.
    LecturaMarco& LecturaPara(const Hash& marco);
    void OlvidarLecturaMarco();

    Hash hVariablesCache_;
    bool variablesValid_ = false;
    // Put where a hash is emptied several times per record, instead of a new empty hash
    // each time. Nothing changes it: those members are only ever replaced.
    const Hash hVacio_;
    // Where the parts of the last map built in full sit, so that a record's map is that
    // map with the top frame's values and the accumulators put in (a table evaluates
    // against a new record's map for every record).
    struct DisposicionVariables {
        bool valida = false;
        Hash mapa;                    // the map before user variables were added
        Hash conector;                // the connector's variables it was built from
        std::vector<Hash> marcos;     // the local frames it was built from
        std::size_t inicioMarco = 0;  // the top frame's entries are [inicioMarco, mapa.size())
        std::vector<std::pair<std::string, std::size_t>> sumas;  // accumulator key, position
    } disposicion_;
    std::uint64_t nGeneracion_ = 0;  // a new one at every Create, 0 once ended
    // The evaluator holds extra state for one condition; a plain sync would undo it.
    bool estadoExtraActivo_ = false;
    // Since the last full sync only the record changed (a table's every record).
    bool lEstadoRegistroPendiente_ = false;
    void MarcarEstadoRegistro() { lEstadoRegistroPendiente_ = lEvaluatorStateSynchronized; }
};

}  // namespace qv
