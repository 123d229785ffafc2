#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/data/IContextoObjeto.h"
#include "engine/objects/IDocumentoObjeto.h"

namespace qv {

// Common base of every design object: identity, box, layer, decoration, condition,
// padding and the link data of converted labels, kept exactly as loaded (a member may
// hold text where a number is expected; consumers convert with the Valor* helpers).
class TObjectBase : public TObject {
  public:
    explicit TObjectBase(TObject* parent = nullptr) { TObjectBase::Init(parent); }
    TObjectBase(const TObjectBase&) = delete;
    TObjectBase& operator=(const TObjectBase&) = delete;
    ~TObjectBase() override = default;

    virtual TObjectBase& Init(TObject* parent);
    virtual TObjectBase& Create() { return *this; }
    // The parent ends its children; an object only forgets its parent.
    virtual void End();

    Number NRight() const;
    Number NBottom() const;

    // The persisted members in their fixed order, values as held.
    virtual Hash Save();
    // Copies every member key the record holds; anything but a hash is ignored.
    virtual TObjectBase& Load(const Value& record);
    Hash ToJSON() { return Save(); }
    TObjectBase& FromJSON(const Value& record) { return Load(record); }

    // The object's renderable records; the base has none.
    virtual Value GenerarRenderizable(IContextoObjeto& oContexto);

    // What a loaded object cannot honour (an unusable size), one text per problem
    // naming the object; the template reports them.
    virtual void AvisosCarga(std::vector<std::string>& avisos) const;
    // "Objeto 'id' (tipo)": how a warning names the object.
    std::string NombreEnAviso() const;

    // Objects whose data a host can export as a table (tables) answer true and build
    // that data; the run attaches it to the document.
    virtual bool TieneDatosExportables() const { return false; }
    // Consumes detail records while rendering (tables): only then can running a page
    // again as the last page change which records it holds.
    virtual bool ConsumeRegistrosDetalle() const { return false; }
    // Reads the run's detail records while rendering (tables, charts): the run then
    // hands them to every execution.
    virtual bool LeeRegistrosDetalle() const { return ConsumeRegistrosDetalle(); }
    virtual Value GenerarDatosExportables(IContextoObjeto&) { return Value(); }
    // Timings and counters of the last rendering, for objects that keep them (tables).
    virtual Value DiagnosticosRendimiento() const { return Value(); }

    // Colour of a colour formula, falling back to `fallback` (and warning) when the
    // formula gives no valid colour. Text colours always answer a valid hex colour.
    std::string EvaluarColor(IContextoObjeto& oContexto, const Value& formula,
                             const Value& fallback, bool lColorTexto = false);
    // Whether to render now; otherwise the context learns why the object was dropped.
    bool EsVisibleEnEjecucion(IContextoObjeto& oContexto);

    // "#" and six hex digits, exactly.
    static bool EsTextoColorHex(std::string_view text) noexcept;

    // Conversions of loaded members (which may hold any JSON value).
    static std::string ValorAString(const Value& value);
    static bool ValorALogico(const Value& value);
    // Logicals read as 0.
    static Number ValorANumero(const Value& value);
    static std::int64_t ValorAEntero(const Value& value);

    // Persisted members, in record order.
    Value cId = "";
    Value cName = "Objeto";
    Value cType = "TObjectBase";
    Value nLeft = 0;
    Value nTop = 0;
    Value nWidth = 0;
    Value nHeight = 0;
    Value lVisible = true;
    Value lLocked = false;
    Value lSelected = false;
    Value nLayerId = 0;
    Value nZIndex = 1;
    Value cBorderColor = "#000000";
    Value cBorderColorFormula = "";
    Value nBorderWidth = Value::Num(0.1, 1);
    Value lBorderTop = true;
    Value lBorderRight = true;
    Value lBorderBottom = true;
    Value lBorderLeft = true;
    Value cBackgroundColor = "#ffffff";
    Value cBackgroundColorFormula = "";
    Value cFillStyle = "solid";
    Value nPattern = 1;
    Value cFillColor2 = "#ffffff";
    Value cFillColor2Formula = "";
    Value cFillColor3 = "#ffffff";
    Value cFillColor3Formula = "";
    Value nFillOpacity = 1;
    Value nFillGradientFactor = 50;
    Value nRounded = 0;
    Value nShadowSize = 0;
    Value nShadowTransparency = 50;
    Value cShadowColor = "#000000";
    Value cShadowColorFormula = "";
    Value nRotation = 0;
    Value nOpacity = 1;
    Value cCondition = "";
    Value nPaddingTop = 0;
    Value nPaddingRight = 0;
    Value nPaddingBottom = 0;
    Value nPaddingLeft = 0;
    Value nQv12LinkID = 0;
    Value nQv12LinkToID = 0;
    Value nQv12LinkMode = 0;
    Value nQv12GroupId = 0;
    Value lQv12WrapBefore = false;

    // The document or containing object (a table for cell objects). Not owned: the
    // parent ends its children, which clears this before the parent goes away.
    TObject* oParent = nullptr;

  protected:
    // All four border flags at once (several classes start without borders).
    void EstablecerBordes(bool lBorde);
    // {"paddingSuperior", "paddingDerecho", "paddingInferior", "paddingIzquierdo"}, never negative.
    Hash PaddingRenderizable() const;
    // The box's decoration keys of a record, in their order: "colorFondo", "colorBorde",
    // "grosorBorde", the four border flags, "redondeo", "rotacionOriginal", "rotacion",
    // "opacidad", "sombraTamano", "sombraTransparencia", "sombraColor" (colours as given).
    // Records that are never rotated back (pictures) go without "rotacionOriginal".
    void AppendDecoracion(Hash& r, Value fondo, Value borde, Value sombra, bool lRotacionOriginal = true) const;
    static bool EsColorHexValido(const Value& value);
    // The trimmed, lower-cased colour when valid, otherwise "#000000".
    static std::string NormalizarColorTexto(const Value& value);

  private:
    const IDocumentoObjeto* Documento() const;
    void ClasificarPadre() const;
    std::string CondicionCapa() const;
    bool EsVisiblePorCapaEnDisenador() const;
    static void LoadIfExists(const Hash& record, std::string_view key, Value& member);
    static bool HashVisible(const Value& result);
    // Refuses the object with a reason; always false.
    bool Descartar(IContextoObjeto& oContexto, std::string_view cMotivo) const;

    // What the parent is, worked out once per parent: every visibility test of every
    // table cell walks up to the document.
    mutable const TObject* padreClasificado_ = nullptr;
    mutable const IDocumentoObjeto* padreDocumento_ = nullptr;
    mutable const TObjectBase* padreObjeto_ = nullptr;
    // The layer condition, asked for every table cell of every row, as worked out during
    // the context's generation nGeneracionCapa_ for layer nCapaRecordada_.
    std::uint64_t nGeneracionCapa_ = 0;
    std::int64_t nCapaRecordada_ = 0;
    std::string cCondicionCapaRecordada_;
    const std::string& CondicionCapaEn(const IContextoObjeto& oContexto);
};

}  // namespace qv
