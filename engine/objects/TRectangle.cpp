/*
 * Builds the record of a filled shape from an object's members. RenderizableFigura is static and
 * takes the object, so other shapes can use it; it returns nil for a hidden object before
 * evaluating any colour, then resolves the five colours and appends the keys in a fixed order.
 */
#include "engine/objects/TRectangle.h"

#include <string>

namespace qv {

// Unlike barcodes and images, a rectangle keeps the four borders that TObjectBase switches on by
// default.
TRectangle& TRectangle::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Rectángulo";
    cType = "TRectangle";
    return *this;
}

Value TRectangle::GenerarRenderizable(IContextoObjeto& oContexto) {
    return RenderizableFigura(*this, oContexto, "rectangulo", nRounded);
}

Value TRectangle::RenderizableFigura(TObjectBase& o, IContextoObjeto& oContexto,
                                     std::string_view cTipo, const Value& redondeo) {
    if (!o.EsVisibleEnEjecucion(oContexto)) return Value();
    // Evaluated in this order so that warnings come out in it.
    const std::string cFondo =
        o.EvaluarColor(oContexto, o.cBackgroundColorFormula, o.cBackgroundColor);
    // Evaluated whatever cFillStyle holds, so a bad formula in an unused fill colour still warns.
    const std::string cRelleno2 = o.EvaluarColor(oContexto, o.cFillColor2Formula, o.cFillColor2);
    const std::string cRelleno3 = o.EvaluarColor(oContexto, o.cFillColor3Formula, o.cFillColor3);
    const std::string cBorde = o.EvaluarColor(oContexto, o.cBorderColorFormula, o.cBorderColor);
    const std::string cSombra = o.EvaluarColor(oContexto, o.cShadowColorFormula, o.cShadowColor);

    Hash r;
    r.reserve(30);
    r.Append("id", o.cId);
    r.Append("tipo", cTipo);
    r.Append("x", o.nLeft);
    r.Append("y", o.nTop);
    r.Append("ancho", o.nWidth);
    r.Append("alto", o.nHeight);
    r.Append("colorBorde", cBorde);
    r.Append("grosorBorde", o.nBorderWidth);
    r.Append("bordeSuperior", o.lBorderTop);
    r.Append("bordeDerecho", o.lBorderRight);
    r.Append("bordeInferior", o.lBorderBottom);
    r.Append("bordeIzquierdo", o.lBorderLeft);
    r.Append("colorFondo", cFondo);
    r.Append("estiloRelleno", o.cFillStyle);
    r.Append("patronRelleno", o.nPattern);
    r.Append("colorRelleno2", cRelleno2);
    r.Append("colorRelleno3", cRelleno3);
    r.Append("opacidadRelleno", o.nFillOpacity);
    r.Append("factorGradienteRelleno", o.nFillGradientFactor);
    // Passed by the caller: TRectangle gives nRounded, another shape may give its own value.
    r.Append("redondeo", redondeo);
    // Both rotation keys carry the same nRotation.
    r.Append("rotacionOriginal", o.nRotation);
    r.Append("rotacion", o.nRotation);
    r.Append("opacidad", o.nOpacity);
    r.Append("sombraTamano", o.nShadowSize);
    r.Append("sombraTransparencia", o.nShadowTransparency);
    r.Append("sombraColor", cSombra);
    // These three keys all carry nZIndex; "capa" here is not nLayerId.
    r.Append("ordenOriginal", o.nZIndex);
    r.Append("capa", o.nZIndex);
    r.Append("zIndex", o.nZIndex);
    return r;
}

}  // namespace qv
