/*
 * Holds the state of one run and evaluates formulas and conditions against it: options, page and
 * record position, local variable frames, accumulators, table continuations and messages.
 * Evaluating first brings the evaluator's state up to date, then takes the variable map from
 * GetVariables, or just the top frame when a plan reads nothing else. The map is built on demand
 * from connector data, data variable changes, "VAR." and "SUM." entries, frames and user
 * variables, and is kept until something invalidates it. While records change but their keys stay
 * the same, the saved layout lets the next map be patched instead of merged again. Create needs
 * both connector and evaluator to be set first.
 */
#include "engine/data/TContextoEjecucion.h"

#include <algorithm>
#include <atomic>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatos.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFuncFormulas.h"

namespace qv {
namespace {

// Keys this file names, hashed while compiling; some are read for every record.
constinit const Clave kClaveADataVarChangesRuntime{"aDataVarChangesRuntime"};
constinit const Clave kClaveBProgressPage{"bProgressPage"};
constinit const Clave kClaveBProgressRecord{"bProgressRecord"};
constinit const Clave kClaveFormula{"formula"};
constinit const Clave kClaveHAcumVars{"hAcumVars"};
constinit const Clave kClaveHAcumuladoresIniciales{"hAcumuladoresIniciales"};
constinit const Clave kClaveHContinuacionesTabla{"hContinuacionesTabla"};
constinit const Clave kClaveHPaginacionPorClaveRuntime{"hPaginacionPorClaveRuntime"};
constinit const Clave kClaveHUserVars{"hUserVars"};
constinit const Clave kClaveHVariables{"hVariables"};
constinit const Clave kClaveLProgressActive{"lProgressActive"};
constinit const Clave kClaveLVisible{"lVisible"};
constinit const Clave kClaveModoEjecucion{"modoEjecucion"};
constinit const Clave kClaveNRegistroBase{"nRegistroBase"};

std::int64_t Entero(const Value& v) { return ValueToInt(v); }

// Gives VariablesDataVarRuntime something to return by reference when the options hold no list of
// changes.
const Hash& HashVacio() {
    // Never copied, so sharing it does not touch its reference count.
    static const Hash empty;
    return empty;
}

}  // namespace

TContextoEjecucion::TContextoEjecucion(std::shared_ptr<TConectorDatos> conector,
                                       std::shared_ptr<TEvaluadorFormulas> evaluador, const Value& opciones) {
    Init(std::move(conector), std::move(evaluador), opciones);
}

TContextoEjecucion::~TContextoEjecucion() = default;

// Puts every collection and counter in its starting state but leaves lCreated false: the starting
// accumulators, continuations and page numbers are read from the options only in Create.
TContextoEjecucion& TContextoEjecucion::Init(std::shared_ptr<TConectorDatos> conector,
                                             std::shared_ptr<TEvaluadorFormulas> evaluador, const Value& opciones) {
    oConectorDatos = std::move(conector);
    oEvaluador = std::move(evaluador);
    hOpciones = opciones.IsHash() ? opciones.AsHash() : Hash();
    aAvisos = Array();
    aNotas = Array();
    aDescartados = Array();
    aVariablesLocales.clear();
    hAcumuladores = Hash();
    hAccumulatorFormulaPlans.clear();
    aAccumulatorRuntimePlans.clear();
    hContinuacionesTabla = Hash();
    cErrorCriticoComposicion.clear();
    lCreated = false;
    hVariablesCache_ = Hash();
    variablesValid_ = false;
    OlvidarLecturaMarco();
    ResetDataVarRuntimeCache();
    ResetEstadoEjecucion();
    return *this;
}

// Starts a run with the connector, evaluator and options already set. With either object missing
// it answers null before changing anything.
TContextoEjecucion* TContextoEjecucion::Create() {
    if (!oConectorDatos || !oEvaluador) return nullptr;
    // Shared by every context: two contexts never hand out the same number.
    static std::atomic<std::uint64_t> generaciones{0};
    // fetch_add answers the value before the addition, so the first run gets 0 + 1 = 1. The number
    // 0 is left for a context that End has closed. Relaxed order is enough, as only the uniqueness
    // of the number matters.
    nGeneracion_ = generaciones.fetch_add(1, std::memory_order_relaxed) + 1;
    oEvaluador->SetOpciones(Value(hOpciones));
    aAvisos.clear();
    aNotas.clear();
    aDescartados.clear();
    aVariablesLocales.clear();
    const Value iniciales = hOpciones.Get(kClaveHAcumuladoresIniciales);
    // The run works on a clone, so setting entries in hAcumuladores does not alter the starting
    // values held in the options. The continuations below are cloned for the same reason.
    hAcumuladores = iniciales.IsHash() ? iniciales.HashPtr()->Clone() : Hash();
    const Value continuaciones = hOpciones.Get(kClaveHContinuacionesTabla);
    hContinuacionesTabla = continuaciones.IsHash() ? continuaciones.HashPtr()->Clone() : Hash();
    cErrorCriticoComposicion.clear();
    nIndiceRegistro = -1;
    nTotalRegistros = 0;
    hRegistroAnterior = Hash();
    hRegistroSiguiente = Hash();
    nUltimoRegistroConsumido = -1;
    // The record fields above must be reset before this point, because SetEstadoPagina sends them
    // to the evaluator along with the page numbers.
    InvalidarVariables();
    SetEstadoPagina(Value::Int(Entero(hOpciones.Get("nPaginaActualRuntime", Value(1)))),
                    Value::Int(Entero(hOpciones.Get("nTotalPaginasRuntime", Value(1)))));
    PrepareAccumulatorRuntimePlans();
    lCreated = true;
    return this;
}

// Releases the connector and the evaluator as well as the data, so Create answers null until both
// have been set again.
void TContextoEjecucion::End() {
    oConectorDatos.reset();
    oEvaluador.reset();
    aAvisos.clear();
    aNotas.clear();
    aDescartados.clear();
    hOpciones = Hash();
    aVariablesLocales.clear();
    hAcumuladores = Hash();
    hAccumulatorFormulaPlans.clear();
    aAccumulatorRuntimePlans.clear();
    hContinuacionesTabla = Hash();
    cErrorCriticoComposicion.clear();
    hVariablesCache_ = Hash();
    variablesValid_ = false;
    OlvidarLecturaMarco();
    ResetDataVarRuntimeCache();
    ResetEstadoEjecucion();
    nGeneracion_ = 0;
    lCreated = false;
}

// ---- wiring ----

TContextoEjecucion& TContextoEjecucion::SetConectorDatos(std::shared_ptr<TConectorDatos> conector) {
    oConectorDatos = std::move(conector);
    InvalidarVariables();
    return *this;
}

// Compiled accumulator plans are dropped together with the evaluator they were used with. The new
// evaluator receives the current options at once, and the full execution state at the next
// synchronisation.
TContextoEjecucion& TContextoEjecucion::SetEvaluador(std::shared_ptr<TEvaluadorFormulas> evaluador) {
    oEvaluador = std::move(evaluador);
    hAccumulatorFormulaPlans.clear();
    aAccumulatorRuntimePlans.clear();
    lEvaluatorStateSynchronized = false;
    if (oEvaluador) oEvaluador->SetOpciones(Value(hOpciones));
    InvalidarVariables();
    return *this;
}

TContextoEjecucion& TContextoEjecucion::SetOpciones(const Value& opciones) {
    hOpciones = opciones.IsHash() ? opciones.AsHash() : Hash();
    aAccumulatorRuntimePlans.clear();
    lEvaluatorStateSynchronized = false;
    if (oEvaluador) oEvaluador->SetOpciones(Value(hOpciones));
    InvalidarVariables();
    return *this;
}

Hash TContextoEjecucion::GetData() const { return oConectorDatos ? oConectorDatos->GetData() : Hash(); }

// ---- state ----

void TContextoEjecucion::ResetEstadoEjecucion() {
    // The page numbers start at 1, while the record indexes use -1 for "none", since 0 is a valid
    // record.
    nPaginaActual = 1;
    nTotalPaginas = 1;
    nIndiceRegistro = -1;
    nTotalRegistros = 0;
    hRegistroAnterior = Hash();
    hRegistroSiguiente = Hash();
    nUltimoRegistroConsumido = -1;
    // Makes the next synchronisation send the complete state rather than only the record part.
    lEvaluatorStateSynchronized = false;
}

// Full invalidation: without the saved layout the next map is built from its sources. Needed when
// something other than the frames, the accumulators or the consumed record changes, such as
// options, connector or page.
void TContextoEjecucion::InvalidarVariables() {
    disposicion_ = DisposicionVariables();
    InvalidarValoresVariables();
}

// Drops the values but keeps the layout, so that GetVariables may still patch the next map. The
// evaluator's cache of resolved variables has to go at the same time, or it could answer with
// values of the former map.
void TContextoEjecucion::InvalidarValoresVariables() {
    variablesValid_ = false;
    hVariablesCache_ = hVacio_;
    if (oEvaluador) oEvaluador->ClearResolvedVariableCache();
}

std::int64_t TContextoEjecucion::RegistroBase() const {
    return std::max<std::int64_t>(0, Entero(hOpciones.Get(kClaveNRegistroBase)));
}

// A value that is not a hash still pushes an empty frame, so that each push can be matched by one
// pop.
TContextoEjecucion& TContextoEjecucion::PushVariablesLocales(const Value& frame) {
    aVariablesLocales.push_back(frame.IsHash() ? frame.AsHash() : Hash());
    InvalidarValoresVariables();
    return *this;
}

TContextoEjecucion& TContextoEjecucion::PopVariablesLocales() {
    if (!aVariablesLocales.empty()) aVariablesLocales.pop_back();
    InvalidarValoresVariables();
    return *this;
}

// Both numbers are kept at 1 or more: page 0 with a nil total becomes page 1 of 1. The evaluator
// is synchronised here, before any formula asks for it.
TContextoEjecucion& TContextoEjecucion::SetEstadoPagina(const Value& pagina, const Value& total) {
    nPaginaActual = std::max<std::int64_t>(1, Entero(pagina));
    nTotalPaginas = total.IsNil() ? 1 : std::max<std::int64_t>(1, Entero(total));
    lEvaluatorStateSynchronized = false;
    InvalidarVariables();
    SincronizarEstadoEvaluador();
    return *this;
}

// Enters a detail record: its neighbours and position become the record state and its fields
// become the top frame. The position is set before synchronising, so the evaluator sees the new
// record. PopRegistroDetalle undoes it.
TContextoEjecucion& TContextoEjecucion::PushRegistroDetalle(const Value& registro, const Value& indice,
                                                           const Value& total, const Value& anterior,
                                                           const Value& siguiente) {
    nIndiceRegistro = std::max<std::int64_t>(0, Entero(indice));
    nTotalRegistros = std::max<std::int64_t>(0, Entero(total));
    hRegistroAnterior = anterior.IsHash() ? *anterior.HashPtr() : hVacio_;
    hRegistroSiguiente = siguiente.IsHash() ? *siguiente.HashPtr() : hVacio_;
    MarcarEstadoRegistro();
    PushVariablesLocales(registro);
    SincronizarEstadoEvaluador();
    return *this;
}

// Goes back to "no record" (index -1), not to the position of an enclosing record; a caller that
// needs that one again sets it with SetEstadoRegistro. The evaluator is not synchronised here, as
// the evaluating methods do so before they run.
TContextoEjecucion& TContextoEjecucion::PopRegistroDetalle() {
    PopVariablesLocales();
    nIndiceRegistro = -1;
    nTotalRegistros = 0;
    hRegistroAnterior = hVacio_;
    hRegistroSiguiente = hVacio_;
    MarcarEstadoRegistro();
    return *this;
}

// Sets the position and neighbours without pushing or popping a frame. The values are taken as
// given, without the lower limit of 0 that PushRegistroDetalle applies.
TContextoEjecucion& TContextoEjecucion::SetEstadoRegistro(const EstadoRegistro& estado) {
    nIndiceRegistro = estado.indice;
    nTotalRegistros = estado.total;
    hRegistroAnterior = estado.anterior;
    hRegistroSiguiente = estado.siguiente;
    MarcarEstadoRegistro();
    SincronizarEstadoEvaluador();
    return *this;
}

// Null when there is no evaluator or it has no function object. The pointer is not owned by the
// caller and must not outlive the object that holds it.
const TAccesoFicheros* TContextoEjecucion::AccesoFicheros() const {
    return oEvaluador && oEvaluador->oFuncFormulas ? oEvaluador->oFuncFormulas->oAccesoFicheros.get() : nullptr;
}

TContextoEjecucion& TContextoEjecucion::MarcarRegistroDetalleConsumido(const Value& indiceGlobal) {
    // The mark only moves forward: after record 5, reporting record 3 leaves it at 5.
    nUltimoRegistroConsumido = std::max(nUltimoRegistroConsumido, Entero(indiceGlobal));
    // The consumed record moves the data variables in force; a map is only patched
    // when there are none.
    InvalidarValoresVariables();
    return *this;
}

// Counts from the base record, both ends included: with base 10 and last consumed record 12 the
// answer is 12 - 10 + 1 = 3. With nothing consumed the mark is -1, below any base, and the answer
// is 0.
std::int64_t TContextoEjecucion::GetRegistrosDetalleConsumidosRuntime() const {
    const std::int64_t base = RegistroBase();
    return nUltimoRegistroConsumido >= base ? nUltimoRegistroConsumido - base + 1 : 0;
}

// An unknown table gives an empty hash, so a caller can read its fields with defaults.
Hash TContextoEjecucion::GetContinuacionTabla(std::string_view idTabla) const {
    const Value* v = hContinuacionesTabla.Find(idTabla);
    return v && v->IsHash() ? v->AsHash() : Hash();
}

TContextoEjecucion& TContextoEjecucion::SetContinuacionTabla(std::string_view idTabla, const Value& registro,
                                                            const Value& linea) {
    // Replaces any earlier continuation of the same table; negative positions are stored as 0.
    hContinuacionesTabla.Set(Str(idTabla), Hash{{"nRegistro", Value::Int(std::max<std::int64_t>(0, Entero(registro)))},
                                                {"nLinea", Value::Int(std::max<std::int64_t>(0, Entero(linea)))}});
    return *this;
}

TContextoEjecucion& TContextoEjecucion::ClearContinuacionTabla(std::string_view idTabla) {
    hContinuacionesTabla.Remove(idTabla);
    return *this;
}

// ---- variable map ----

Hash TContextoEjecucion::VariablesConector() const {
    return oConectorDatos ? oConectorDatos->GetVariables() : Hash();
}

// The -1 values mean "not known yet": the count then differs from any real list size, even 0, and
// the order of the list is checked again before use.
void TContextoEjecucion::ResetDataVarRuntimeCache() {
    hDataVarRuntimeCache = Hash();
    nDataVarChangeCursor = 0;
    nDataVarActiveIndex = -1;
    nDataVarChangesCount = -1;
    lDataVarChangesOrdered = -1;
}

// Collects the data variables in force at the current record: those of each change whose
// "nIndiceDetalle" is not beyond it, a later change overriding an earlier one on the same key. The
// answer refers to the cache, which the next call may alter.
const Hash& TContextoEjecucion::VariablesDataVarRuntime() {
    const Value changes = hOpciones.Get(kClaveADataVarChangesRuntime);
    const Array* list = changes.ArrayPtr();
    if (!list) return HashVacio();
    // The record being processed decides; between records it is the last one consumed, and before
    // any has been consumed the base record. With index -1 and last consumed record 7, the changes
    // up to 7 apply.
    const std::int64_t active = nIndiceRegistro >= 0           ? nIndiceRegistro
                                : nUltimoRegistroConsumido >= 0 ? nUltimoRegistroConsumido
                                                                : RegistroBase();
    const auto count = static_cast<std::int64_t>(list->size());
    if (count != nDataVarChangesCount) {
        ResetDataVarRuntimeCache();
        nDataVarChangesCount = count;
    }
    auto indexOf = [](const Hash& change) { return Entero(change.Get("nIndiceDetalle", Value(0))); };
    auto apply = [this](const Hash& change) {
        if (const Hash* vars = change.Get(kClaveHVariables).HashPtr()) {
            for (const Hash::Entry& e : *vars) hDataVarRuntimeCache.Set(e.key, e.value);
        }
    };
    // The order is checked once and remembered. Equal indexes still count as ordered; one step
    // down, as in 0, 5, 3, selects the full scan below.
    if (lDataVarChangesOrdered < 0) {
        std::int64_t previous = -1;
        lDataVarChangesOrdered = 1;
        for (const Value& entry : *list) {
            const Hash* change = entry.HashPtr();
            if (!change) continue;
            const std::int64_t idx = indexOf(*change);
            if (idx < previous) {
                lDataVarChangesOrdered = 0;
                break;
            }
            previous = idx;
        }
    }
    if (lDataVarChangesOrdered == 1) {
        // Changes can be added to the cache but not taken out, so going back to an earlier record
        // replays the list. With changes at 0, 5 and 9, record 6 applies two and leaves the cursor
        // at 2; record 9 adds the third; returning to record 3 starts over and applies only the
        // first.
        if (active < nDataVarActiveIndex) {
            hDataVarRuntimeCache = Hash();
            nDataVarChangeCursor = 0;
        }
        while (nDataVarChangeCursor < count) {
            const Hash* change = (*list)[static_cast<std::size_t>(nDataVarChangeCursor)].HashPtr();
            if (change) {
                // Stops without moving the cursor, so that a later record resumes at this same
                // change.
                if (indexOf(*change) > active) break;
                apply(*change);
            }
            ++nDataVarChangeCursor;
        }
    } else {
        // An unordered list has no point to resume from, so each call scans it whole and applies
        // the matching changes in list order.
        hDataVarRuntimeCache = Hash();
        for (const Value& entry : *list) {
            const Hash* change = entry.HashPtr();
            if (change && indexOf(*change) <= active) apply(*change);
        }
    }
    nDataVarActiveIndex = active;
    return hDataVarRuntimeCache;
}

Hash TContextoEjecucion::MapaBase() {
    // The connector may hand out its shared cached hash, which callers must not change, so the map
    // starts from a clone.
    Hash map = VariablesConector().Clone();
    const Hash& dataVars = VariablesDataVarRuntime();
    if (!dataVars.empty()) map = TEvaluadorFormulas::HashMergeVariables(map, dataVars);
    if (const Hash* defs = hOpciones.Get(kClaveHUserVars).HashPtr()) {
        for (const Hash::Entry& d : *defs) {
            // "VAR.NAME" holds the text of the formula. Its result is added later, under the plain
            // name, by AnadirVariablesUsuario.
            if (const Hash* def = d.value.HashPtr()) map.Set("VAR." + d.key.str(), ValueToText(def->Get(kClaveFormula)));
        }
    }
    return map;
}

// Compares keys and their order, not the values: {A, B} and {B, A} differ. The order matters
// because a patched map relies on entry positions.
bool TContextoEjecucion::MismasClaves(const Hash& a, const Hash& b) {
    if (a.SameAs(b)) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Hash::Entry& x = a.EntryAt(i);
        const Hash::Entry& y = b.EntryAt(i);
        if (x.hash != y.hash || x.key != y.key) return false;
    }
    return true;
}

