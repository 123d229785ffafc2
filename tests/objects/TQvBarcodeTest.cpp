/*
 * Checks how a barcode object loads, saves and renders, from its bare record up to a barcode
 * inside a table cell. ContextoRegistro answers formulas from a map keyed by the formula's text
 * and keeps warnings, discards and evaluated formulas for inspection, while ContextoConFunciones
 * runs a real evaluator over fixed variables. Tests load a record, render it through Registro and
 * compare the hash, often as JSON text, so key order and number format count too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TQvBarcode.h"
#include "engine/objects/TTable.h"
#include "engine/template/TDocument.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoRegistro;
using objects_test::J;
using objects_test::ParseJson;

class ConectorFijo : public TConectorDatos {
  public:
    Hash vars;
    Hash GetVariables() override { return vars; }
};

// A real context whose evaluator comes from the factory, so Barcode() is wired in.
class ContextoConFunciones {
  public:
    // The variables go into the connector before Init and Create, so they are in place from the
    // first moment the context can ask for them.
    explicit ContextoConFunciones(Hash vars = Hash(), Hash opciones = Hash())
        : conector(std::make_shared<ConectorFijo>()), evaluador(TFabricaEvaluador::Crear()) {
        conector->vars = std::move(vars);
        ctx.Init(conector, evaluador, Value(std::move(opciones)));
        EXPECT_NE(ctx.Create(), nullptr);
    }
    // The context ends before the evaluator it was given. Member order agrees: ctx is declared
    // last, so it is also destroyed first.
    ~ContextoConFunciones() {
        ctx.End();
        evaluador->End();
    }
    ContextoConFunciones(const ContextoConFunciones&) = delete;
    ContextoConFunciones& operator=(const ContextoConFunciones&) = delete;

    std::shared_ptr<ConectorFijo> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TContextoEjecucion ctx;
};

// A result that is no hash is reported, and an empty hash lets the caller's lookups go on as plain
// mismatches.
Hash Registro(TQvBarcode& b, IContextoObjeto& ctx) {
    const Value r = b.GenerarRenderizable(ctx);
    EXPECT_TRUE(r.IsHash()) << J(r);
    return r.IsHash() ? r.AsHash() : Hash();
}

std::string Texto(const Hash& r, const char* key) {
    return ValueToText(r.Get(key));
}

// The keys a barcode adds to the base record, as a new object saves them.
constexpr const char* kPropios =
    R"("cContent":"\"123456789012\"","cBarcodeType":"EAN13","lShowText":true,"lTrimSpaces":false,)"
    R"("cColor":"#000000","cColorFormula":"","cFontFamily":"Arial","nFontSize":12,"cFontSizeFormula":"",)"
    R"("lFontBold":false,"cFontBoldFormula":"","lFontItalic":false,"cFontItalicFormula":"",)"
    R"("lFontUnderline":false,"cFontUnderlineFormula":"","lFontStrikeout":false,"cFontStrikeoutFormula":""})";

TEST(TQvBarcode, SavesTheBaseRecordThenItsOwnKeys) {
    TQvBarcode b;
    const Hash h = b.Save();
    // 46 keys come from the base record and 17 are the barcode's own, the ones listed in kPropios.
    // A key added to either side must change this sum.
    ASSERT_EQ(h.size(), 46u + 17u);
    const std::string j = J(h);
    EXPECT_EQ(j.substr(j.find("\"cContent\"")), kPropios);
    EXPECT_EQ(J(h.Get("cName")), "\"Código de barras\"");
    EXPECT_EQ(J(h.Get("lBorderTop")), "false");
    // Saved and loaded again, nothing changes.
    TQvBarcode otro;
    otro.Load(h);
    EXPECT_EQ(J(otro.Save()), j);
}

TEST(TQvBarcode, LoadConvertsFlagsAndAlwaysSetsTheStyleFormulas) {
    TQvBarcode b;
    // Set beforehand to show that a record without this key clears it: the expected text below has
    // an empty cFontBoldFormula.
    b.cFontBoldFormula = "DATOS.X";
    // "no" gives false, while "S", "si" and 1 give true. The content stays a number and the size
    // "14" stays text, but the size formula 9 becomes "9". cFontName fills in for an absent
    // cFontFamily, and LFONTUNDERLINE is ignored because keys match by exact case.
    b.Load(ParseJson(
        R"({"cContent": 12345670, "cBarcodeType": "ean-8", "lShowText": "no", "lTrimSpaces": "S",
        "lFontBold": 1, "lFontItalic": "si", "nFontSize": "14", "cFontName": "Courier", "cFontSizeFormula": 9,
        "cColor": "red", "LFONTUNDERLINE": true})"));
    const std::string j = J(b.Save());
    EXPECT_EQ(
        j.substr(j.find("\"cContent\"")),
        R"("cContent":12345670,"cBarcodeType":"ean-8","lShowText":false,"lTrimSpaces":true,)"
        R"("cColor":"red","cColorFormula":"","cFontFamily":"Courier","nFontSize":"14","cFontSizeFormula":"9",)"
        R"("lFontBold":true,"cFontBoldFormula":"","lFontItalic":true,"cFontItalicFormula":"",)"
        R"("lFontUnderline":false,"cFontUnderlineFormula":"","lFontStrikeout":false,"cFontStrikeoutFormula":""})");
    b.Load(ParseJson(R"({"cFontFamily": "Verdana", "cFontName": "Courier"})"));
    EXPECT_EQ(J(b.cFontFamily), "\"Verdana\"");
    b.Load(Value("no es un registro"));
    EXPECT_EQ(J(b.cFontFamily), "\"Verdana\"");
}

TEST(TQvBarcode, NewBarcodeRendersItsDefaultContent) {
    ContextoRegistro c;
    // The key keeps its quotes because the default content is itself a formula, a quoted literal.
    // Its 12 digits weigh 92 with the EAN factors 1 and 3, so the check digit 8 completes the text
    // to 1234567890128.
    c.valores["\"123456789012\""] = "123456789012";
    TQvBarcode b;
    Hash r = Registro(b, c);
    // An EAN-13 symbol has 95 modules: 3 for each side guard, 5 in the centre and 12 digits of 7.
    ASSERT_EQ(r.Get("bits").AsStringView().size(), 95u);
    r.Remove("bits");
    EXPECT_EQ(
        J(r),
        R"({"tipo":"barcode","barcodeTipo":"EAN13","texto":"1234567890128","margenIzquierdoModulos":11,)"
        R"("margenDerechoModulos":7,"mostrarTexto":true,"id":"","formula":"\"123456789012\"",)"
        R"("formulaError":false,"formulaErrorMessage":"","x":0,"y":0,"ancho":0,"alto":0,)"
        R"("color":"#000000","colorFondo":"#ffffff","optimizarEspacios":false,"fuente":"Arial",)"
        R"("tamano":12,"negrita":false,"cursiva":false,"subrayado":false,"tachado":false,)"
        R"("rotacion":0,"opacidad":1,"zIndex":1,"paddingSuperior":0,"paddingDerecho":0,)"
        R"("paddingInferior":0,"paddingIzquierdo":0})");
}

// What the content formula gives decides the symbol.
TEST(TQvBarcode, ContentValuesAndReadySymbols) {
    // A one-cell matrix is no real QR symbol, so finding it in the result proves that the ready
    // symbol was passed on and not encoded again.
    const Value qr = ParseJson(
        R"({"tipo":"barcode","barcodeTipo":"QR","texto":"x","matriz":["1"],"margenModulos":4,"mostrarTexto":true})");
    // For type and text, "<ausente>" means the record must lack the key, and "" that it is present
    // but empty. Seven digits get their check digit: 9638507 weighs 86 with factors 3 and 1, so 4
    // is added and the text is 96385074.
    const struct Case {
        Value valor;
        bool trim;
        std::string barcodeTipo, texto, error;
    } cases[] = {
        {12345670, false, "EAN8", "12345670", ""},
        {" 12345670 ", true, "EAN8", "12345670", ""},
        {" 12345670 ", false, "", "", "EAN-8 debe contener 7 u 8 digitos."},
        {"\t9638507\n", true, "EAN8", "96385074", ""},
        {Value(), false, "", "", "EAN-8 debe contener 7 u 8 digitos."},
        // A ready symbol is drawn as it is, whatever the object's type.
        {qr, false, "QR", "x", ""},
        {ParseJson(R"({"tipo":"barcode","error":"Funcion Barcode no valida"})"), false, "<ausente>",
         "<ausente>", "Funcion Barcode no valida"},
        // A symbol without modules is built again from its text and type.
        {ParseJson(R"({"tipo":"barcode","texto":"9638507"})"), false, "EAN8", "96385074", ""},
        {ParseJson(R"({"tipo":"barcode","texto":" 4006381333931 ","barcodeTipo":"EAN-13"})"), true,
         "EAN13", "4006381333931", ""},
        {ParseJson(R"({"tipo":"barcode","barcodeTipo":"qr code"})"), false, "", "",
         "Contenido de codigo de barras vacio."},
        // Any other hash is content like any other value.
        {ParseJson(R"({"tipo":"Barcode","texto":"9638507"})"), false, "", "",
         "EAN-8 debe contener 7 u 8 digitos."},
    };
    for (const Case& c : cases) {
        ContextoRegistro ctx;
        ctx.valores["F"] = c.valor;
        TQvBarcode b;
        // Every case loads EAN8 as the object's type, so a result of QR or EAN13 can only come
        // from the symbol the formula gave.
        b.Load(Hash{{"cContent", "F"}, {"cBarcodeType", "EAN8"}, {"lTrimSpaces", c.trim}});
        const Hash r = Registro(b, ctx);
        const Value ausente("<ausente>");
        EXPECT_EQ(ValueToText(r.Get("barcodeTipo", ausente)), c.barcodeTipo) << J(c.valor);
        EXPECT_EQ(ValueToText(r.Get("texto", ausente)), c.texto) << J(c.valor);
        EXPECT_EQ(Texto(r, "error"), c.error) << J(c.valor);
        EXPECT_EQ(J(r.Get("optimizarEspacios")), c.trim ? "true" : "false");
    }
    // The ready symbol's own keys stay first and unchanged.
    ContextoRegistro ctx;
    ctx.valores["F"] = qr;
    TQvBarcode b;
    b.Load(Hash{{"cContent", "F"}, {"lShowText", false}});
    const std::string j = J(Registro(b, ctx));
    EXPECT_EQ(
        j.substr(0, j.find(",\"id\"")),
        R"({"tipo":"barcode","barcodeTipo":"QR","texto":"x","matriz":["1"],"margenModulos":4,"mostrarTexto":false)");
    // The object's lShowText turned mostrarTexto false in the record, but the formula's own value
    // must still say true. Writing the object's keys straight into it would alter a symbol that
    // others may share.
    EXPECT_EQ(
        J(qr),
        R"({"tipo":"barcode","barcodeTipo":"QR","texto":"x","matriz":["1"],"margenModulos":4,"mostrarTexto":true})");
}

TEST(TQvBarcode, StyleSizeAndColourFormulas) {
    ContextoRegistro c;
    c.valores["F"] = "9638507";
    c.valores["CERO"] = 0;
    c.valores["GRANDE"] = "14,5";
    c.valores["SI"] = "si";
    c.valores["ROJO"] = "#FF0000";
    c.valores["MAL"] = "rojo";
    TQvBarcode b;
    // A blank formula counts as none, so lFontBold stays true. MAL gives "rojo", which is no
    // colour, so the background falls back to the fixed "transparent" with a warning. The decimal
    // comma is read in "14,5" and "1,5", and the padding of -2 is raised to 0.
    b.Load(ParseJson(
        R"({"cId": "b1", "cContent": "F", "cBarcodeType": "EAN8", "cFontSizeFormula": "GRANDE",
        "lFontBold": true, "cFontBoldFormula": " ", "cFontItalicFormula": "SI", "cFontUnderlineFormula": "CERO",
        "cColorFormula": "ROJO", "cBackgroundColorFormula": "MAL", "cBackgroundColor": "transparent",
        "nPaddingTop": -2, "nPaddingLeft": "1,5", "nRotation": 90, "nZIndex": 3})"));
    Hash r = Registro(b, c);
    EXPECT_EQ(J(r.Get("tamano")), "14.5");
    EXPECT_EQ(J(Array{r.Get("negrita"), r.Get("cursiva"), r.Get("subrayado"), r.Get("tachado")}),
              "[true,true,false,false]");
    EXPECT_EQ(Texto(r, "color"), "#ff0000");
    EXPECT_EQ(Texto(r, "colorFondo"), "transparent");
    EXPECT_EQ(c.avisos, std::vector<std::string>{"Color no valido en b1: MAL"});
    EXPECT_EQ(J(Array{r.Get("paddingSuperior"), r.Get("paddingIzquierdo"), r.Get("rotacion"),
                      r.Get("zIndex")}),
              "[0.0,1.5,90,3]");
    // Sizes below 1 print at 1.
    b.cFontSizeFormula = "CERO";
    r = Registro(b, c);
    EXPECT_EQ(J(r.Get("tamano")), "1");
}

TEST(TQvBarcode, HiddenBarcodesRenderNothing) {
    ContextoRegistro c;
    c.resultados["NO"] = Hash{{"lVisible", false}, {"cMotivo", "condicion falsa"}};
    TQvBarcode b;
    b.Load(ParseJson(R"({"cCondition": "NO"})"));
    EXPECT_TRUE(b.GenerarRenderizable(c).IsNil());
    b.Load(ParseJson(R"({"cCondition": "", "lVisible": "no"})"));
    EXPECT_TRUE(b.GenerarRenderizable(c).IsNil());
    EXPECT_EQ(c.descartes, (std::vector<std::string>{"condicion falsa", "visible=false"}));
    // A hidden object stops before its content formula, whichever of the two ways hid it.
    EXPECT_TRUE(c.formulas.empty());
}

// Through a real context: the formula function Barcode, formula errors, variables.
TEST(TQvBarcode, RealContextFormulas) {
    ContextoConFunciones c(Hash{{"DATOS.EAN", "590123412345"}, {"DATOS.QR", "Pedido 42"}});
    TQvBarcode b;
    // The object says EAN13, yet the symbol built by the formula function keeps its QR type. The
    // raw string needs the delimiter j because the text contains a closing parenthesis followed by
    // a quote.
    b.Load(ParseJson(R"j({"cContent": "Barcode(DATOS.QR, 'QR Code')", "cBarcodeType": "EAN13"})j"));
    Hash r = Registro(b, c.ctx);
    EXPECT_EQ(Texto(r, "barcodeTipo"), "QR");
    EXPECT_EQ(Texto(r, "texto"), "Pedido 42");
    // 21 rows is the smallest standard QR size. A missing matrix counts as 0 rows instead of
    // following a null pointer.
    EXPECT_EQ(r.Get("matriz").ArrayPtr() ? r.Get("matriz").ArrayPtr()->size() : 0u, 21u);
    EXPECT_EQ(J(r.Get("formulaError")), "false");

    b.Load(ParseJson(R"({"cContent": "DATOS.EAN"})"));
    r = Registro(b, c.ctx);
    EXPECT_EQ(Texto(r, "texto"), "5901234123457");

    b.Load(ParseJson(R"({"cContent": "DATOS.FALTA"})"));
    r = Registro(b, c.ctx);
    EXPECT_EQ(J(r.Get("formulaError")), "true");
    EXPECT_FALSE(Texto(r, "formulaErrorMessage").empty());
    EXPECT_FALSE(Texto(r, "error").empty());
}

TEST(TQvBarcode, TheTemplateDoesNotWarnAboutKindsItDraws) {
    TDocument d;
    d.Load(ParseJson(R"({"aObjects": [{"cType": "TBarcode", "cId": "b"}, {"cType": "TChart", "cId": "g"},
                                      {"cType": "TImage", "cId": "i"}]})"));
    EXPECT_TRUE(d.aAvisos.empty()) << d.aAvisos.front();
}

// A table cell whose content is a barcode renders the barcode's record for every row.
TEST(TQvBarcode, TableCellsRenderBarcodeRecords) {
    TTable t;
    t.Load(ParseJson(
        R"({"cType": "TTable", "cId": "t", "nWidth": 80, "nHeight": 100, "hSections": {"detail":
        {"aLines": [{"nHeight": 12, "aCells": [{"nWidth": 50, "hContent": {"cType": "TBarcode",
          "hObject": {"cContent": "L.CODIGO", "cBarcodeType": "EAN-8"}}}]}]}}})"));
    t.Create();
    Array registros;
    registros.Add(Hash{{"L.CODIGO", "9638507"}});
    registros.Add(Hash{{"L.CODIGO", "123"}});
    ContextoConFunciones c(Hash(), Hash{{"aRegistrosDetalleRuntime", registros},
                                        {"lRegistrosDetalleGlobalRuntime", true},
                                        {"nRegistroBase", 0},
                                        {"nTotalRegistrosRuntime", 2}});
    const Value salida = t.GenerarRenderizable(c.ctx);
    ASSERT_TRUE(salida.IsArray()) << J(salida);
    std::vector<std::string> vistos;
    for (const Value& v : *salida.ArrayPtr()) {
        const Hash& h = v.AsHash();
        if (Texto(h, "tipo") != "barcode") continue;
        // An EAN-8 symbol has 67 modules: guards of 3, 5 and 3 plus 8 digits of 7. The row with
        // "123" still gives a record with its id, but its type and text are empty, hence the three
        // spaces before the error, and its absent bits count as 0.
        vistos.push_back(
            Texto(h, "id") + " " + Texto(h, "barcodeTipo") + " " + Texto(h, "texto") + " " +
            Texto(h, "error") + " " +
            std::to_string(h.Get("bits").IsString() ? h.Get("bits").AsStringView().size() : 0));
    }
    EXPECT_EQ(vistos, (std::vector<std::string>{
                          "t_detail_r0_0_0_barcode EAN8 96385074  67",
                          "t_detail_r1_0_0_barcode   EAN-8 debe contener 7 u 8 digitos. 0"}));
}

}  // namespace
}  // namespace qv
