/*
 * Renders a rich text object as a record holding its content in three forms: the markup, its plain
 * text and its RTF. GenerarRenderizable gets the text from EvaluarContenido, fills in "{{"
 * placeholders when the text belongs to the template, derives the forms in CalcularFormas and
 * builds the record. Inside a table the record comes from a prototype with only the row's values
 * replaced; elsewhere it is built whole. Plans, fixed forms, the table test and the prototype are
 * kept between calls, and LimpiarCaches must run when the object's definition changes.
 */
#include "engine/objects/TRichText.h"

#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/formula/FormulaSyntax.h"
#include "engine/objects/QvRichText.h"

namespace qv {
namespace {

// Placeholder plans kept per object: the expressions come from the template's own
// markup, so this only guards against a template with very many of them.
constexpr std::size_t kMaxPlanesMarcadores = 256;

// Whether a plan can only give text written in the template: constants, sums of them, and
// conditionals choosing between them (the condition may read data, the text it picks
// cannot).
bool EsMarcadoPropio(const PlanNode& n) {
    switch (n.tipo) {
        case PlanNode::Tipo::Value:
            return true;
        case PlanNode::Tipo::Sum:
            // One part that may carry data spoils the whole sum: a constant joined to a field is
            // data. An absent child also refuses.
            for (const PlanPtr& c : n.children) {
                if (!c || !EsMarcadoPropio(*c)) return false;
            }
            return true;
        case PlanNode::Tipo::If:
            // Child 0 is the condition and is deliberately not examined; only the two branches can
            // end up in the text.
            return n.children.size() == 3 && n.children[1] && n.children[2] &&
                   EsMarcadoPropio(*n.children[1]) && EsMarcadoPropio(*n.children[2]);
        // Node kinds not listed count as data, so a new kind gets no placeholder reading until it
        // is added here.
        default:
            return false;
    }
}

// Anything other than "visible", in whatever letter case, becomes "hidden"; "VISIBLE" gives
// "visible".
std::string Overflow(const Value& value) {
    return LowerCase(TObjectBase::ValorAString(value)) == "visible" ? "visible" : "hidden";
}

}  // namespace

TRichText& TRichText::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Texto enriquecido";
    cType = "richText";
    cContent = "\"<p>Texto enriquecido</p>\"";
    cVerticalAlign = "top";
    cOverflow = "hidden";
    LimpiarCaches();
    return *this;
}

void TRichText::End() {
    cContent = "";
    LimpiarCaches();
    TObjectBase::End();
}

// Everything derived from the members or the parent goes at once. The row prototype holds
// decoration, padding, vertical alignment and overflow as they were when it was built, so a change
// to those members needs this call before the next row shows it.
void TRichText::LimpiarCaches() {
    uContentPlan_.reset();
    cContentPlanSource_.clear();
    lContentPlanCompilado_ = false;
    lContentPropio_ = false;
    cTextoFijo_.clear();
    cFormatoFijo_.clear();
    hPlanesMarcadores_.clear();
    oFormasFijas_.reset();
    lEnTabla_.reset();
    hPrototipoFila_.reset();
}

TRichText& TRichText::Load(const Value& record) {
    TObjectBase::Load(record);
    // The base load may have copied another type name from the record.
    cType = "richText";
    if (const Hash* h = record.HashPtr()) {
        // The migration receives the whole record, not just "cContent". Unlike the base members, a
        // missing alignment or overflow returns to its default instead of keeping the current
        // value.
        cContent = QvRichTextMigrateContent(record);
        const Value* vertical = h->Find("cVerticalAlign");
        cVerticalAlign = QvRichTextVerticalAlign(vertical ? *vertical : Value("top"));
        const Value* overflow = h->Find("cOverflow");
        cOverflow = overflow ? Overflow(*overflow) : "hidden";
    }
    LimpiarCaches();
    return *this;
}

Hash TRichText::Save() {
    Hash h = TObjectBase::Save();
    // Written over the base's value, so the saved type does not depend on what cType holds.
    // Alignment and overflow are normalised again below because the members are public and may
    // have been assigned directly.
    h.Set("cType", "richText");
    h.Append("cContent", cContent);
    h.Append("cVerticalAlign", QvRichTextVerticalAlign(cVerticalAlign));
    h.Append("cOverflow", Overflow(cOverflow));
    return h;
}

// ---- rendering ----

