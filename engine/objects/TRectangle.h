#pragma once

#include <string_view>

#include "engine/objects/TObjectBase.h"

namespace qv {

// A rectangle; also draws the frame of a table.
class TRectangle : public TObjectBase {
  public:
    explicit TRectangle(TObject* parent = nullptr) : TObjectBase(parent) {
        TRectangle::Init(parent);
    }

    TRectangle& Init(TObject* parent) override;
    TRectangle& Create() override { return *this; }

    // One "rectangulo" record, or nil when the object is not visible.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    // The record of a filled shape (rectangles and ellipses share it): `cTipo` names
    // the primitive and `redondeo` its corner rounding. Nil when not visible.
    static Value RenderizableFigura(TObjectBase& oFigura, IContextoObjeto& oContexto,
                                    std::string_view cTipo, const Value& redondeo);
};

}  // namespace qv