// Tells whether the plan reads nothing outside the frame, remembering the answer for each plan.
// The answers hold for all frames with the same keys, so moving to the next record of a table
// keeps them.
bool TContextoEjecucion::PlanLeeSoloMarco(const PlanPtr& plan, const Hash& marco) {
    LecturaMarco& l = LecturaPara(marco);
    for (const auto& [p, lee] : l.planes) {
        if (p == plan) return lee;
    }
    // A few formulas per table; a context that meets many keeps answering, only slower.
    if (l.planes.size() >= 64) l.planes.clear();
    const bool lee = TEvaluadorFormulas::LeeSoloDe(*plan, marco);
    l.planes.emplace_back(plan, lee);
    return lee;
}

TContextoEjecucion::LecturaMarco& TContextoEjecucion::LecturaPara(const Hash& marco) {
    LecturaMarco& l = lecturaMarco_;
    if (!marco.SameAs(l.marco)) {
        if (!MismasClaves(marco, l.marco)) OlvidarLecturaMarco();
        // Remembers the latest frame even when its keys are the same, so that further calls for
        // this record match at once without comparing keys.
        l.marco = marco;
    }
    return l;
}

void TContextoEjecucion::OlvidarLecturaMarco() {
    lecturaMarco_.marco = Hash();
    lecturaMarco_.planes.clear();
    lecturaMarco_.acumuladores.reset();
}

