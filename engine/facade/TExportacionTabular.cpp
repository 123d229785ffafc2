#include "engine/facade/TExportacionTabular.h"

#include "engine/core/TAccesoFicheros.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// Deeper values are left to the one-thread path rather than copied by a deep recursion.
constexpr int kNivelMaximoCopia = 64;

}  // namespace

TExportacionTabular::~TExportacionTabular() {
    // A result nobody took (a cancelled or failed run) is not waited for in full.
    parar_->store(true, std::memory_order_relaxed);
    if (hilo_.joinable()) hilo_.join();
}

Array TExportacionTabular::Calcular(TPlantilla& plantilla, Hash opciones,
                                    const std::shared_ptr<TConectorDatosReg>& conector,
                                    const std::shared_ptr<const TAccesoFicheros>& acceso, std::int64_t nTotalPaginas,
                                    bool* lUsaTotal) {
    Array tablas;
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
    if (lUsaTotal) *lUsaTotal = evaluador->lTotalPaginasConsultado;
    evaluador->End();
    conector->End();
    return tablas;
}

void TExportacionTabular::Empezar(Entrada entrada) {
    entrada_ = std::move(entrada);
    // Each record examined asks whether to go on.
    entrada_.opciones.Set("lProgressActive", true);
    entrada_.opciones.Set("bProgressRecord", Callable([parar = parar_](std::span<const Value>) {
                              return Value(!parar->load(std::memory_order_relaxed));
                          }));
    hilo_ = std::thread([this] {
        try {
            // One page until the pages are made: Tomar tells whether that held.
            tablas_ = Calcular(*entrada_.plantilla, entrada_.opciones, entrada_.conector, entrada_.acceso, 1,
                               &lUsaTotal_);
        } catch (...) {
            error_ = std::current_exception();
        }
    });
}

bool TExportacionTabular::Tomar(std::int64_t nTotalPaginas, Array& tablas) {
    if (hilo_.joinable()) hilo_.join();
    // The objects built for the work go with the thread that used them.
    entrada_ = Entrada();
    if (error_ || (lUsaTotal_ && std::max<std::int64_t>(1, nTotalPaginas) != 1)) return false;
    tablas = tablas_;
    return true;
}

bool TExportacionTabular::CopiaProfunda(const Value& v, Value& copia, int nivel) {
    if (nivel > kNivelMaximoCopia) return false;
    if (const Array* a = v.ArrayPtr()) {
        Array out;
        out.reserve(a->size());
        for (const Value& e : *a) {
            Value c;
            if (!CopiaProfunda(e, c, nivel + 1)) return false;
            out.Add(std::move(c));
        }
        copia = Value(out);
        return true;
    }
    if (const Hash* h = v.HashPtr()) {
        Hash out;
        out.reserve(h->size());
        for (const Hash::Entry& e : *h) {
            Value c;
            if (!CopiaProfunda(e.value, c, nivel + 1)) return false;
            out.Append(e.key, std::move(c));
        }
        copia = Value(out);
        return true;
    }
    // Strings never change once made; the rest are copied by value.
    copia = v;
    return true;
}

}  // namespace qv
