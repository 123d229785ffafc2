#pragma once

#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/data/IContextoObjeto.h"

namespace qv {

// Asks one design object for its renderable records on behalf of the execution engine.
class TMotorComposicion : public TObject {
  public:
    static constexpr const char* kAvisoSinGenerar = "Objeto sin metodo generarRenderizable.";

    Hash hOpciones;  // stored for the caller, not read
    bool lCreated = false;

    explicit TMotorComposicion(const Value& options = Value()) { Init(options); }

    // hOpciones := options when it is a hash, else an empty hash.
    TMotorComposicion& Init(const Value& options = Value());
    TMotorComposicion& Create();
    void End();
    TMotorComposicion& SetOpciones(const Value& options);

    // The object's renderable records: nil, one record or an array of records. Anything
    // that is not a design object renders nothing and leaves a warning in the context.
    Value Componer(TObject* object, IContextoObjeto* context);
};

}  // namespace qv