// Null when the full map is already valid, since using it then costs nothing more, or when there
// is no frame. The pointer refers to an element of aVariablesLocales and must not be kept across a
// push or pop.
const Hash* TContextoEjecucion::MarcoSinMapa() const {
    // The top frame's keys win over every other source of the map (frames are merged last,
    // user variables only fill names still missing).
    return variablesValid_ || aVariablesLocales.empty() ? nullptr : &aVariablesLocales.back();
}

const Hash& TContextoEjecucion::GetVariables() {
    if (variablesValid_) return hVariablesCache_;
    // Counts patched maps as well as those built in full.
    ++nVariableMapBuilds;
    Hash map;
    if (!VariablesParcheadas(map)) {
        map = MapaBase();
        if (const Hash* defs = hOpciones.Get(kClaveHAcumVars).HashPtr()) {
            for (const Hash::Entry& d : *defs) {
                if (!d.value.IsHash()) continue;
                const std::string key = "SUM." + d.key.str();
                // An accumulator that has no value yet appears as 0 rather than being absent.
                map.Set(key, hAcumuladores.Get(key, Value(0)));
            }
        }
        for (const Hash& frame : aVariablesLocales) map = TEvaluadorFormulas::HashMergeVariables(map, frame);
        // Has to come before the user variables are added: at this point the map ends with the
        // frames, so its size marks where the top frame ends.
        GuardarDisposicion(map, map.size());
    }
    AnadirVariablesUsuario(map);
    hVariablesCache_ = map;
    variablesValid_ = true;
    return hVariablesCache_;
}

