#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// An ellipse.
class TEllipse : public TObjectBase {
  public:
    explicit TEllipse(TObject* parent = nullptr) : TObjectBase(parent) { TEllipse::Init(parent); }

    TEllipse& Init(TObject* parent) override;
    TEllipse& Create() override { return *this; }

    // One "elipse" record, or nil when the object is not visible. Its rounding is
    // always 50, whatever nRounded holds.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;
};

}  // namespace qv
