/*
 * Provides what the drawable objects share: their saved record, the decision whether they are
 * shown, colours given by formulas and the common decoration of a render record. Save and Load
 * walk one table of keys and members, which keeps the two in step. Visibility stops at the first
 * test that fails and reports the reason to the context. Layer questions go to the document, found
 * by climbing the parents; each object remembers what kind of parent it has and the condition of
 * its layer, so repeated renders need not search again.
 */
#include "engine/objects/TObjectBase.h"

#include <array>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"

namespace qv {
namespace {

using Member = Value TObjectBase::*;

// Record keys and members in persisted order; Save and Load both walk this list.
constexpr std::array<std::pair<std::string_view, Member>, 46> kMembers{{
    {"cId", &TObjectBase::cId},
    {"cName", &TObjectBase::cName},
    {"cType", &TObjectBase::cType},
    {"nLeft", &TObjectBase::nLeft},
    {"nTop", &TObjectBase::nTop},
    {"nWidth", &TObjectBase::nWidth},
    {"nHeight", &TObjectBase::nHeight},
    {"lVisible", &TObjectBase::lVisible},
    {"lLocked", &TObjectBase::lLocked},
    {"lSelected", &TObjectBase::lSelected},
    {"nLayerId", &TObjectBase::nLayerId},
    {"nZIndex", &TObjectBase::nZIndex},
    {"cBorderColor", &TObjectBase::cBorderColor},
    {"cBorderColorFormula", &TObjectBase::cBorderColorFormula},
    {"nBorderWidth", &TObjectBase::nBorderWidth},
    {"lBorderTop", &TObjectBase::lBorderTop},
    {"lBorderRight", &TObjectBase::lBorderRight},
    {"lBorderBottom", &TObjectBase::lBorderBottom},
    {"lBorderLeft", &TObjectBase::lBorderLeft},
    {"cBackgroundColor", &TObjectBase::cBackgroundColor},
    {"cBackgroundColorFormula", &TObjectBase::cBackgroundColorFormula},
    {"cFillStyle", &TObjectBase::cFillStyle},
    {"nPattern", &TObjectBase::nPattern},
    {"cFillColor2", &TObjectBase::cFillColor2},
    {"cFillColor2Formula", &TObjectBase::cFillColor2Formula},
    {"cFillColor3", &TObjectBase::cFillColor3},
    {"cFillColor3Formula", &TObjectBase::cFillColor3Formula},
    {"nFillOpacity", &TObjectBase::nFillOpacity},
    {"nFillGradientFactor", &TObjectBase::nFillGradientFactor},
    {"nRounded", &TObjectBase::nRounded},
    {"nShadowSize", &TObjectBase::nShadowSize},
    {"nShadowTransparency", &TObjectBase::nShadowTransparency},
    {"cShadowColor", &TObjectBase::cShadowColor},
    {"cShadowColorFormula", &TObjectBase::cShadowColorFormula},
    {"nRotation", &TObjectBase::nRotation},
    {"nOpacity", &TObjectBase::nOpacity},
    {"cCondition", &TObjectBase::cCondition},
    {"nPaddingTop", &TObjectBase::nPaddingTop},
    {"nPaddingRight", &TObjectBase::nPaddingRight},
    {"nPaddingBottom", &TObjectBase::nPaddingBottom},
    {"nPaddingLeft", &TObjectBase::nPaddingLeft},
    {"nQv12LinkID", &TObjectBase::nQv12LinkID},
    {"nQv12LinkToID", &TObjectBase::nQv12LinkToID},
    {"nQv12LinkMode", &TObjectBase::nQv12LinkMode},
    {"nQv12GroupId", &TObjectBase::nQv12GroupId},
    {"lQv12WrapBefore", &TObjectBase::lQv12WrapBefore},
}};

// Parent chains are short; the bound only stops a chain that loops back on itself.
constexpr int kMaxParentDepth = 256;

bool IsHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Does not touch the saved members; only the parent link and what was remembered about it start
// afresh.
TObjectBase& TObjectBase::Init(TObject* parent) {
    oParent = parent;
    padreClasificado_ = nullptr;  // a new parent may sit where an ended one was
    return *this;
}

void TObjectBase::End() {
    oParent = nullptr;
    padreClasificado_ = nullptr;
}

Number TObjectBase::NRight() const {
    return NumberAdd(ValorANumero(nLeft), ValorANumero(nWidth));
}

Number TObjectBase::NBottom() const {
    return NumberAdd(ValorANumero(nTop), ValorANumero(nHeight));
}

Hash TObjectBase::Save() {
    Hash h;
    h.reserve(kMembers.size());
    // A member missing from the table is neither saved nor loaded, so a new persisted field needs
    // an entry there.
    for (const auto& [key, member] : kMembers) h.Set(Str(key), this->*member);
    return h;
}

TObjectBase& TObjectBase::Load(const Value& record) {
    const Hash* h = record.HashPtr();
    // A record that is no hash leaves the object as it was.
    if (!h) return *this;
    for (const auto& [key, member] : kMembers) LoadIfExists(*h, key, this->*member);
    return *this;
}

void TObjectBase::LoadIfExists(const Hash& record, std::string_view key, Value& member) {
    // Only a missing key keeps the member's present value, which is how defaults survive older or
    // partial records. A key that is present replaces it, even with nil.
    if (const Value* v = record.Find(key)) member = *v;
}

// The base draws nothing and answers nil, the same answer a subclass gives for an object that is
// not visible.
Value TObjectBase::GenerarRenderizable(IContextoObjeto&) {
    return Value();
}

std::string TObjectBase::EvaluarColor(IContextoObjeto& oContexto, const Value& formula,
                                      const Value& fallback, bool lColorTexto) {
    const std::string cFormula = Trim(ValorAString(formula));
    const std::string cFallback = ValorAString(fallback);
    // Without a formula no evaluation takes place. The fallback of a text colour is normalised to
    // "#rrggbb", while any other colour gets its fallback exactly as stored.
    if (cFormula.empty()) return lColorTexto ? NormalizarColorTexto(Value(cFallback)) : cFallback;

    // Trimmed and lower-cased before the test, so " #FF0000 " is accepted and returned as
    // "#ff0000".
    const std::string cColor =
        LowerCase(TrimView(ValorAString(oContexto.EvaluarFormula(cFormula))));
    // "transparent" is a valid result for fills and borders but not for text, where it leads to
    // the warning and the fallback.
    if (EsTextoColorHex(cColor) || (!lColorTexto && cColor == "transparent")) return cColor;
    oContexto.AddAviso("Color no valido en " + ValorAString(cId) + ": " + cFormula);
    return lColorTexto ? NormalizarColorTexto(Value(cFallback)) : cFallback;
}

bool TObjectBase::EsVisibleEnEjecucion(IContextoObjeto& oContexto) {
    if (!ValorALogico(lVisible)) return Descartar(oContexto, "visible=false");

    // In design mode no condition is evaluated: only the layer's design visibility and the active
    // layer count.
    if (oContexto.EsModoDisenador()) {
        if (!EsVisiblePorCapaEnDisenador())
            return Descartar(oContexto, "capa no visible en diseno");
        if (!oContexto.CapaActiva(*this)) return Descartar(oContexto, "capa no activa");
        return true;
    }

    const std::string cCondicionCapa = CondicionCapaEn(oContexto);
    // The layer is asked before the object, so an object on a hidden layer never has its own
    // condition evaluated. An empty text means the layer sets no condition.
    if (!cCondicionCapa.empty()) {
        const Value resultado = oContexto.EvaluarCondicion(cCondicionCapa);
        if (!HashVisible(resultado)) {
            std::string cMotivo = ValorAString(HGet(resultado, "cMotivo", Value()));
            if (cMotivo.empty()) cMotivo = "condicion de capa falsa";
            // The exact text matters: a condition that is merely false hides the object quietly,
            // while one reported as not valid also leaves a warning naming the object and the
            // formula.
            if (cMotivo == "condicion no valida") {
                oContexto.AddAviso("Condicion de capa no valida en " + ValorAString(cId) + ": " +
                                   cCondicionCapa);
            }
            return Descartar(oContexto, "capa: " + cMotivo);
        }
    }

    const std::string cCondicionObjeto = ValorAString(cCondition);
    // A condition made only of blanks counts as none, so the object is shown.
    if (!IsBlankText(cCondicionObjeto)) {
        const Value resultado = oContexto.EvaluarCondicion(cCondicionObjeto);
        if (!HashVisible(resultado)) {
            std::string cMotivo = ValorAString(HGet(resultado, "cMotivo", Value()));
            if (cMotivo.empty()) cMotivo = "condicion falsa";
            if (cMotivo == "condicion no valida") {
                oContexto.AddAviso("Condicion no valida en " + ValorAString(cId) + ": " +
                                   cCondicionObjeto);
            }
            return Descartar(oContexto, cMotivo);
        }
    }

    // Tested last at run time, so when a condition also fails, the recorded reason is the
    // condition and not the layer.
    if (!oContexto.CapaActiva(*this)) return Descartar(oContexto, "capa no activa");
    return true;
}

// Returns false in every case, so that a visibility test can report the reason and answer in one
// statement.
bool TObjectBase::Descartar(IContextoObjeto& oContexto, std::string_view cMotivo) const {
    oContexto.DescartarObjeto(Hash{{"id", ValorAString(cId)},
                                   {"tipo", ValorAString(cType)},
                                   {"nombre", ValorAString(cName)},
                                   {"condicion", ValorAString(cCondition)}},
                              cMotivo);
    return false;
}

bool TObjectBase::HashVisible(const Value& result) {
    const Hash* h = result.HashPtr();
    // Anything but a hash with a true "lVisible" counts as hidden, so an evaluation without a
    // usable result does not show the object.
    if (!h) return false;
    const Value* v = h->Find("lVisible");
    return v && ValorALogico(*v);
}

const IDocumentoObjeto* TObjectBase::Documento() const {
    const TObjectBase* objeto = this;
    // For an object inside a group inside a document, the first pass moves up to the group and the
    // second finds the document. A parent that is neither a document nor an object of this class
    // ends the climb with null.
    for (int depth = 0; objeto && objeto->oParent && depth < kMaxParentDepth; ++depth) {
        objeto->ClasificarPadre();
        if (objeto->padreDocumento_) return objeto->padreDocumento_;
        objeto = objeto->padreObjeto_;
    }
    return nullptr;
}

void TObjectBase::ClasificarPadre() const {
    // The casts run only when the parent pointer differs from the one last examined. The
    // comparison is by address alone, so an object placed at a reused address looks unchanged
    // unless Init or End cleared the memory.
    if (padreClasificado_ == oParent) return;
    padreClasificado_ = oParent;
    padreDocumento_ = dynamic_cast<const IDocumentoObjeto*>(oParent);
    // A parent that is a document is not also kept as an object, since the climb stops there.
    padreObjeto_ = padreDocumento_ ? nullptr : dynamic_cast<const TObjectBase*>(oParent);
}

const std::string& TObjectBase::CondicionCapaEn(const IContextoObjeto& oContexto) {
    const std::uint64_t generacion = oContexto.Generacion();
    const std::int64_t capa = ValorAEntero(nLayerId);
    // The stored text holds for one generation and one layer: with generation 5 and layer 2 the
    // second call reuses it, while a move to layer 3 looks it up again. Generation 0 turns reuse
    // off. The returned reference is to this stored text, so the next refill changes it.
    if (generacion == 0 || generacion != nGeneracionCapa_ || capa != nCapaRecordada_) {
        cCondicionCapaRecordada_ = CondicionCapa();
        nGeneracionCapa_ = generacion;
        nCapaRecordada_ = capa;
    }
    return cCondicionCapaRecordada_;
}

std::string TObjectBase::CondicionCapa() const {
    const IDocumentoObjeto* documento = Documento();
    // An object outside a document has no layer condition and so is not hidden by one.
    return documento ? documento->GetLayerCondition(Value::Int(ValorAEntero(nLayerId))) : "";
}

bool TObjectBase::EsVisiblePorCapaEnDisenador() const {
    const IDocumentoObjeto* documento = Documento();
    // Without a document there are no layers to consult, so the object counts as visible.
    return !documento || documento->IsLayerVisibleInDesign(Value::Int(ValorAEntero(nLayerId)));
}

void TObjectBase::EstablecerBordes(bool lBorde) {
    lBorderTop = lBorde;
    lBorderRight = lBorde;
    lBorderBottom = lBorde;
    lBorderLeft = lBorde;
}

// The three colours arrive already worked out by the caller; the rest goes out as held in the
// members, without conversion. With lRotacionOriginal the same angle is written under both
// rotation keys.
void TObjectBase::AppendDecoracion(Hash& r, Value fondo, Value borde, Value sombra, bool lRotacionOriginal) const {
    r.Append("colorFondo", std::move(fondo));
    r.Append("colorBorde", std::move(borde));
    r.Append("grosorBorde", nBorderWidth);
    r.Append("bordeSuperior", lBorderTop);
    r.Append("bordeDerecho", lBorderRight);
    r.Append("bordeInferior", lBorderBottom);
    r.Append("bordeIzquierdo", lBorderLeft);
    r.Append("redondeo", nRounded);
    if (lRotacionOriginal) r.Append("rotacionOriginal", nRotation);
    r.Append("rotacion", nRotation);
    r.Append("opacidad", nOpacity);
    r.Append("sombraTamano", nShadowSize);
    r.Append("sombraTransparencia", nShadowTransparency);
    r.Append("sombraColor", std::move(sombra));
}

Hash TObjectBase::PaddingRenderizable() const {
    const Value cero = Value::Num(0.0, 1);
    auto lado = [&cero](const Value& v) {
        const Number n = ValorANumero(v);
        // Negative paddings become zero: -3 gives zero, 5 stays 5.
        return n.IsNegative() ? cero : Value(n);
    };
    return Hash{{"paddingSuperior", lado(nPaddingTop)},
                {"paddingDerecho", lado(nPaddingRight)},
                {"paddingInferior", lado(nPaddingBottom)},
                {"paddingIzquierdo", lado(nPaddingLeft)}};
}

bool TObjectBase::EsTextoColorHex(std::string_view text) noexcept {
    // Only the six-digit form counts: "#fff" and "#ff0000ff" are both refused by the length.
    // Blanks are not trimmed here, so callers do it.
    if (text.size() != 7 || text[0] != '#') return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!IsHexDigit(text[i])) return false;
    }
    return true;
}