void TContextoEjecucion::AnadirVariablesUsuario(Hash& map) {
    if (!oEvaluador) return;
    const Hash* defs = hOpciones.Get(kClaveHUserVars).HashPtr();
    if (!defs) return;
    // While a condition's extra state is active, synchronising without it would send the ordinary
    // state and remove the extra keys halfway through that condition.
    if (!estadoExtraActivo_) SincronizarEstadoEvaluador();
    for (const Hash::Entry& d : *defs) {
        const Hash* def = d.value.HashPtr();
        // A name already in the map wins over the user variable. The results are added one by one,
        // so if A is defined before B, the formula of B finds the result of A in the map, while
        // that of A runs before B is there.
        if (!def || map.Has(d.key.view())) continue;
        const std::string formula = ValueToText(def->Get(kClaveFormula));
        map.Set(d.key, IsBlankText(formula) ? Value("") : oEvaluador->EvaluarFormula(Value(formula), Value(map)));
    }
}

// Saves what VariablesParcheadas needs to make the next map from this one. Each early return
// leaves the fresh layout with valida unset, which forces a full build next time.
void TContextoEjecucion::GuardarDisposicion(const Hash& map, std::size_t finMarcos) {
    disposicion_ = DisposicionVariables();
    // Data variables in force follow the record, so such maps are always built in full.
    if (const Array* cambios = hOpciones.Get(kClaveADataVarChangesRuntime).ArrayPtr(); cambios && !cambios->empty()) {
        return;
    }
    if (aVariablesLocales.empty()) return;
    // A frame that names an accumulator would hide it: patching could not tell.
    for (const Hash& frame : aVariablesLocales) {
        for (const Hash::Entry& e : frame) {
            if (UpperCase(TrimView(e.key.view())).starts_with("SUM.")) return;
        }
    }
    DisposicionVariables& d = disposicion_;
    // A copy: the map itself goes on to take the user variables and is handed out.
    d.mapa = map.Clone();
    d.conector = VariablesConector();
    d.marcos = aVariablesLocales;
    // Relies on the merge leaving the top frame's entries last in the map. For a map of 40 entries
    // and a top frame of 12, the frame starts at 40 - 12 = 28.
    d.inicioMarco = finMarcos - aVariablesLocales.back().size();
    if (const Hash* defs = hOpciones.Get(kClaveHAcumVars).HashPtr()) {
        for (const Hash::Entry& def : *defs) {
            if (!def.value.IsHash()) continue;
            std::string key = "SUM." + def.key.str();
            // Keeps the position of each accumulator, so that patching can write its value without
            // looking up the key.
            const std::ptrdiff_t pos = map.IndexOf(key);
            if (pos >= 0) d.sumas.emplace_back(std::move(key), static_cast<std::size_t>(pos));
        }
    }
    d.valida = true;
}

