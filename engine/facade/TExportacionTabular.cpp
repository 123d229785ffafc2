/*
 * Works out a template's exportable objects as an array of tables, either directly through
 * Calcular or on a second thread that Empezar starts and Tomar joins. The worker leaves its data,
 * its failure and whether the page total was asked for in plain members without a lock, so they
 * may be read only after the join. The stop flag is atomic because it is written while the worker
 * still runs.
 */
#include "engine/facade/TExportacionTabular.h"

#include <exception>

#include "engine/core/TAccesoFicheros.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// What an exception says, for the run's error.
std::string Motivo(const char* que) { return que && *que ? std::string(que) : std::string("error desconocido"); }

}  // namespace

TExportacionTabular::~TExportacionTabular() {
    // A result nobody took (a cancelled or failed run) is not waited for in full.
    parar_->store(true, std::memory_order_relaxed);
    // Destroying a joinable std::thread ends the process, and the worker writes to members of this
    // object, so the join must come before they go.
    if (hilo_.joinable()) hilo_.join();
}

Array TExportacionTabular::Calcular(TPlantilla& plantilla, Hash opciones,
                                    const std::shared_ptr<TConectorDatosReg>& conector,
                                    const std::shared_ptr<const TAccesoFicheros>& acceso, std::int64_t nTotalPaginas,
                                    bool* lUsaTotal) {
    Array tablas;
    // Totals below 1 count as 1, the same floor Tomar applies: a total of 0 matches data worked
    // out for one page.
    opciones.Set("nTotalPaginasRuntime", Value::Int(std::max<std::int64_t>(1, nTotalPaginas)));
    std::shared_ptr<TEvaluadorFormulas> evaluador = TFabricaEvaluador::Crear(Value(), acceso);
    TContextoEjecucion contexto(conector, evaluador, Value(opciones));
    contexto.Create();
    for (const std::shared_ptr<TObjectBase>& objeto : plantilla.GetObjetos()) {
        if (!objeto || !objeto->TieneDatosExportables()) continue;
        Value datos = objeto->GenerarDatosExportables(contexto);
        if (Hash* h = datos.HashPtr()) h->Set("cEncoding", "UTF-8");
        tablas.Add(datos);
    }
    contexto.End();
    // Read once every object has been evaluated, since any of them may hold the formula that asks
    // for the total.
    if (lUsaTotal) *lUsaTotal = evaluador->lTotalPaginasConsultado;
    evaluador->End();
    conector->End();
    return tablas;
}

bool TExportacionTabular::Empezar(Entrada entrada, std::string& error, const Ensayo& ensayo) {
    entrada_ = std::move(entrada);
    // Each record examined asks whether to go on.
    entrada_.opciones.Set("lProgressActive", true);
    // The callable holds the shared flag and not this object, so a copy of the options that lives
    // longer still reads a valid flag. True means go on.
    entrada_.opciones.Set("bProgressRecord", Callable([parar = parar_](std::span<const Value>) {
                              return Value(!parar->load(std::memory_order_relaxed));
                          }));
    // An exception leaving a thread's function would end the process, so both handlers turn it
    // into state for Tomar to report.
    std::function<void()> trabajo = [this, antes = ensayo.antesDeCalcular] {
        try {
            if (antes) antes();
            // One page until the pages are made: Tomar tells whether that held.
            tablas_ = Calcular(*entrada_.plantilla, entrada_.opciones, entrada_.conector, entrada_.acceso, 1,
                               &lUsaTotal_);
        } catch (const std::exception& e) {
            Fallar(e.what());
        } catch (...) {
            Fallar(nullptr);
        }
    };
    std::string motivo;
    try {
        hilo_ = ensayo.arrancar ? ensayo.arrancar(std::move(trabajo)) : std::thread(std::move(trabajo));
        // A starter given in ensayo may return an empty thread without throwing; that counts as a
        // failed start too.
        if (!hilo_.joinable()) motivo = Motivo(nullptr);
    } catch (const std::exception& e) {
        motivo = Motivo(e.what());
    } catch (...) {
        motivo = Motivo(nullptr);
    }
    if (motivo.empty()) return true;
    entrada_ = Entrada();
    error = "No se ha podido iniciar el calculo de los datos de las tablas: " + motivo;
    return false;
}

void TExportacionTabular::Fallar(const char* que) noexcept {
    // Set before the message is built, so that a failure to allocate the text still leaves the run
    // marked as failed.
    lFallo_ = true;
    try {
        error_ = Motivo(que);
    } catch (...) {
        // Out of memory for the message: the run still fails, saying less.
    }
}

bool TExportacionTabular::Tomar(std::int64_t nTotalPaginas, Array& tablas, std::string& error) {
    if (hilo_.joinable()) hilo_.join();
    // The objects built for the work go with the thread that used them.
    entrada_ = Entrada();
    if (lFallo_) {
        error = "No se han podido calcular los datos de las tablas: " + (error_.empty() ? Motivo(nullptr) : error_);
        return false;
    }
    // The data was made for one page: with a formula that asked for the total, 3 pages answer
    // false and 0 or 1 accept it. `error` is not written here, so the caller must pass it in empty
    // to tell this from a failure.
    if (lUsaTotal_ && std::max<std::int64_t>(1, nTotalPaginas) != 1) return false;
    tablas = tablas_;
    return true;
}

}  // namespace qv