bool TObjectBase::EsColorHexValido(const Value& value) {
    return EsTextoColorHex(TrimView(ValorAString(value)));
}

std::string TObjectBase::NormalizarColorTexto(const Value& value) {
    const std::string texto = Trim(ValorAString(value));
    // " #FFAA00 " becomes "#ffaa00", while "red" or an empty text becomes black.
    return EsTextoColorHex(texto) ? LowerCase(texto) : "#000000";
}

std::string TObjectBase::ValorAString(const Value& value) {
    return ValueToText(value);
}

bool TObjectBase::ValorALogico(const Value& value) {
    return ValueToBool(value);
}

Number TObjectBase::ValorANumero(const Value& value) {
    return ValueToNumber(value, LogicalNumber::Zero);
}

std::int64_t TObjectBase::ValorAEntero(const Value& value) {
    return ValueToInt(value, LogicalNumber::Zero);
}

// The base has no warnings of its own and leaves the list as it is.
void TObjectBase::AvisosCarga(std::vector<std::string>&) const {}

std::string TObjectBase::NombreEnAviso() const {
    // With id 7 and type TLine this reads "Objeto '7' (TLine)".
    return "Objeto '" + ValorAString(cId) + "' (" + ValorAString(cType) + ")";
}

}  // namespace qv