// Makes the map for a new top frame by copying the unchanged start of the saved one. Every test
// comes before the first write, so on false the caller's map is still empty for the full build.
bool TContextoEjecucion::VariablesParcheadas(Hash& map) {
    DisposicionVariables& d = disposicion_;
    if (!d.valida || aVariablesLocales.size() != d.marcos.size()) return false;
    const std::size_t n = aVariablesLocales.size();
    // The frames below the top must be the very same hashes, because their values are already
    // merged into the saved part.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!aVariablesLocales[i].SameAs(d.marcos[i])) return false;
    }
    // The top frame may be another record, with the same keys in the same order.
    const Hash& marco = aVariablesLocales.back();
    if (!MismasClaves(marco, d.marcos.back())) return false;
    // The connector must hand out the same hash as before. One that builds its hash anew on each
    // call does not pass this test, and its maps are built in full.
    if (!VariablesConector().SameAs(d.conector)) return false;
    map.reserve(d.mapa.size());
    // With a layout of 40 entries whose frame starts at 28, entries 0 to 27 come from the saved
    // map and the 12 of the new record follow. Appending skips the key lookups, which is possible
    // because the keys and their order were checked above.
    for (std::size_t i = 0; i < d.inicioMarco; ++i) map.Append(d.mapa.EntryAt(i));
    for (const Hash::Entry& e : marco) map.Append(e);
    // The saved map holds the sums as they were when it was built, so they are read again for each
    // record.
    for (const auto& [key, pos] : d.sumas) map.ValueAt(pos) = hAcumuladores.Get(key, Value(0));
    d.marcos.back() = marco;
    return true;
}