TRichText::Contenido TRichText::EvaluarContenido(IContextoObjeto& oContexto) {
    const std::string cFormula = ValorAString(cContent);
    // The flag is needed besides the text: after LimpiarCaches the remembered source is empty, and
    // an empty formula would otherwise look already compiled.
    if (!lContentPlanCompilado_ || cFormula != cContentPlanSource_) {
        uContentPlan_ = oContexto.CompilarPlanFormula(cFormula);
        cContentPlanSource_ = cFormula;
        lContentPlanCompilado_ = true;
        // Only text written in the template is its own markup: anything else a formula
        // gives may hold data, and data is never read for placeholders.
        lContentPropio_ =
            uContentPlan_
                ? EsMarcadoPropio(*uContentPlan_)
                : formula::EsLiteralTextoCompleto(formula::QuitarParentesisExternos(cFormula));
        // Both were derived from the previous formula. An empty cFormatoFijo_ is what marks the
        // content as not constant, so cTextoFijo_ needs no clearing.
        oFormasFijas_.reset();
        cFormatoFijo_.clear();
        // A plan that is a single constant is normalised and its format detected here, once; later
        // calls return it without evaluating anything.
        if (uContentPlan_ && uContentPlan_->tipo == PlanNode::Tipo::Value) {
            cTextoFijo_ = QvRichTextNormalizeInput(Value(ValorAString(uContentPlan_->valor)));
            cFormatoFijo_ = QvRichTextDetectFormat(cTextoFijo_);
        }
    }
    Contenido c;
    c.lPlantilla = lContentPropio_;
    if (!cFormatoFijo_.empty()) {
        c.cTexto = cTextoFijo_;
        c.cFormato = cFormatoFijo_;
        return c;
    }
    const IContextoObjeto::ResultadoFormula r =
        oContexto.EvaluarPlanFormulaResultado(uContentPlan_, cFormula);
    // The format stays empty here, and the caller detects it when it needs it.
    c.cTexto = QvRichTextNormalizeInput(Value(ValorAString(r.valor)));
    return c;
}

std::string TRichText::EvaluarMarcador(IContextoObjeto& oContexto, std::string_view cExpresion) {
    auto it = hPlanesMarcadores_.find(cExpresion);
    if (it == hPlanesMarcadores_.end()) {
        // At the limit the whole map is emptied rather than one entry chosen: the 257th different
        // expression starts it again with itself alone. Dropped plans are compiled anew when next
        // asked for.
        if (hPlanesMarcadores_.size() >= kMaxPlanesMarcadores) hPlanesMarcadores_.clear();
        it = hPlanesMarcadores_
                 .emplace(std::string(cExpresion), oContexto.CompilarPlanFormula(cExpresion))
                 .first;
    }
    return ValorAString(oContexto.EvaluarPlanFormulaResultado(it->second, cExpresion).valor);
}

TRichText::Formas TRichText::CalcularFormas(std::string cContenido) {
    Formas f;
    f.cFormato = QvRichTextDetectFormat(cContenido);
    f.cPlano = QvRichTextPlainText(cContenido, f.cFormato);
    f.cRtf = QvRichTextToRtf(cContenido, f.cFormato);
    // Moved last, because the three conversions above still read the text.
    f.cContenido = std::move(cContenido);
    return f;
}

Value TRichText::GenerarRenderizable(IContextoObjeto& oContexto) {
    if (!EsVisibleEnEjecucion(oContexto)) return Value();
    Contenido c = EvaluarContenido(oContexto);

    // A content without placeholders renders the same every time: worked out once.
    // RTF writes a typed "{{" as "\{\{": the placeholders it may hold.
    const bool lMarcadores = c.lPlantilla && (c.cTexto.find("{{") != std::string::npos ||
                                              c.cTexto.find("\\{\\{") != std::string::npos);
    Formas calculadas;
    const Formas* formas = nullptr;
    if (lMarcadores) {
        // The format is taken from the template's text before any value is inserted, so the data
        // cannot change how the markup is read for placeholders. CalcularFormas detects it again
        // on the finished text.
        if (c.cFormato.empty()) c.cFormato = QvRichTextDetectFormat(c.cTexto);
        std::string cInterpolado = QvRichTextInterpolate(
            c.cTexto, c.cFormato,
            [this, &oContexto](std::string_view e) { return EvaluarMarcador(oContexto, e); });
        calculadas = CalcularFormas(std::move(cInterpolado));
        formas = &calculadas;
    } else if (c.lPlantilla) {
        // Compared by text because a conditional may choose another constant on the next call.
        // Results A, A, B cost two calculations; A, B, A cost three, as only the last is kept.
        if (!oFormasFijas_ || oFormasFijas_->cContenido != c.cTexto) {
            oFormasFijas_ = CalcularFormas(std::move(c.cTexto));
        }
        formas = &*oFormasFijas_;
    } else {
        // Text that may hold data is worked out on each call and leaves the fixed forms alone.
        calculadas = CalcularFormas(std::move(c.cTexto));
        formas = &calculadas;
    }

    return EnTabla() ? RegistroFila(oContexto, *formas) : ConstruirRegistro(&oContexto, *formas);
}

bool TRichText::EnTabla() const {
    // Remembered because rows ask it again and again and the cast is not free. It keeps its answer
    // until LimpiarCaches, so a new parent needs that call. Without a parent the answer is false.
    if (!lEnTabla_) {
        const auto* padre = dynamic_cast<const TObjectBase*>(oParent);
        lEnTabla_ = padre && padre->cType.IsString() && padre->cType.AsStringView() == "TTable";
    }
    return *lEnTabla_;
}

