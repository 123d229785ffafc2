/*
 * Gets one design object's records by casting it to TObjectBase and passing it the context; the
 * options and the created flag are only stored, and Componer consults neither.
 */
#include "engine/execution/TMotorComposicion.h"

#include "engine/objects/TObjectBase.h"

namespace qv {

TMotorComposicion& TMotorComposicion::Init(const Value& options) {
    const Hash* h = options.HashPtr();
    hOpciones = h ? *h : Hash();
    lCreated = false;
    return *this;
}

TMotorComposicion& TMotorComposicion::Create() {
    lCreated = true;
    return *this;
}

void TMotorComposicion::End() {
    hOpciones = Hash();
    lCreated = false;
}

TMotorComposicion& TMotorComposicion::SetOpciones(const Value& options) {
    const Hash* h = options.HashPtr();
    hOpciones = h ? *h : Hash();
    return *this;
}

// A design object needs a context to render; without one it renders nothing.
Value TMotorComposicion::Componer(TObject* object, IContextoObjeto* context) {
    if (auto* design = dynamic_cast<TObjectBase*>(object); design && context)
        return design->GenerarRenderizable(*context);
    // A null object ends here too, as the cast yields null; without a context the result is nil
    // and no warning.
    if (context) context->AddAviso(kAvisoSinGenerar);
    return Value();
}

}  // namespace qv
