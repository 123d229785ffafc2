/*
 * Runs the same checks over a rectangle and an ellipse, with their few differences held in a table
 * of expected values that feeds the parameterised suite. Those tests build the shape through its
 * stored factory, load a JSON record where they need one, render it against a real context and
 * compare the result as JSON text, so key order and the spelling of numbers count as much as the
 * values. The context also gathers warnings and the reasons for drawing nothing. A last plain test
 * looks at the saved record instead of the rendered one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/TEllipse.h"
#include "engine/objects/TRectangle.h"
#include "tests/objects/ObjectsTestUtil.h"
#include "tests/objects/RenderTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoReal;
using objects_test::J;
using objects_test::ParseJson;

// Rectangles and ellipses share their record; they differ in type, defaults and rounding.
struct Figura {
    const char* name;
    std::function<std::shared_ptr<TObjectBase>()> make;
    const char* porDefecto;  // record of a new object
    const char* redondeo10;  // "redondeo" once loaded with "nRounded" 10
};

// The two default records differ in tipo, in place and size (0,0 and 0 x 0 against 20,20 and 50 x
// 30) and in redondeo, 0 against 50. The last member pins that a loaded rounding of 10 reaches a
// rectangle's output while an ellipse still renders 50.
std::vector<Figura> Figuras() {
    return {
        {"TRectangle", [] { return std::make_shared<TRectangle>(); },
         R"({"id":"","tipo":"rectangulo","x":0,"y":0,"ancho":0,"alto":0,"colorBorde":"#000000",)"
         R"("grosorBorde":0.1,"bordeSuperior":true,"bordeDerecho":true,"bordeInferior":true,)"
         R"("bordeIzquierdo":true,"colorFondo":"#ffffff","estiloRelleno":"solid",)"
         R"("patronRelleno":1,"colorRelleno2":"#ffffff","colorRelleno3":"#ffffff",)"
         R"("opacidadRelleno":1,"factorGradienteRelleno":50,"redondeo":0,)"
         R"("rotacionOriginal":0,"rotacion":0,"opacidad":1,"sombraTamano":0,)"
         R"("sombraTransparencia":50,"sombraColor":"#000000","ordenOriginal":1,"capa":1,)"
         R"("zIndex":1})",
         "10"},
        {"TEllipse", [] { return std::make_shared<TEllipse>(); },
         R"({"id":"","tipo":"elipse","x":20,"y":20,"ancho":50,"alto":30,"colorBorde":"#000000",)"
         R"("grosorBorde":0.1,"bordeSuperior":true,"bordeDerecho":true,"bordeInferior":true,)"
         R"("bordeIzquierdo":true,"colorFondo":"#ffffff","estiloRelleno":"solid",)"
         R"("patronRelleno":1,"colorRelleno2":"#ffffff","colorRelleno3":"#ffffff",)"
         R"("opacidadRelleno":1,"factorGradienteRelleno":50,"redondeo":50,)"
         R"("rotacionOriginal":0,"rotacion":0,"opacidad":1,"sombraTamano":0,)"
         R"("sombraTransparencia":50,"sombraColor":"#000000","ordenOriginal":1,"capa":1,)"
         R"("zIndex":1})",
         "50"},
    };
}

class FiguraTest : public ::testing::TestWithParam<Figura> {};

TEST_P(FiguraTest, NewShapeRendersItsDefaults) {
    ContextoReal c;
    auto o = GetParam().make();
    EXPECT_EQ(J(o->GenerarRenderizable(c.ctx)), GetParam().porDefecto);
    EXPECT_TRUE(c.Avisos().empty());
}

TEST_P(FiguraTest, MembersAreCopiedAsHeld) {
    ContextoReal c;
    auto o = GetParam().make();
    // Values reach the output without conversion: the texts "12" and "x" stay texts, 1.50 keeps
    // its last zero and lBorderTop stays "si". One rotation of -45 fills both rotacionOriginal and
    // rotacion, and nZIndex 3 fills ordenOriginal, capa and zIndex.
    o->Load(ParseJson(R"({"cId":"F","nLeft":"12","nTop":1.50,"nWidth":10,"nHeight":"x",)"
                      R"("nBorderWidth":0.25,"lBorderTop":"si","lBorderLeft":0,)"
                      R"("cFillStyle":"gradient","nPattern":"3","nFillOpacity":0.40,)"
                      R"("nFillGradientFactor":70,"nRotation":-45,"nOpacity":0,"nShadowSize":2,)"
                      R"("nShadowTransparency":10,"nZIndex":3,"nRounded":10})"));
    const Value r = o->GenerarRenderizable(c.ctx);
    // tipo is taken from the result itself so that one expected text serves both shapes; its value
    // is pinned by the test of the defaults.
    const std::string tipo = J(HGet(r, "tipo", Value()));
    EXPECT_EQ(J(r),
              R"({"id":"F","tipo":)" + tipo +
                  R"(,"x":"12","y":1.50,"ancho":10,"alto":"x","colorBorde":"#000000",)"
                  R"("grosorBorde":0.25,"bordeSuperior":"si","bordeDerecho":true,)"
                  R"("bordeInferior":true,"bordeIzquierdo":0,"colorFondo":"#ffffff",)"
                  R"("estiloRelleno":"gradient","patronRelleno":"3","colorRelleno2":"#ffffff",)"
                  R"("colorRelleno3":"#ffffff","opacidadRelleno":0.40,)"
                  R"("factorGradienteRelleno":70,"redondeo":)" +
                  GetParam().redondeo10 +
                  R"(,"rotacionOriginal":-45,"rotacion":-45,"opacidad":0,"sombraTamano":2,)"
                  R"("sombraTransparencia":10,"sombraColor":"#000000","ordenOriginal":3,)"
                  R"("capa":3,"zIndex":3})");
}

TEST_P(FiguraTest, ColoursAreEvaluatedInOrderWithoutTheTextRule) {
    ContextoReal c(Hash{{"DATOS.TRANSP", "TRANSPARENT"}, {"DATOS.ROJO", " #FF0000 "}});
    auto o = GetParam().make();
    // Every colour formula fails: the warnings come in evaluation order and each colour
    // falls back to its static value unchanged.
    o->Load(ParseJson(
        R"({"cId":"F","cBackgroundColor":"red","cBackgroundColorFormula":"1",)"
        R"("cFillColor2":"#ABC","cFillColor2Formula":"2","cFillColor3":"",)"
        R"("cFillColor3Formula":"3","cBorderColor":"Transparent",)"
        R"("cBorderColorFormula":"4","cShadowColor":"#12345","cShadowColorFormula":"5"})"));
    // The formulas 1 to 5 give numbers, not colours, and their numbering makes the order visible
    // in the warnings: background, second fill, third fill, border, shadow.
    Value r = o->GenerarRenderizable(c.ctx);
    EXPECT_EQ(c.Avisos(),
              (std::vector<std::string>{"Color no valido en F: 1", "Color no valido en F: 2",
                                        "Color no valido en F: 3", "Color no valido en F: 4",
                                        "Color no valido en F: 5"}));
    // A space follows every colour, the last one included, hence the space before the closing
    // quote in the expected texts.
    auto colores = [](const Value& rec) {
        std::string out;
        for (const char* k :
             {"colorFondo", "colorRelleno2", "colorRelleno3", "colorBorde", "sombraColor"}) {
            out += J(HGet(rec, k, Value())) + " ";
        }
        return out;
    };
    EXPECT_EQ(colores(r), R"("red" "#ABC" "" "Transparent" "#12345" )");

    // Valid results, "transparent" included, come back lower-cased.
    o->Load(
        ParseJson(R"({"cBackgroundColorFormula":"DATOS.TRANSP","cFillColor2Formula":"DATOS.ROJO",)"
                  R"("cFillColor3Formula":" ","cBorderColorFormula":"DATOS.ROJO",)"
                  R"("cShadowColorFormula":"DATOS.TRANSP"})"));
    // The first context already holds five warnings, so a second one with the same data is needed
    // to see that this render adds none.
    ContextoReal c2(Hash{{"DATOS.TRANSP", "TRANSPARENT"}, {"DATOS.ROJO", " #FF0000 "}});
    r = o->GenerarRenderizable(c2.ctx);
    // The spaces around #FF0000 are gone as well. A blank formula counts as none, so the third
    // fill shows its static value, which is still the empty text of the first record: the second
    // Load does not mention that member and leaves it as it was.
    EXPECT_EQ(colores(r), R"("transparent" "#ff0000" "" "#ff0000" "transparent" )");
    EXPECT_TRUE(c2.Avisos().empty());
}

TEST_P(FiguraTest, InvisibleShapeRendersNothing) {
    struct Case {
        const char* record;
        const char* motivo;
        std::vector<std::string> avisos;
    };
    const std::vector<Case> cases = {
        {R"({"lVisible":false})", "visible=false", {}},
        {R"({"cCondition":"DATOS.N == 2"})", "condicion falsa", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        ContextoReal c(Hash{{"DATOS.N", 1}});
        auto o = GetParam().make();
        o->Load(ParseJson(k.record));
        // A hidden shape gives nil rather than an empty record, and leaves one reason and no
        // warning. With DATOS.N at 1 the condition DATOS.N == 2 is merely false, not an error.
        EXPECT_TRUE(o->GenerarRenderizable(c.ctx).IsNil());
        EXPECT_EQ(c.Motivos(), std::vector<std::string>{k.motivo});
        EXPECT_EQ(c.Avisos(), k.avisos);
    }
}

INSTANTIATE_TEST_SUITE_P(Figuras, FiguraTest, ::testing::ValuesIn(Figuras()),
                         [](const ::testing::TestParamInfo<Figura>& info) {
                             // GoogleTest appends this to the test name, so it must be unique
                             // within the suite and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(TShapesRecord, RectangleAndEllipseKeepTheBaseRecord) {
    TRectangle rect;
    TEllipse elipse;
    // The number counts the keys of the whole saved record, so a member added to or dropped from
    // what is saved changes it for the class concerned.
    EXPECT_EQ(rect.Save().size(), 46u);
    EXPECT_EQ(elipse.Save().size(), 46u);
    // The ellipse's own rounding is stored and saved even though it renders 50.
    elipse.Load(ParseJson(R"({"nRounded":10})"));
    EXPECT_EQ(J(elipse.Save().Get("nRounded")), "10");
}

}  // namespace
}  // namespace qv