// With no context the colours are the plain members and no formula runs, which is how RegistroFila
// obtains its prototype.
Hash TRichText::ConstruirRegistro(IContextoObjeto* oContexto, const Formas& formas) {
    auto color = [&](const Value& formula, const Value& fallback) {
        return oContexto ? EvaluarColor(*oContexto, formula, fallback) : ValorAString(fallback);
    };
    Hash r;
    r.reserve(37);
    r.Append("id", cId);
    r.Append("tipo", "texto_enriquecido");
    r.Append("x", nLeft);
    r.Append("y", nTop);
    r.Append("ancho", nWidth);
    r.Append("alto", nHeight);
    r.Append("contentFormat", formas.cFormato);
    r.Append("content", formas.cContenido);
    r.Append("plainContent", formas.cPlano);
    r.Append("hasVisibleContent", !IsBlankText(formas.cPlano));
    r.Append("rtfContent", formas.cRtf);
    r.Append("alineacionVertical", QvRichTextVerticalAlign(cVerticalAlign));
    r.Append("overflow", cOverflow);
    AppendDecoracion(r, color(cBackgroundColorFormula, cBackgroundColor), color(cBorderColorFormula, cBorderColor),
                     color(cShadowColorFormula, cShadowColor));
    for (const Hash::Entry& e : PaddingRenderizable()) r.Append(e);
    r.Append("ordenOriginal", nZIndex);
    r.Append("capa", nZIndex);
    r.Append("zIndex", nZIndex);
    return r;
}

// Gives a record with the same keys in the same order as ConstruirRegistro, but sets only what can
// differ between rows, by position instead of by key. Any other key keeps the prototype's value,
// so a member that starts to vary by row must be added to the names and set below.
Hash TRichText::RegistroFila(IContextoObjeto& oContexto, const Formas& formas) {
    // The order must follow the position constants used below, since name i fills slot i. The last
    // three must also match the order of the colours array, which is reached as kFondo + i.
    static constexpr std::array<std::string_view, kClavesFila> kNombres{"id",
                                                                        "x",
                                                                        "y",
                                                                        "ancho",
                                                                        "alto",
                                                                        "contentFormat",
                                                                        "content",
                                                                        "plainContent",
                                                                        "hasVisibleContent",
                                                                        "rtfContent",
                                                                        "ordenOriginal",
                                                                        "capa",
                                                                        "zIndex",
                                                                        "colorFondo",
                                                                        "colorBorde",
                                                                        "sombraColor"};
    // A reference, so the positions filled in just below are the ones read afterwards.
    const auto& pos = aPosicionesFila_;
    if (!hPrototipoFila_) {
        hPrototipoFila_ = ConstruirRegistro(nullptr, Formas{});
        for (std::size_t i = 0; i < kClavesFila; ++i) {
            // The names are all keys that ConstruirRegistro appends; IndexOf has to find each one,
            // as its result is used unchecked. Renaming a key there means renaming it here.
            aPosicionesFila_[i] = static_cast<std::size_t>(hPrototipoFila_->IndexOf(kNombres[i]));
        }
    }
    const std::array<std::pair<const Value*, const Value*>, 3> colores{{
        {&cBackgroundColorFormula, &cBackgroundColor},
        {&cBorderColorFormula, &cBorderColor},
        {&cShadowColorFormula, &cShadowColor},
    }};
    std::size_t nColores = 0;
    // Uses the same blank test as the loop that sets the colours, so the room asked for matches.
    // The thirteen fixed values plus two colour formulas make 15.
    for (const auto& c : colores) nColores += IsBlankText(ValorAString(*c.first)) ? 0 : 1;
    // Room for exactly the values a row sets.
    Hash r = hPrototipoFila_->Derivado(kOrden + 3 + nColores);
    r.SetAt(pos[kId], cId);
    r.SetAt(pos[kX], nLeft);
    r.SetAt(pos[kY], nTop);
    r.SetAt(pos[kAncho], nWidth);
    r.SetAt(pos[kAlto], nHeight);
    r.SetAt(pos[kFormato], formas.cFormato);
    r.SetAt(pos[kContenido], formas.cContenido);
    r.SetAt(pos[kPlano], formas.cPlano);
    r.SetAt(pos[kVisible], !IsBlankText(formas.cPlano));
    r.SetAt(pos[kRtf], formas.cRtf);
    r.SetAt(pos[kOrden], nZIndex);
    r.SetAt(pos[kCapa], nZIndex);
    r.SetAt(pos[kZIndex], nZIndex);
    for (std::size_t i = 0; i < colores.size(); ++i) {
        // Without a formula the prototype already holds the plain colour.
        if (IsBlankText(ValorAString(*colores[i].first))) continue;
        r.SetAt(pos[kFondo + i], EvaluarColor(oContexto, *colores[i].first, *colores[i].second));
    }
    return r;
}

}  // namespace qv
