/*
 * Checks the record a TText produces from GenerarRenderizable: its content, colours, font
 * attributes, suppressed height and error keys. The usual path is to Load a text, render it
 * against a context, then compare single fields, or the whole record, as JSON. ContextoReal
 * evaluates formulas for real and collects warnings, while ContextoRegistro answers from a map and
 * logs what it was asked. A text caches two things between renders, the compiled plan of its
 * content formula and, inside a table, a static prototype of its record. Load and End drop both,
 * so the order of Load, member changes and renders matters throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/TRectangle.h"
#include "engine/objects/TTable.h"
#include "engine/objects/TText.h"
#include "tests/objects/ObjectsTestUtil.h"
#include "tests/objects/RenderTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoReal;
using objects_test::ContextoRegistro;
using objects_test::J;
using objects_test::ParseJson;

// Compared as one string, so key order and number format count as much as the values: a new, moved
// or reformatted field in the record breaks it. The error pair sits right after "formula" here,
// the place the last test checks by index.
constexpr const char* kTextoPorDefecto =
    R"({"id":"","tipo":"texto","x":0,"y":0,"ancho":0,"alto":0,"texto":"Texto",)"
    R"("formula":"\"Texto\"","formulaError":false,"formulaErrorMessage":"","fuente":"Arial",)"
    R"("tamano":12,"precisionFuente":0,"familiaPitchFuente":0,"color":"#000000",)"
    R"("opacidadTexto":1,"alineacion":"left","posicionDecimal":-10,"alineacionVertical":"top",)"
    R"("negrita":false,"cursiva":false,"subrayado":false,"tachado":false,)"
    R"("modoAjusteTexto":"wrap","ajusteLinea":true,"forzarParticionPalabra":false,)"
    R"("permiteSaltoPagina":false,"interlineado":0,"espaciadoParrafo":0,)"
    R"("conservarParrafosVacios":true,"ajustado":false,"optimizarEspacios":false,)"
    R"("grupoFlujoTexto":"","ordenFlujoTexto":0,"alturaLineaFlujoTexto":0,)"
    R"("alturaSuprimidaFlujoTexto":0,"colorFondo":"#ffffff","colorBorde":"#000000",)"
    R"("grosorBorde":0.1,"bordeSuperior":false,"bordeDerecho":false,"bordeInferior":false,)"
    R"("bordeIzquierdo":false,"redondeo":0,"rotacionOriginal":0,"rotacion":0,"opacidad":1,)"
    R"("sombraTamano":0,"sombraTransparencia":50,"sombraColor":"#000000","ordenOriginal":1,)"
    R"("capa":1,"zIndex":1,"paddingSuperior":0,"paddingDerecho":0,"paddingInferior":0,)"
    R"("paddingIzquierdo":0})";

// Variables every render test may use.
Hash Datos() {
    // DATOS.FALTA is deliberately absent, since tests use it to provoke an unknown variable.
    // DATOS.T starts empty and is overwritten by tests that need content with line ends. The
    // second argument of Value::Num shows up as decimals in the text: 12.5 with 2 prints as
    // "12.50".
    return Hash{{"DATOS.NOMBRE", "Ana"},
                {"DATOS.IMPORTE", Value::Num(12.5, 2)},
                {"DATOS.SI", true},
                {"DATOS.NO", false},
                {"DATOS.CERO", 0},
                {"DATOS.NUEVE", 9},
                {"DATOS.DEC", Value::Num(10.5, 1)},
                {"DATOS.LETRAS", "abc"},
                {"DATOS.ROJO", "#FF0000"},
                {"DATOS.CORTO", "#abc"},
                {"DATOS.TRANSP", "Transparent"},
                {"DATOS.T", ""}};
}

// A key absent from the record yields a visible marker instead of a nil or empty value, so a field
// that disappears fails its comparison and cannot pass for an empty one.
Value Campo(const Value& r, const char* key) {
    static const Value nada("<ausente>");
    return HGet(r, key, nada);
}

TEST(TTextRender, NewTextRendersItsDefaults) {
    ContextoReal c;
    TText t;
    EXPECT_EQ(J(t.GenerarRenderizable(c.ctx)), kTextoPorDefecto);
    EXPECT_TRUE(c.Avisos().empty());
}

TEST(TTextRender, ContentComesFromTheFormula) {
    struct Case {
        const char* formula;
        const char* texto;
    };
    // The literal 12.50 keeps its trailing zero, so its text does not go through a plain number.
    // An empty formula is valid and gives empty text with no error and no warning.
    const std::vector<Case> cases = {
        {"DATOS.NOMBRE", "Ana"},
        {"'Hola'", "Hola"},
        {"\"Hola\" + ' ' + DATOS.NOMBRE", "Hola Ana"},
        {"DATOS.IMPORTE", "12.50"},
        {"DATOS.SI", "1"},  // logicals print as the objects' text: true "1", false ""
        {"DATOS.NO", ""},
        {"12.50", "12.50"},
        {"", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.formula);
        ContextoReal c(Datos());
        TText t;
        t.Load(Hash{{"cText", k.formula}});
        const Value r = t.GenerarRenderizable(c.ctx);
        // Both sides are turned into JSON, so the type is compared too: DATOS.IMPORTE must arrive
        // as the string "12.50" and not as a number.
        EXPECT_EQ(J(Campo(r, "texto")), J(Value(k.texto)));
        EXPECT_EQ(J(Campo(r, "formula")), J(Value(k.formula)));
        EXPECT_EQ(J(Campo(r, "formulaError")), "false");
        EXPECT_EQ(J(Campo(r, "formulaErrorMessage")), R"("")");
        EXPECT_TRUE(c.Avisos().empty());
    }
}

TEST(TTextRender, FormulaErrorsAreCarriedInTheRecord) {
    ContextoReal c(Datos());
    TText t;
    t.Load(Hash{{"cId", "T1"}, {"cText", "DATOS.FALTA"}});
    const Value r = t.GenerarRenderizable(c.ctx);
    // The error message takes the place of the content, so a broken formula shows in the rendered
    // text as well as in the error keys.
    EXPECT_EQ(J(Campo(r, "texto")), R"("[Variable no encontrada: DATOS.FALTA]")");
    EXPECT_EQ(J(Campo(r, "formulaError")), "true");
    // The message is the evaluator's last error; the context adds its own warning.
    EXPECT_EQ(J(Campo(r, "formulaErrorMessage")), R"("[Variable no encontrada: DATOS.FALTA]")");
    // The warning adds the formula's source before the message and does not mention the cId.
    EXPECT_EQ(c.Avisos(),
              std::vector<std::string>{
                  "Error de formula: DATOS.FALTA -> [Variable no encontrada: DATOS.FALTA]"});
}

TEST(TTextRender, AContextWithoutPlansIsAskedForThePlainValue) {
    ContextoRegistro c;
    // The map is keyed by the whole formula text, so even the quoted literal 'fijo' needs its own
    // entry. DATOS.NADA has none and must still render without raising the error flag.
    c.valores["DATOS.A"] = Value::Num(3.5, 2);
    c.valores["'fijo'"] = "fijo";
    for (const char* formula : {"DATOS.A", "'fijo'", "DATOS.NADA"}) {
        TText t;
        t.Load(Hash{{"cText", formula}});
        const Value r = t.GenerarRenderizable(c);
        EXPECT_EQ(J(Campo(r, "formulaError")), "false");
        EXPECT_EQ(t.uTextFormulaPlan, nullptr);
        // The source is remembered even though no plan came back, so a null plan alone does not
        // mean that the formula has not been handled yet.
        EXPECT_EQ(t.cTextFormulaPlanSource, formula);
    }
    // The exact list shows one request per render, and none for the blank font and colour
    // formulas.
    EXPECT_EQ(c.formulas, (std::vector<std::string>{"DATOS.A", "'fijo'", "DATOS.NADA"}));
}

TEST(TTextRender, ContentIsCompiledOnceAndAgainWhenItChanges) {
    ContextoReal c(Datos());
    TText t;
    t.Load(Hash{{"cText", "DATOS.NOMBRE"}});
    // Load does not compile anything; the plan appears with the first render.
    EXPECT_EQ(t.uTextFormulaPlan, nullptr);
    t.GenerarRenderizable(c.ctx);
    ASSERT_NE(t.uTextFormulaPlan, nullptr);
    EXPECT_EQ(t.cTextFormulaPlanSource, "DATOS.NOMBRE");
    const PlanPtr primero = t.uTextFormulaPlan;
    t.GenerarRenderizable(c.ctx);
    // Pointer equality proves reuse: a recompiled plan could give the same text and would go
    // unnoticed in the record.
    EXPECT_EQ(t.uTextFormulaPlan, primero);

    // Assigning the member goes around Load, so nothing has cleared the plan and the render itself
    // has to notice that the content no longer matches the remembered source.
    t.cText = "DATOS.IMPORTE";
    const Value r = t.GenerarRenderizable(c.ctx);
    EXPECT_EQ(J(Campo(r, "texto")), R"("12.50")");
    EXPECT_EQ(t.cTextFormulaPlanSource, "DATOS.IMPORTE");
    EXPECT_NE(t.uTextFormulaPlan, primero);

    // Load and End forget the plan.
    t.Load(Hash{{"cId", "x"}});
    EXPECT_EQ(t.uTextFormulaPlan, nullptr);
    EXPECT_EQ(t.cTextFormulaPlanSource, "");
    t.GenerarRenderizable(c.ctx);
    EXPECT_NE(t.uTextFormulaPlan, nullptr);
    t.End();
    EXPECT_EQ(t.uTextFormulaPlan, nullptr);
    EXPECT_EQ(t.cTextFormulaPlanSource, "");
}

// With lKeepEmptyParagraphs off, lines holding only white space are removed. When there is also a
// flow group, the suppressed height is the number of removed lines times nTextFlowLineHeight, not
// below 0 and not above the box's height, or its width when turned a quarter.
TEST(TTextRender, EmptyParagraphsAndSuppressedFlowHeight) {
    struct Case {
        const char* record;
        const char* contenido;
        const char* texto;
        // Raw JSON of the number, so "5.0" and "5" differ: a line height of 2.5 gives a decimal
        // result where whole numbers give whole ones.
        const char* altura;
    };
    // Worked cases: six line ends between A and B leave five empty lines, 5 * 4 = 20, cut to the
    // height of 10. "A\r\rB \r\n" splits into A, empty, "B " and empty, so 2 * 4 = 8, and the
    // space after B stays. Empty content counts as one empty line, hence 4. A rotation of 630 is
    // 360 + 270 and so limits by the width of 3, while -90 keeps the height limit of 30 and gives
    // 4.
    const std::vector<Case> cases = {
        // Kept: the text is left alone, line ends included.
        {R"({"cTextFlowGroup":"G","nTextFlowLineHeight":4,"nHeight":30})", "A\r\n \r\nB",
         "A\r\n \r\nB", "0"},
        // Dropped without a flow group: nothing counted.
        {R"({"lKeepEmptyParagraphs":false,"nTextFlowLineHeight":4,"nHeight":30})", "A\n \nB",
         "A\nB", "0"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":30})",
         "A\n\t\nB", "A\nB", "4"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":10})",
         "A\n\n\n\n\n\nB", "A\nB", "10"},
        // CR LF and lone CR end lines too; a trailing line end leaves an empty line.
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":30})",
         "A\r\rB \r\n", "A\nB ", "8"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":30})",
         "", "", "4"},
        // Turned a quarter, the box's width limits the height.
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":30,"nWidth":3,"nRotation":90})",
         "\nA", "A", "3"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":30,"nWidth":3,"nRotation":630})",
         "\nA", "A", "3"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":4,)"
         R"("nHeight":30,"nWidth":3,"nRotation":-90})",
         "\nA", "A", "4"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":-4,)"
         R"("nHeight":30})",
         "\nA", "A", "0"},
        {R"({"lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":2.5,)"
         R"("nHeight":"30"})",
         "\n\nA", "A", "5.0"},
        // Trimmed first, so the outer empty lines are gone before counting.
        {R"({"lKeepEmptyParagraphs":false,"lTrimSpaces":true,"cTextFlowGroup":"G",)"
         R"("nTextFlowLineHeight":4,"nHeight":30})",
         "\n  A \n\n B\n\n", "A \n B", "4"},
        {R"({"lTrimSpaces":true})", " \n A B \n ", "A B", "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        Hash datos = Datos();
        // Line ends travel as the value of a variable, so they reach the text untouched by formula
        // syntax. The value is set before the context is built from these variables.
        datos.Set("DATOS.T", k.contenido);
        ContextoReal c(datos);
        TText t;
        t.Load(ParseJson(k.record));
        // Assigned after Load because the records above carry no cText.
        t.cText = "DATOS.T";
        const Value r = t.GenerarRenderizable(c.ctx);
        EXPECT_EQ(J(Campo(r, "texto")), J(Value(k.texto)));
        EXPECT_EQ(J(Campo(r, "alturaSuprimidaFlujoTexto")), k.altura);
    }
}

TEST(TTextRender, FormulaDrivenAttributes) {
    struct Case {
        const char* record;
        const char* key;
        const char* value;
        // The complete list of warnings, so an empty one asserts silence. A missing variable in
        // the font size formula warns of nothing, unlike one in the content.
        std::vector<std::string> avisos;
    };
    // A font size has a floor of 1, which also covers text and missing variables. For the flags 9
    // is true, while 0 and the text "Ana" are false. A colour formula that gives an unusable value
    // falls back to the member as Load left it and adds a warning: "#ABC" appears as "#aabbcc",
    // and a shadow colour of "red" stays "red". Decimal commas are accepted in numbers, so "0,3"
    // becomes 0.3, and a negative padding becomes 0.0.
    const std::vector<Case> cases = {
        {R"({"cFontSizeFormula":"DATOS.NUEVE"})", "tamano", "9", {}},
        {R"({"cFontSizeFormula":"DATOS.DEC"})", "tamano", "10.5", {}},
        {R"({"cFontSizeFormula":"DATOS.CERO"})", "tamano", "1", {}},
        {R"({"cFontSizeFormula":"DATOS.LETRAS"})", "tamano", "1", {}},
        {R"({"cFontSizeFormula":"DATOS.FALTA"})", "tamano", "1", {}},
        {R"({"cFontSizeFormula":"  ","nFontSize":"14"})", "tamano", R"("14")", {}},
        {R"({"cFontBoldFormula":"DATOS.SI"})", "negrita", "true", {}},
        {R"({"cFontBoldFormula":"DATOS.NOMBRE"})", "negrita", "false", {}},
        {R"({"lFontItalic":true,"cFontItalicFormula":"DATOS.NO"})", "cursiva", "false", {}},
        {R"({"lFontItalic":true,"cFontItalicFormula":" "})", "cursiva", "true", {}},
        {R"({"cFontUnderlineFormula":"DATOS.NUEVE"})", "subrayado", "true", {}},
        {R"({"cFontStrikeoutFormula":"DATOS.CERO","lFontStrikeout":true})", "tachado", "false", {}},
        {R"({"cTextColorFormula":"DATOS.ROJO"})", "color", R"("#ff0000")", {}},
        // Text colours take only six-digit colours from a formula.
        {R"({"cId":"T","cTextColor":"#ABC","cTextColorFormula":"DATOS.CORTO"})",
         "color",
         R"("#aabbcc")",
         {"Color no valido en T: DATOS.CORTO"}},
        {R"({"cId":"T","cTextColorFormula":"DATOS.TRANSP"})",
         "color",
         R"("#000000")",
         {"Color no valido en T: DATOS.TRANSP"}},
        {R"({"cBackgroundColorFormula":"DATOS.TRANSP"})", "colorFondo", R"("transparent")", {}},
        {R"({"cBackgroundColor":"transparent"})", "colorFondo", R"("transparent")", {}},
        {R"({"cBorderColorFormula":"DATOS.ROJO"})", "colorBorde", R"("#ff0000")", {}},
        {R"({"cId":"T","cShadowColor":"red","cShadowColorFormula":"DATOS.CORTO"})",
         "sombraColor",
         R"("red")",
         {"Color no valido en T: DATOS.CORTO"}},
        // Values normalised on the way to the record.
        {R"({"nTextOpacity":"0,3"})", "opacidadTexto", "0.3", {}},
        {R"({"cTextVerticalAlign":"Centro"})", "alineacionVertical", R"("center")", {}},
        {R"({"nPaddingTop":-2,"nPaddingLeft":"1,5"})", "paddingIzquierdo", "1.5", {}},
        {R"({"nPaddingTop":-2})", "paddingSuperior", "0.0", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        ContextoReal c(Datos());
        TText t;
        t.Load(ParseJson(k.record));
        const Value r = t.GenerarRenderizable(c.ctx);
        EXPECT_EQ(J(Campo(r, k.key)), k.value);
        EXPECT_EQ(c.Avisos(), k.avisos);
    }
}

// Contrast with the previous test: there "#ABC" passes through Load and renders as "#aabbcc", here
// it is assigned directly and ends up black. Code that sets members by hand must supply values
// already in their final form.
TEST(TTextRender, MembersChangedAfterLoadAreRenderedAsHeld) {
    ContextoReal c(Datos());
    TText t;
    t.cTextColor = "#ABC";         // not normalised by Load: the base rule makes it black
    t.nTextOpacity = 7;            // clamped on the way out
    t.cTextVerticalAlign = "mid";  // not a known alignment
    t.cTextFitMode = "RARO";       // copied as held
    const Value r = t.GenerarRenderizable(c.ctx);
    EXPECT_EQ(J(Campo(r, "color")), R"("#000000")");
    EXPECT_EQ(J(Campo(r, "opacidadTexto")), "1.0");
    EXPECT_EQ(J(Campo(r, "alineacionVertical")), R"("top")");
    EXPECT_EQ(J(Campo(r, "modoAjusteTexto")), R"("RARO")");
}

// A text that is not to be shown returns nil instead of a record, and leaves its reason with the
// context.
TEST(TTextRender, InvisibleTextEvaluatesNothing) {
    ContextoRegistro c;
    TText t;
    t.Load(ParseJson(R"({"lVisible":false,"cText":"DATOS.A","cFontSizeFormula":"DATOS.B"})"));
    EXPECT_TRUE(t.GenerarRenderizable(c).IsNil());
    EXPECT_EQ(c.descartes, std::vector<std::string>{"visible=false"});
    // Neither the content nor the font size formula was requested, so the visibility check has to
    // stay ahead of every evaluation.
    EXPECT_TRUE(c.formulas.empty());

    ContextoReal real(Datos());
    // lVisible is set back to true explicitly because the same object was loaded as invisible
    // above; otherwise the condition might not be what discards it.
    t.Load(ParseJson(R"({"lVisible":true,"cCondition":"DATOS.NO"})"));
    EXPECT_TRUE(t.GenerarRenderizable(real.ctx).IsNil());
    EXPECT_EQ(real.Motivos(), std::vector<std::string>{"condicion falsa"});
}

// ---- texts inside tables ----

// The record with its error keys moved to the end, as the prototype path gives it.
std::string ConErroresAlFinal(const Value& r) {
    // Works on a clone, since the removals below would otherwise alter the record the caller still
    // holds.
    Hash h = r.AsHash().Clone();
    // Both values are read before their keys are removed. Setting a key that is no longer there
    // appends it, which is what moves the pair to the end, in this order.
    const Value error = h.Get("formulaError");
    const Value mensaje = h.Get("formulaErrorMessage");
    h.Remove("formulaError");
    h.Remove("formulaErrorMessage");
    h.Set("formulaError", error);
    h.Set("formulaErrorMessage", mensaje);
    return J(h);
}

// Has no font or colour formulas, so a table cell loaded from it qualifies for the prototype.
// Dropped empty paragraphs, a flow group and a line height of 3 make the suppressed height depend
// on each row's content.
constexpr const char* kCelda =
    R"({"cId":"C1","nLeft":5,"nTop":7.5,"nWidth":40,"nHeight":6,"nZIndex":3,)"
    R"("cText":"DATOS.NOMBRE","cFontFamily":"Courier","nFontSize":9,"lFontBold":true,)"
    R"("cTextColor":"#ABC","cBackgroundColor":"transparent","nRotation":0,"nTextOpacity":0.5,)"
    R"("lKeepEmptyParagraphs":false,"cTextFlowGroup":"G","nTextFlowLineHeight":3,)"
    R"("nPaddingLeft":1.5,"cTextAlign":"right"})";

// Renders the same definition twice, once without a parent and once as a table cell, and requires
// equal records apart from where the error keys stand. This is the guard to extend when a field is
// added to one path, as the other must gain it too.
TEST(TTextInTable, PrototypeRecordMatchesTheFreshRecord) {
    struct Case {
        const char* contenido;
        const char* formula;
    };
    // The content only matters to the row that reads DATOS.T. The others cover a plain variable, a
    // failing formula, whose error must overwrite the prototype's false flag, and a literal.
    const std::vector<Case> cases = {
        {"Ana", "DATOS.NOMBRE"}, {"A\n\nB", "DATOS.T"}, {"", "DATOS.FALTA"}, {"", "'fijo'"}};
    // Declared outside the loop, ahead of the cells that point to it, so it outlives them.
    TTable tabla;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.formula);
        Hash datos = Datos();
        datos.Set("DATOS.T", k.contenido);
        ContextoReal c(datos);
        TText suelto;
        TText celda(&tabla);
        for (TText* t : {&suelto, &celda}) {
            t->Load(ParseJson(kCelda));
            t->cText = k.formula;
        }
        const Value fresco = suelto.GenerarRenderizable(c.ctx);
        const Value fila = celda.GenerarRenderizable(c.ctx);
        EXPECT_FALSE(suelto.hStaticRenderPrototype.has_value());
        ASSERT_TRUE(celda.hStaticRenderPrototype.has_value());
        EXPECT_EQ(J(fila), ConErroresAlFinal(fresco));
        EXPECT_EQ(fila.AsHash().KeyAt(fila.AsHash().size() - 1).view(), "formulaErrorMessage");
    }
}

TEST(TTextInTable, PrototypeIsBuiltOnceAndCopiedPerRow) {
    TTable tabla;
    TText celda(&tabla);
    celda.Load(ParseJson(kCelda));
    ContextoReal c(Datos());
    const Value primera = celda.GenerarRenderizable(c.ctx);
    ASSERT_TRUE(celda.hStaticRenderPrototype.has_value());
    // Copying a Hash shares the underlying data, which is why SameAs can later tell whether the
    // cell still holds this very prototype. A separate copy takes Clone.
    const Hash proto = *celda.hStaticRenderPrototype;
    // Style is already resolved here, such as "#ABC" turned into "#aabbcc". Identity, position,
    // size, content and stacking order hold only blanks or zeros, although the cell has nLeft 5,
    // nWidth 40 and nZIndex 3: each row writes its own values over them in its copy.
    EXPECT_EQ(J(proto),
              R"({"id":"","tipo":"texto","x":0,"y":0,"ancho":0,"alto":0,"texto":"","formula":"",)"
              R"("fuente":"Courier","tamano":9,"precisionFuente":0,"familiaPitchFuente":0,)"
              R"("color":"#aabbcc","opacidadTexto":0.5,"alineacion":"right",)"
              R"("posicionDecimal":-10,"alineacionVertical":"top","negrita":true,)"
              R"("cursiva":false,"subrayado":false,"tachado":false,"modoAjusteTexto":"wrap",)"
              R"("ajusteLinea":true,"forzarParticionPalabra":false,"permiteSaltoPagina":false,)"
              R"("interlineado":0,"espaciadoParrafo":0,"conservarParrafosVacios":false,)"
              R"("ajustado":false,"optimizarEspacios":false,"grupoFlujoTexto":"G",)"
              R"("ordenFlujoTexto":0,"alturaLineaFlujoTexto":3,"alturaSuprimidaFlujoTexto":0,)"
              R"("colorFondo":"transparent","colorBorde":"#000000","grosorBorde":0.1,)"
              R"("bordeSuperior":false,"bordeDerecho":false,"bordeInferior":false,)"
              R"("bordeIzquierdo":false,"redondeo":0,"rotacionOriginal":0,"rotacion":0,)"
              R"("opacidad":1,"sombraTamano":0,"sombraTransparencia":50,)"
              R"("sombraColor":"#000000","ordenOriginal":0,"capa":0,"zIndex":0,)"
              R"("paddingSuperior":0,"paddingDerecho":0,"paddingInferior":0,)"
              R"("paddingIzquierdo":1.5,"formulaError":false,"formulaErrorMessage":""})");

    // The next row moves the cell and changes its content: only the per-row values
    // change, the prototype is the same hash and is never written to.
    celda.nLeft = 50;
    // A position held as text is passed on as text, so the expected "y" below is the string "8".
    celda.nTop = "8";
    celda.nZIndex = 9;
    celda.cText = "DATOS.T";
    celda.cFontFamily = "Times";  // the prototype keeps what it was built from
    Hash datos = Datos();
    datos.Set("DATOS.T", "X\n\nY");
    ContextoReal c2(datos);
    const Value segunda = celda.GenerarRenderizable(c2.ctx);
    EXPECT_TRUE(celda.hStaticRenderPrototype->SameAs(proto));
    EXPECT_EQ(J(*celda.hStaticRenderPrototype), J(proto));
    // Each row must own its record; sharing one would let a later row rewrite those already
    // produced.
    EXPECT_FALSE(segunda.AsHash().SameAs(primera.AsHash()));
    // "X\n\nY" loses one empty line, so the suppressed height is 1 * 3 = 3, below the box's height
    // of 6. nZIndex 9 feeds "ordenOriginal", "capa" and "zIndex" alike, and "fuente" stays at
    // Courier despite the assignment above.
    for (const char* k : {"id", "x", "y", "texto", "formula", "alturaSuprimidaFlujoTexto",
                          "ordenOriginal", "capa", "zIndex", "fuente", "formulaError"}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(J(Campo(segunda, k)), J(Value(Hash{{"id", "C1"},
                                                     {"x", 50},
                                                     {"y", "8"},
                                                     {"texto", "X\nY"},
                                                     {"formula", "DATOS.T"},
                                                     {"alturaSuprimidaFlujoTexto", 3},
                                                     {"ordenOriginal", 9},
                                                     {"capa", 9},
                                                     {"zIndex", 9},
                                                     {"fuente", "Courier"},
                                                     {"formulaError", false}}
                                                    .Get(k))));
    }
    // The first record is checked again after the second render, to show that the later row left
    // it alone.
    EXPECT_EQ(J(Campo(primera, "texto")), R"("Ana")");
    EXPECT_EQ(J(Campo(primera, "x")), "5");

    // Load builds it anew; End forgets it.
    celda.Load(Hash{{"cFontFamily", "Times"}});
    // Load only discards the prototype; the render on the next line builds the new one, and now
    // the changed font gets through.
    EXPECT_FALSE(celda.hStaticRenderPrototype.has_value());
    EXPECT_EQ(J(Campo(celda.GenerarRenderizable(c2.ctx), "fuente")), R"("Times")");
    EXPECT_TRUE(celda.hStaticRenderPrototype.has_value());
    celda.End();
    EXPECT_FALSE(celda.hStaticRenderPrototype.has_value());
}

// The prototype freezes style, so a single non-blank formula for a font attribute or a colour that
// the record uses rules it out: such a value may differ from row to row. Blank formulas count as
// none. A new style formula needs a case here, or cells could repeat the first row's result.
TEST(TTextInTable, OnlyFormulaFreeTextsOfTablesUseThePrototype) {
    struct Case {
        const char* padre;   // cType of the parent, nullptr for none
        const char* record;  // loaded into the text
        bool prototipo;
    };
    const std::vector<Case> cases = {
        {"TTable", R"({})", true},
        {"TTable", R"({"cFontBoldFormula":"  ","cShadowColorFormula":" "})", true},
        {"TTable", R"({"cTextColorFormula":"DATOS.ROJO"})", false},
        {"TTable", R"({"cFontSizeFormula":"DATOS.NUEVE"})", false},
        {"TTable", R"({"cBackgroundColorFormula":"DATOS.ROJO"})", false},
        {"TTable", R"({"cBorderColorFormula":"DATOS.ROJO"})", false},
        {"TTable", R"({"cShadowColorFormula":"DATOS.ROJO"})", false},
        {"TTable", R"({"cFontBoldFormula":"DATOS.SI"})", false},
        {"TTable", R"({"cFontItalicFormula":"DATOS.SI"})", false},
        {"TTable", R"({"cFontUnderlineFormula":"DATOS.SI"})", false},
        {"TTable", R"({"cFontStrikeoutFormula":"DATOS.SI"})", false},
        // Other formulas do not matter.
        {"TTable", R"({"cFillColor2Formula":"DATOS.ROJO","cCondition":"DATOS.SI"})", true},
        // The parent is recognised by its exact type name.
        {"TRectangle", R"({})", false},
        {"ttable", R"({})", false},
        {nullptr, R"({})", false},
    };
    for (const Case& k : cases) {
        // The null parent is replaced by "-" because building a std::string from a null pointer is
        // undefined behaviour.
        SCOPED_TRACE(std::string(k.padre ? k.padre : "-") + " " + k.record);
        TRectangle padre;
        // The parent is really a TRectangle with its type name overwritten, so the cases depend on
        // the cType text alone and not on the C++ class.
        if (k.padre) padre.cType = k.padre;
        TText t(k.padre ? &padre : nullptr);
        t.Load(ParseJson(k.record));
        ContextoReal c(Datos());
        const Value r = t.GenerarRenderizable(c.ctx);
        EXPECT_EQ(t.hStaticRenderPrototype.has_value(), k.prototipo);
        // The record has to exist to be inspected; the case with a cCondition uses DATOS.SI, which
        // is true, so it is not discarded.
        const Hash& h = *r.HashPtr();
        // Positions count from 0. The record has 57 keys, so an error pair at the end starts at
        // 55; in a fresh record it follows the eight keys from "id" to "formula" and starts at 8.
        // Adding a field to the record shifts the 55.
        EXPECT_EQ(h.IndexOf("formulaError"), k.prototipo ? 55 : 8);
    }
}

}  // namespace
}  // namespace qv
