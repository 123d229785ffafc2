#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/Value.h"
#include "engine/data/IContextoObjeto.h"

namespace qv {

// What a table asks of the execution context besides what every object asks: the run
// options and data, the current detail record and its neighbours, accumulators,
// consumed records, continuations across pages, progress and the critical error.
// TContextoEjecucion implements it; a context without it gives a table no records.
class IContextoTabla : public IContextoObjeto {
  public:
    virtual const Hash& GetOpciones() const = 0;
    virtual Hash GetData() const = 0;

    virtual IContextoTabla& PushRegistroDetalle(const Value& registro, const Value& indice, const Value& total,
                                                const Value& anterior, const Value& siguiente) = 0;
    virtual IContextoTabla& PopRegistroDetalle() = 0;
    // The current record's position and neighbours. Popping always leaves no current
    // record; an object that pushes records inside another's (a chart on a label) gives
    // the caller's state back with these.
    struct EstadoRegistro {
        std::int64_t indice = -1;
        std::int64_t total = 0;
        Hash anterior, siguiente;
    };
    virtual EstadoRegistro GetEstadoRegistro() const { return {}; }
    virtual IContextoTabla& SetEstadoRegistro(const EstadoRegistro&) { return *this; }
    virtual IContextoTabla& PushVariablesLocales(const Value& frame) = 0;
    virtual IContextoTabla& PopVariablesLocales() = 0;

    virtual IContextoTabla& AcumularDetalle() = 0;
    virtual IContextoTabla& ResetAcumuladores() = 0;
    virtual IContextoTabla& ResetAcumuladoresSeleccionados(const Value& nombres) = 0;

    virtual bool TieneProgreso() const = 0;
    // False asks to cancel.
    virtual bool InformarRegistroExaminado(const Value& numero) = 0;
    virtual IContextoTabla& MarcarRegistroDetalleConsumido(const Value& indiceGlobal) = 0;

    virtual Hash GetContinuacionTabla(std::string_view idTabla) const = 0;
    virtual IContextoTabla& SetContinuacionTabla(std::string_view idTabla, const Value& registro,
                                                 const Value& linea) = 0;
    virtual IContextoTabla& ClearContinuacionTabla(std::string_view idTabla) = 0;

    // {"lVisible", "cMotivo", "lError", "cError"}; extra is merged over the state for
    // this condition only.
    virtual Hash EvaluarCondicionConEstado(std::string_view condicion, const Value& extra = Value()) = 0;
    virtual IContextoTabla& SetErrorCriticoComposicion(const Value& mensaje) = 0;
};

}  // namespace qv
