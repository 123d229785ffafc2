/*
 * Gives an ellipse its default geometry and border, and renders it through the figure code shared
 * with TRectangle, under the record type "elipse".
 */
#include "engine/objects/TEllipse.h"

#include "engine/objects/TRectangle.h"

namespace qv {

TEllipse& TEllipse::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Elipse";
    cType = "TEllipse";
    nLeft = 20;
    nTop = 20;
    nWidth = 50;
    nHeight = 30;
    nBorderWidth = Value::Num(0.1, 1);
    nRounded = 50;
    return *this;
}

Value TEllipse::GenerarRenderizable(IContextoObjeto& oContexto) {
    return TRectangle::RenderizableFigura(*this, oContexto, "elipse", Value(50));
}

}  // namespace qv