// Sends the evaluator only what it lacks: nothing or just the record position when it is already
// synchronised, otherwise the whole state. With `extra` the whole state goes out every time, with
// the extra keys added to it.
void TContextoEjecucion::SincronizarEstadoEvaluador(const Value& extra) {
    if (!oEvaluador) return;
    const bool hasExtra = extra.IsHash();
    if (!hasExtra && lEvaluatorStateSynchronized) {
        if (lEstadoRegistroPendiente_) {
            oEvaluador->SetEstadoRegistro(nIndiceRegistro, nTotalRegistros, hRegistroAnterior, hRegistroSiguiente);
            lEstadoRegistroPendiente_ = false;
        }
        return;
    }
    lEstadoRegistroPendiente_ = false;
    const Value byKey = hOpciones.Get(kClaveHPaginacionPorClaveRuntime);
    const Value known = hOpciones.Get("lTotalPaginasConocido", Value(true));
    // Synchronised for every detail record: distinct keys, appended without lookups.
    Hash state;
    state.reserve(8);
    state.Append("nPaginaActual", Value::Int(nPaginaActual));
    state.Append("nTotalPaginas", Value::Int(nTotalPaginas));
    // A missing option counts as a known total, while a value that is not logical counts as
    // unknown.
    state.Append("lTotalPaginasConocido", known.IsLogical() && known.AsBool());
    state.Append("nIndiceRegistro", Value::Int(nIndiceRegistro));
    state.Append("nTotalRegistros", Value::Int(nTotalRegistros));
    state.Append("hRegistroAnterior", hRegistroAnterior);
    state.Append("hRegistroSiguiente", hRegistroSiguiente);
    state.Append("hPaginacionPorClave", byKey.IsHash() ? byKey.AsHash() : Hash());
    if (hasExtra) {
        // Set instead of Append, since an extra key may replace one of the keys above.
        for (const Hash::Entry& e : *extra.HashPtr()) state.Set(e.key, e.value);
    }
    // A map built under one condition's extra state must not outlive it, nor an
    // ordinary map serve that condition.
    if (hasExtra || estadoExtraActivo_) InvalidarVariables();
    oEvaluador->SetEstadoEjecucion(Value(state));
    // After an extra state the flag stays false, so the next call without `extra` sends the
    // complete ordinary state again and thereby removes the extra keys.
    lEvaluatorStateSynchronized = !hasExtra;
    estadoExtraActivo_ = hasExtra;
}

