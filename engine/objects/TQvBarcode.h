#pragma once

#include <string>

#include "engine/formula/FormulaPlan.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

// A barcode symbol; its template type name is "TBarcode". The content formula's value
// becomes a symbol record (TBarcodeUtil) unless it already is one (the formula function
// Barcode); the renderer turns the record's modules into bars or squares.
class TQvBarcode : public TObjectBase {
  public:
    explicit TQvBarcode(TObject* parent = nullptr) : TObjectBase(parent) {
        TQvBarcode::Init(parent);
    }

    TQvBarcode& Init(TObject* parent) override;
    TQvBarcode& Create() override { return *this; }
    // Forgets the parent and the compiled content formula.
    void End() override;

    // The base record followed by the barcode's keys.
    Hash Save() override;
    TQvBarcode& Load(const Value& record) override;

    // The symbol record with the object's keys, or nil when the object is not visible.
    // An unusable content still gives a record, carrying the builder's "error".
    Value GenerarRenderizable(IContextoObjeto& oContexto) override;

    // Persisted members, in record order after the base ones.
    Value cContent = "\"123456789012\"";
    Value cBarcodeType = "EAN13";
    Value lShowText = true;
    Value lTrimSpaces = false;
    Value cColor = "#000000";
    Value cColorFormula = "";
    Value cFontFamily = "Arial";
    Value nFontSize = 12;
    Value cFontSizeFormula = "";
    Value lFontBold = false;
    Value cFontBoldFormula = "";
    Value lFontItalic = false;
    Value cFontItalicFormula = "";
    Value lFontUnderline = false;
    Value cFontUnderlineFormula = "";
    Value lFontStrikeout = false;
    Value cFontStrikeoutFormula = "";

  private:
    // A table renders one barcode per row: the content formula is compiled once.
    PlanPtr uContentPlan_;
    std::string cContentPlanSource_;

    // The symbol the evaluated content stands for.
    Hash Simbolo(const Value& valor) const;
    Value Tamano(IContextoObjeto& oContexto) const;
    static Value Estilo(IContextoObjeto& oContexto, const Value& flag, const Value& formula);
};

}  // namespace qv
