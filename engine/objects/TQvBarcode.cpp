/*
 * Turns a barcode object into one drawable record: the content formula is evaluated, its value
 * optionally trimmed, Simbolo makes a symbol of it, and the object's box, colours and font are
 * laid over that. The compiled formula and the text it was compiled from are kept together between
 * renderings and dropped together by Load and End. Load treats the keys in groups, by whether they
 * are taken as given, turned into logicals or reset when missing.
 */
#include "engine/objects/TQvBarcode.h"

#include <array>
#include <utility>

#include "engine/barcode/TBarcodeUtil.h"
#include "engine/core/TextUtil.h"

namespace qv {
namespace {

using Member = Value TQvBarcode::*;

// Record keys after the base ones, in persisted order.
constexpr std::array<std::pair<std::string_view, Member>, 17> kMembers{{
    {"cContent", &TQvBarcode::cContent},
    {"cBarcodeType", &TQvBarcode::cBarcodeType},
    {"lShowText", &TQvBarcode::lShowText},
    {"lTrimSpaces", &TQvBarcode::lTrimSpaces},
    {"cColor", &TQvBarcode::cColor},
    {"cColorFormula", &TQvBarcode::cColorFormula},
    {"cFontFamily", &TQvBarcode::cFontFamily},
    {"nFontSize", &TQvBarcode::nFontSize},
    {"cFontSizeFormula", &TQvBarcode::cFontSizeFormula},
    {"lFontBold", &TQvBarcode::lFontBold},
    {"cFontBoldFormula", &TQvBarcode::cFontBoldFormula},
    {"lFontItalic", &TQvBarcode::lFontItalic},
    {"cFontItalicFormula", &TQvBarcode::cFontItalicFormula},
    {"lFontUnderline", &TQvBarcode::lFontUnderline},
    {"cFontUnderlineFormula", &TQvBarcode::cFontUnderlineFormula},
    {"lFontStrikeout", &TQvBarcode::lFontStrikeout},
    {"cFontStrikeoutFormula", &TQvBarcode::cFontStrikeoutFormula},
}};

// Loaded as given when present.
constexpr std::array<std::pair<std::string_view, Member>, 5> kTalCual{{
    {"cContent", &TQvBarcode::cContent},
    {"cBarcodeType", &TQvBarcode::cBarcodeType},
    {"cColor", &TQvBarcode::cColor},
    {"cColorFormula", &TQvBarcode::cColorFormula},
    {"nFontSize", &TQvBarcode::nFontSize},
}};
constexpr std::array<std::pair<std::string_view, Member>, 6> kLogicos{{
    {"lShowText", &TQvBarcode::lShowText},
    {"lTrimSpaces", &TQvBarcode::lTrimSpaces},
    {"lFontBold", &TQvBarcode::lFontBold},
    {"lFontItalic", &TQvBarcode::lFontItalic},
    {"lFontUnderline", &TQvBarcode::lFontUnderline},
    {"lFontStrikeout", &TQvBarcode::lFontStrikeout},
}};
// Always set: the key's text, or "" when missing.
constexpr std::array<std::pair<std::string_view, Member>, 5> kFormulas{{
    {"cFontSizeFormula", &TQvBarcode::cFontSizeFormula},
    {"cFontBoldFormula", &TQvBarcode::cFontBoldFormula},
    {"cFontItalicFormula", &TQvBarcode::cFontItalicFormula},
    {"cFontUnderlineFormula", &TQvBarcode::cFontUnderlineFormula},
    {"cFontStrikeoutFormula", &TQvBarcode::cFontStrikeoutFormula},
}};

}  // namespace

// Sets the name, the type and the border flags anew, so calling it on a loaded object overwrites
// what the record gave for them.
TQvBarcode& TQvBarcode::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Código de barras";
    cType = "TBarcode";
    EstablecerBordes(false);
    return *this;
}

void TQvBarcode::End() {
    TObjectBase::End();
    uContentPlan_.reset();
    cContentPlanSource_.clear();
}

Hash TQvBarcode::Save() {
    Hash h = TObjectBase::Save();
    h.reserve(h.size() + kMembers.size());
    // Append fits because none of these keys occurs in the base table; a key added to this class's
    // table has to keep that.
    for (const auto& [key, member] : kMembers) h.Append(Str(key), this->*member);
    return h;
}

TQvBarcode& TQvBarcode::Load(const Value& record) {
    TObjectBase::Load(record);
    const Hash* h = record.HashPtr();
    if (!h) return *this;
    for (const auto& [key, member] : kTalCual) {
        if (const Value* v = h->Find(key)) this->*member = *v;
    }
    for (const auto& [key, member] : kLogicos) {
        if (const Value* v = h->Find(key)) this->*member = ValorALogico(*v);
    }
    // cFontName is read only when cFontFamily is missing; Save writes the value back as
    // cFontFamily alone.
    if (const Value* v = h->Find("cFontFamily")) {
        cFontFamily = *v;
    } else if (const Value* n = h->Find("cFontName")) {
        cFontFamily = *n;
    }
    // Unlike the other keys, a missing formula empties its member, so a second Load does not keep
    // the style formulas of the first.
    for (const auto& [key, member] : kFormulas) {
        const Value* v = h->Find(key);
        this->*member = v ? ValorAString(*v) : std::string();
    }
    uContentPlan_.reset();
    cContentPlanSource_.clear();
    return *this;
}