// ---- formulas and conditions ----

Value TContextoEjecucion::EvaluarFormula(std::string_view formula) {
    // Without an evaluator the formula text itself is the answer. Otherwise the state is
    // synchronised before the map is requested, as building the map may evaluate user variables
    // that depend on it.
    if (!oEvaluador) return Value(formula);
    SincronizarEstadoEvaluador();
    const Value map(GetVariables());
    return oEvaluador->Evaluar(Value(formula), map);
}

std::string TContextoEjecucion::EvaluarTexto(std::string_view formula) {
    if (!oEvaluador) return std::string(formula);
    SincronizarEstadoEvaluador();
    const Value map(GetVariables());
    return oEvaluador->EvaluarTexto(Value(formula), map);
}

// Null without an evaluator. The methods that take a plan accept null and evaluate the formula
// text instead.
PlanPtr TContextoEjecucion::CompilarPlanFormula(std::string_view formula) {
    return oEvaluador ? oEvaluador->CompileFormulaPlan(Value(formula)) : nullptr;
}

// Evaluates a compiled plan, or the text when the plan is null; `formula` must therefore always be
// the text the plan was compiled from.
Value TContextoEjecucion::EvaluarPlanFormula(const PlanPtr& plan, std::string_view formula) {
    if (!oEvaluador) return Value(formula);
    SincronizarEstadoEvaluador();
    oEvaluador->ResetLastError();
    // A formula reading only the top frame's entries (a record's fields) reads them there:
    // the whole map, built once per record otherwise, would give it the same values.
    const Hash* marco = MarcoSinMapa();
    if (marco && plan && PlanLeeSoloMarco(plan, *marco)) {
        return oEvaluador->EvaluateFormulaPlan(plan.get(), Value(*marco));
    }
    const Value map(GetVariables());
    return plan ? oEvaluador->EvaluateFormulaPlan(plan.get(), map) : oEvaluador->Evaluar(Value(formula), map);
}

Hash TContextoEjecucion::EvaluarPlanFormulaConEstado(const PlanPtr& plan, std::string_view formula) {
    ResultadoFormula r = EvaluarPlanFormulaResultado(plan, formula);
    return Hash{{"valor", std::move(r.valor)}, {"lError", std::move(r.lError)}, {"cError", std::move(r.cError)}};
}

// Evaluates and reports the outcome: on an error the value is still handed back, with the flag and
// the error text beside it, and a warning naming the formula is added to aAvisos.
IContextoObjeto::ResultadoFormula TContextoEjecucion::EvaluarPlanFormulaResultado(const PlanPtr& plan,
                                                                                 std::string_view formula) {
    static const Value kSinError = "";
    if (!oEvaluador) return {Value(formula), Value(false), kSinError};
    oEvaluador->ResetLastError();
    Value value = EvaluarPlanFormula(plan, formula);
    if (!oEvaluador->EsResultadoError()) return {std::move(value), Value(false), kSinError};
    const std::string error = oEvaluador->GetLastError();
    AddAviso("Error de formula: " + std::string(formula) + " -> " + error);
    return {std::move(value), Value(true), Value(error)};
}

Hash TContextoEjecucion::EvaluarFormulaConEstado(std::string_view formula) {
    return EvaluarPlanFormulaConEstado(nullptr, formula);
}

// Without an evaluator every condition holds. This variant answers only yes or no;
// EvaluarCondicionConEstado also gives the reason and any error.
bool TContextoEjecucion::CumpleCondicion(std::string_view condicion) {
    if (!oEvaluador) return true;
    SincronizarEstadoEvaluador();
    const Value map(GetVariables());
    return oEvaluador->CumpleCondicion(Value(condicion), map);
}

