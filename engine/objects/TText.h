#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/formula/FormulaPlan.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

// Text printed from a formula in a box. A table reuses one text per cell layout for
// every row, so the content formula is compiled once and the formula-free part of the
// record is built once and copied per row.
class TText : public TObjectBase {
  public:
    explicit TText(TObject* parent = nullptr) : TObjectBase(parent) { TText::Init(parent); }

    TText& Init(TObject* parent) override;
    TText& Create() override { return *this; }
    // Forgets the parent and the caches.
    void End() override;

    // The base record followed by the text's keys; the fit mode and wrap flag are
    // normalised in the object, colour, opacity and vertical alignment only in the record.
    Hash Save() override;
    // Text keys match ignoring letter case; "cFormula" wins over "cText" when not blank.
    TText& Load(const Value& record) override;

    // One "texto" record, or nil when the object is not visible.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;
    // A font size that is not a positive number.
    void AvisosCarga(std::vector<std::string>& avisos) const override;

    // Persisted members, in record order after the base ones.
    Value cText = "\"Texto\"";
    Value cFontFamily = "Arial";
    Value nFontSize = 12;
    Value cFontSizeFormula = "";
    Value nFontOutPrecision = 0;
    Value nFontPitchAndFamily = 0;
    Value lFontBold = false;
    Value cFontBoldFormula = "";
    Value lFontItalic = false;
    Value cFontItalicFormula = "";
    Value lFontUnderline = false;
    Value cFontUnderlineFormula = "";
    Value lFontStrikeout = false;
    Value cFontStrikeoutFormula = "";
    Value cTextFitMode = "wrap";
    Value lTextWrap = true;
    Value lForceWrap = false;
    Value lAllowPageBreak = false;
    Value nLineSpacing = 0;
    Value nParagraphSpacing = 0;
    Value lKeepEmptyParagraphs = true;
    Value lTextAdjusted = false;
    Value lTrimSpaces = false;
    Value cTextFlowGroup = "";
    Value nTextFlowOrder = 0;
    Value nTextFlowLineHeight = 0;
    Value cTextColor = "#000000";
    Value cTextColorFormula = "";
    Value nTextOpacity = 1;
    Value cTextAlign = "left";
    Value nTextDecimalPosition = -10;
    Value cTextVerticalAlign = "top";
    Value cQv12SourceType = "";
    Value cQv12SourceJson = "";

    // Caches, not persisted; Load and End clear them. The plan is null when none was
    // compiled or the context offered none; it is recompiled whenever cText differs
    // from the text it came from.
    PlanPtr uTextFormulaPlan;
    std::string cTextFormulaPlanSource;
    // The record of a formula-free text with blank per-row values and no error keys.
    std::optional<Hash> hStaticRenderPrototype;
    mutable std::optional<bool> lPrototipoUsable_;

  protected:
    // The evaluated content of the text and its formula error, if any.
    struct Contenido {
        std::string cTexto;
        bool lError = false;
        std::string cError;
    };

    // "#rrggbb" (three-digit forms expanded), "#000000" for anything else.
    static std::string NormalizarTextColor(const Value& value);
    // "top", "center" or "bottom".
    static std::string NormalizarTextVerticalAlign(const Value& value);
    // "truncate", "wrap", "shrink" or "condense"; anything else follows the wrap flag.
    static std::string NormalizarTextFitMode(const Value& value, bool lWrap);
    // A number from 0.0 to 1.0.
    static Value NormalizarOpacity(const Value& value);
    // The text without its empty or blank lines, joined with LF.
    static std::string NormalizarParrafosVacios(std::string_view texto);
    // Lines that are empty or blank, CR LF and lone CR counting as LF.
    static std::int64_t ContarParrafosVacios(std::string_view texto);
    // The record's value for a key matched exactly, in upper case or ignoring case.
    static const Value* HashGet(const Hash& record, std::string_view key);

    // Compiles the content formula when it changed and evaluates it.
    Contenido EvaluarContenido(IContextoObjeto& oContexto);
    // The content after trimming and empty-paragraph handling; the count of suppressed
    // empty lines goes to nVacias.
    Contenido ContenidoRenderizable(IContextoObjeto& oContexto, std::int64_t& nVacias);
    // Height freed in a text-flow group by nVacias suppressed lines, at most the box.
    Value AlturaSuprimida(std::int64_t nVacias) const;

  private:
    // Positions of the per-row keys in the prototype.
    enum Fila { kId, kX, kY, kAncho, kAlto, kTexto, kFormula, kAltura, kOrden, kCapa, kZIndex, kError, kMensajeError };
    static constexpr std::size_t kClavesFila = 13;

    bool CanUseStaticRenderPrototype() const;
    bool PrototipoUsable() const;
    void BuildStaticRenderPrototype();
    Hash ApplyDynamicRenderValues(const Contenido& contenido, std::int64_t nVacias);
    // The full record. Without a context every formula counts as empty and the per-row
    // values are blank (the prototype); with one, everything is evaluated.
    Hash ConstruirRegistro(IContextoObjeto* oContexto, const Contenido& contenido,
                           std::int64_t nVacias);
    std::string Color(IContextoObjeto* oContexto, const Value& formula, const Value& fallback,
                      bool lColorTexto);
    Value Estilo(IContextoObjeto* oContexto, const Value& flag, const Value& formula) const;
    Value Tamano(IContextoObjeto* oContexto) const;
    void LimpiarCaches();

    std::array<std::size_t, kClavesFila> aPosicionesFila_{};
    // The prototype with the values a table rarely changes between rows (left, width,
    // height, formula, z-order, and the height a row without suppressed lines frees)
    // filled in, and the members they come from: rows then set only what moves.
    // Replaced, never changed, when one of them differs: earlier rows read it.
    std::optional<Hash> hPrototipoFila_;
    std::array<Value, 7> aFijosFila_;
};

}  // namespace qv