Value TQvBarcode::GenerarRenderizable(IContextoObjeto& oContexto) {
    if (!EsVisibleEnEjecucion(oContexto)) return Value();

    const std::string cFormula = ValorAString(cContent);
    // Recompiles only when the text changed. Empty content equals the cleared source, so on a
    // fresh object it is not compiled and goes to the evaluation with an empty plan.
    if (cFormula != cContentPlanSource_) {
        // A context that cannot compile answers null and evaluates plainly.
        uContentPlan_ = oContexto.CompilarPlanFormula(cFormula);
        cContentPlanSource_ = cFormula;
    }
    const Hash evaluado = oContexto.EvaluarPlanFormulaConEstado(uContentPlan_, cFormula);
    Value valor = evaluado.Get("valor");
    // With lTrimSpaces, " 123 " becomes "123"; numbers and other values pass untouched. A hash is
    // trimmed in a clone, so the formula's own record keeps its text, and a ready symbol's modules
    // do not change.
    if (ValorALogico(lTrimSpaces)) {
        if (const Hash* s = valor.HashPtr(); s && s->Has("texto")) {
            Hash copia = s->Clone();
            copia.Set("texto", Trim(ValorAString(s->Get("texto"))));
            valor = copia;
        } else if (valor.IsString()) {
            valor = Trim(valor.AsStringView());
        }
    }

    Hash r = Simbolo(valor);
    r.Set("id", cId);
    r.Set("formula", cContent);
    // A failed formula does not stop the record: the symbol is still built from whatever "valor"
    // holds, and the error travels beside it.
    r.Set("formulaError", ValorALogico(evaluado.Get("lError")));
    r.Set("formulaErrorMessage", ValorAString(evaluado.Get("cError")));
    r.Set("x", nLeft);
    r.Set("y", nTop);
    r.Set("ancho", nWidth);
    r.Set("alto", nHeight);
    // The symbol's colour must be a hex colour, so "transparent" is refused here but allowed for
    // the background below.
    r.Set("color", EvaluarColor(oContexto, cColorFormula, cColor, true));
    r.Set("colorFondo", EvaluarColor(oContexto, cBackgroundColorFormula, cBackgroundColor));
    r.Set("mostrarTexto", lShowText);
    r.Set("optimizarEspacios", lTrimSpaces);
    r.Set("fuente", cFontFamily);
    r.Set("tamano", Tamano(oContexto));
    r.Set("negrita", Estilo(oContexto, lFontBold, cFontBoldFormula));
    r.Set("cursiva", Estilo(oContexto, lFontItalic, cFontItalicFormula));
    r.Set("subrayado", Estilo(oContexto, lFontUnderline, cFontUnderlineFormula));
    r.Set("tachado", Estilo(oContexto, lFontStrikeout, cFontStrikeoutFormula));
    r.Set("rotacion", nRotation);
    r.Set("opacidad", nOpacity);
    r.Set("zIndex", nZIndex);
    for (const Hash::Entry& e : PaddingRenderizable()) r.Set(e.key, e.value);
    return r;
}

Hash TQvBarcode::Simbolo(const Value& valor) const {
    const TBarcodeUtil builder;
    const Hash* h = valor.HashPtr();
    if (!h || !h->Get("tipo").IsString() || h->Get("tipo").AsStringView() != "barcode") {
        return builder.Crear(valor, cBarcodeType);
    }
    // A ready symbol (the formula function Barcode) is drawn as it is.
    if (h->Has("bits") || h->Has("matriz") || h->Has("error")) return h->Clone();
    // A tagged hash without modules is a request: its barcodeTipo wins over the object's type, and
    // a missing texto encodes as "".
    const Value* tipo = h->Find("barcodeTipo");
    return builder.Crear(h->Get("texto", ""), tipo ? *tipo : cBarcodeType);
}

Value TQvBarcode::Tamano(IContextoObjeto& oContexto) const {
    const std::string cFormula = Trim(ValorAString(cFontSizeFormula));
    if (cFormula.empty()) return nFontSize;
    const Number n = ValorANumero(oContexto.EvaluarFormula(cFormula));
    // Only a formula's result is raised to at least 1: 0 or a logical gives 1, 9.5 stays 9.5.
    return CompareNumbers(n, Number::Int(1)) < 0 ? Value(1) : Value(n);
}

// A blank formula returns the flag as held; otherwise the formula's result replaces it, as a
// logical.
Value TQvBarcode::Estilo(IContextoObjeto& oContexto, const Value& flag, const Value& formula) {
    const std::string cFormula = Trim(ValorAString(formula));
    if (cFormula.empty()) return flag;
    return ValorALogico(oContexto.EvaluarFormula(cFormula));
}

}  // namespace qv