// Evaluates a condition with optional extra state keys that last for this call only. A condition
// that ends in an error counts as not visible, whatever result it gave.
Hash TContextoEjecucion::EvaluarCondicionConEstado(std::string_view condicion, const Value& extra) {
    if (!oEvaluador) return Hash{{"lVisible", true}, {"cMotivo", ""}, {"lError", false}, {"cError", ""}};
    SincronizarEstadoEvaluador(extra);
    const Value map(GetVariables());
    // Reset after the map is built, so that an error in a user variable's formula is not reported
    // as an error of this condition.
    oEvaluador->ResetLastError();
    TEvaluadorFormulas::Condicion c = oEvaluador->EvaluarCondicionRes(Value(condicion), map);
    const bool error = oEvaluador->EsResultadoError();
    std::string cError;
    if (error) {
        cError = oEvaluador->GetLastError().empty() ? "Condicion no valida" : oEvaluador->GetLastError();
        c.lVisible = false;
        c.cMotivo = "condicion no valida";
    }
    // Back to the ordinary state, whatever extra keys this condition carried.
    SincronizarEstadoEvaluador();
    return Hash{{"lVisible", c.lVisible}, {"cMotivo", c.cMotivo}, {"lError", error}, {"cError", cError}};
}

Value TContextoEjecucion::EvaluarCondicion(std::string_view condicion) {
    return Value(EvaluarCondicionConEstado(condicion));
}

bool TContextoEjecucion::CumpleCondicionConEstado(std::string_view condicion, const Value& extra) {
    return EvaluarCondicionConEstado(condicion, extra).Get(kClaveLVisible).AsBool();
}

// ---- diagnostics and modes ----

void TContextoEjecucion::AddAviso(std::string_view mensaje) { aAvisos.Add(Value(mensaje)); }

void TContextoEjecucion::AddNota(std::string_view mensaje) { aNotas.Add(Value(mensaje)); }

// The record names the object, so that a run's diagnostics can say which one went.
void TContextoEjecucion::DescartarObjeto(const Hash& objeto, std::string_view motivo) {
    // Fields the object lacks are recorded as empty text, so each record has the same five keys.
    aDescartados.Add(Hash{{"id", objeto.Get("id", "")},
                          {"tipo", objeto.Get("tipo", "")},
                          {"nombre", objeto.Get("nombre", "")},
                          {"motivo", std::string(motivo)},
                          {"condicion", objeto.Get("condicion", "")}});
}

// The first critical error is kept and later ones are ignored; a blank message does not count as
// an error. The text is also added to the warnings, once.
TContextoEjecucion& TContextoEjecucion::SetErrorCriticoComposicion(const Value& mensaje) {
    if (!cErrorCriticoComposicion.empty()) return *this;
    const std::string text = Trim(ValueToText(mensaje));
    if (text.empty()) return *this;
    cErrorCriticoComposicion = text;
    AddAviso(text);
    return *this;
}

// A missing mode, or one that is not text, counts as "real".
std::string TContextoEjecucion::GetModoEjecucion() const {
    const Value mode = hOpciones.Get(kClaveModoEjecucion);
    return mode.IsString() ? mode.AsStr().str() : "real";
}

bool TContextoEjecucion::EsModoDisenador() {
    // Asked for every object of every row: read in place.
    const Value& mode = hOpciones.Get(kClaveModoEjecucion);
    return mode.IsString() && mode.AsStringView() == "disenador";
}

// Only a logical true turns progress on; a number or a text does not.
bool TContextoEjecucion::TieneProgreso() const {
    const Value v = hOpciones.Get(kClaveLProgressActive);
    return v.IsLogical() && v.AsBool();
}

// False asks the caller to stop. Only a logical false from the callback does that: no callback,
// nil or any other answer means go on.
bool TContextoEjecucion::InformarRegistroExaminado(const Value& numero) {
    const Value cb = hOpciones.Get(kClaveBProgressRecord);
    if (!cb.IsCallable()) return true;
    const Value answer = cb.Call(std::span<const Value>(&numero, 1));
    return !(answer.IsLogical() && !answer.AsBool());
}

// Follows the same rule as InformarRegistroExaminado, with the number of pages as the callback's
// argument.
bool TContextoEjecucion::InformarPaginaGenerada(const Value& paginas) {
    const Value cb = hOpciones.Get(kClaveBProgressPage);
    if (!cb.IsCallable()) return true;
    const Value answer = cb.Call(std::span<const Value>(&paginas, 1));
    return !(answer.IsLogical() && !answer.AsBool());
}

}  // namespace qv
