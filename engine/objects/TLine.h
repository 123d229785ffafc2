#pragma once

#include "engine/objects/TObjectBase.h"

namespace qv {

// A straight line. Orientation and stroke style go to the renderer as loaded.
class TLine : public TObjectBase {
  public:
    explicit TLine(TObject* parent = nullptr) : TObjectBase(parent) { TLine::Init(parent); }

    TLine& Init(TObject* parent) override;
    TLine& Create() override { return *this; }

    // The base record followed by "cOrientation" and "cLineStyle".
    Hash Save() override;
    TLine& Load(const Value& record) override;

    // One "linea" record, or nil when the object is not visible.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    Value cOrientation = "horizontal";
    Value cLineStyle = "solid";
};

}  // namespace qv
