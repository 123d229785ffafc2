#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "engine/formula/FormulaPlan.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

// Rich content given as HTML, RTF or plain text. The content is a formula; placeholders
// "{{ expression }}" in it are replaced by their values, but only in the template's own
// markup (text the content formula can only take from the template's literals): a
// content computed from data is shown as it is, and inserted values are never read for
// placeholders again.
class TRichText : public TObjectBase {
  public:
    explicit TRichText(TObject* parent = nullptr) : TObjectBase(parent) { TRichText::Init(parent); }

    TRichText& Init(TObject* parent) override;
    TRichText& Create() override { return *this; }
    // Empties the content, then ends as the base does.
    void End() override;

    // The type name is fixed whatever the record says; older records' content keys
    // are migrated.
    TRichText& Load(const Value& record) override;
    Hash Save() override;

    // One "texto_enriquecido" record, or nil when the object is not visible.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    // Persisted members, in record order after the base ones.
    Value cContent = "\"<p>Texto enriquecido</p>\"";
    Value cVerticalAlign = "top";
    Value cOverflow = "hidden";

  private:
    // What one content text renders as: its format, plain text and RTF rendering.
    struct Formas {
        std::string cFormato;
        std::string cContenido;
        std::string cPlano;
        std::string cRtf;
    };
    struct Contenido {
        std::string cTexto;
        // Its format when already known.
        std::string cFormato;
        // The markup is the template's own text, so its placeholders are interpolated.
        bool lPlantilla = false;
    };

    // Positions of the per-row keys in the prototype of a table cell's record.
    enum Fila {
        kId,
        kX,
        kY,
        kAncho,
        kAlto,
        kFormato,
        kContenido,
        kPlano,
        kVisible,
        kRtf,
        kOrden,
        kCapa,
        kZIndex,
        kFondo,
        kBorde,
        kSombra
    };
    static constexpr std::size_t kClavesFila = 16;

    Contenido EvaluarContenido(IContextoObjeto& oContexto);
    // The full record; without a context the colours are their fallbacks (the prototype).
    Hash ConstruirRegistro(IContextoObjeto* oContexto, const Formas& formas);
    // A table cell's record: the prototype with the row's values.
    Hash RegistroFila(IContextoObjeto& oContexto, const Formas& formas);
    bool EnTabla() const;
    // A placeholder's value as text; its plan is compiled once per expression.
    std::string EvaluarMarcador(IContextoObjeto& oContexto, std::string_view cExpresion);
    static Formas CalcularFormas(std::string cContenido);
    void LimpiarCaches();

    // Caches, not persisted; Load and End clear them.
    PlanPtr uContentPlan_;
    std::string cContentPlanSource_;
    bool lContentPlanCompilado_ = false;
    // The content formula can only give text written in the template.
    bool lContentPropio_ = false;
    // A constant content, normalised, and its format ("" when the content is not constant).
    std::string cTextoFijo_;
    std::string cFormatoFijo_;
    std::map<std::string, PlanPtr, std::less<>> hPlanesMarcadores_;
    // The forms of the last content without placeholders (a table row repeats it).
    std::optional<Formas> oFormasFijas_;
    // A table cell renders once per row and the table changes only its id, box and
    // stacking: the rest of the record is built once and shared by every row's record.
    mutable std::optional<bool> lEnTabla_;
    std::optional<Hash> hPrototipoFila_;
    std::array<std::size_t, kClavesFila> aPosicionesFila_{};
};

}  // namespace qv
