/*
 * Sets a line's defaults, extends the base object's saved record with orientation and stroke
 * style, and turns a visible line into a renderer record. Init, Save and Load each run the base
 * version first and then apply the line's own part.
 */
#include "engine/objects/TLine.h"

namespace qv {

TLine& TLine::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Línea";
    cType = "TLine";
    nLeft = 20;
    nTop = 20;
    nWidth = 50;
    nHeight = 1;
    cBackgroundColor = "transparent";
    EstablecerBordes(false);
    return *this;
}

Hash TLine::Save() {
    Hash h = TObjectBase::Save();
    h.Set("cOrientation", cOrientation);
    h.Set("cLineStyle", cLineStyle);
    return h;
}

TLine& TLine::Load(const Value& record) {
    TObjectBase::Load(record);
    // A record that is not a hash, or lacks a key, leaves the current orientation or style as it
    // was.
    if (const Hash* h = record.HashPtr()) {
        if (const Value* v = h->Find("cOrientation")) cOrientation = *v;
        if (const Value* v = h->Find("cLineStyle")) cLineStyle = *v;
    }
    return *this;
}

Value TLine::GenerarRenderizable(IContextoObjeto& oContexto) {
    if (!EsVisibleEnEjecucion(oContexto)) return Value();
    // A line is stroked in its border colour, so that colour is always a real one.
    const std::string cColor = EvaluarColor(oContexto, cBorderColorFormula, cBorderColor, true);
    const std::string cSombra = EvaluarColor(oContexto, cShadowColorFormula, cShadowColor);

    Hash r;
    // Matches the number of fields appended below; keep it in step when adding one.
    r.reserve(19);
    r.Append("id", cId);
    r.Append("tipo", "linea");
    r.Append("x", nLeft);
    r.Append("y", nTop);
    r.Append("ancho", nWidth);
    r.Append("alto", nHeight);
    r.Append("color", cColor);
    r.Append("grosor", nBorderWidth);
    r.Append("orientacion", cOrientation);
    r.Append("estilo", cLineStyle);
    r.Append("rotacionOriginal", nRotation);
    r.Append("rotacion", nRotation);
    r.Append("opacidad", nOpacity);
    r.Append("sombraTamano", nShadowSize);
    r.Append("sombraTransparencia", nShadowTransparency);
    r.Append("sombraColor", cSombra);
    // The same stacking value goes out under three keys, as the rotation does under two.
    r.Append("ordenOriginal", nZIndex);
    r.Append("capa", nZIndex);
    r.Append("zIndex", nZIndex);
    return r;
}

}  // namespace qv
