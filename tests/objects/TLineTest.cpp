/*
 * Checks what a TLine turns into when rendered, and how it stores its two members of its own. Most
 * tests load a record, call GenerarRenderizable on a real context and compare the result as JSON
 * text, together with the warnings or discard reasons the context collected. The last test needs
 * no context: it follows Load and Save alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/TLine.h"
#include "tests/objects/ObjectsTestUtil.h"
#include "tests/objects/RenderTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoReal;
using objects_test::J;
using objects_test::ParseJson;

// The whole text is compared, so number formats count too. The last three keys all come from
// nZIndex, and both rotation keys from nRotation, as the next test shows with 4 and 90.
constexpr const char* kLineaPorDefecto =
    R"({"id":"","tipo":"linea","x":20,"y":20,"ancho":50,"alto":1,"color":"#000000",)"
    R"("grosor":0.1,"orientacion":"horizontal","estilo":"solid","rotacionOriginal":0,)"
    R"("rotacion":0,"opacidad":1,"sombraTamano":0,"sombraTransparencia":50,)"
    R"("sombraColor":"#000000","ordenOriginal":1,"capa":1,"zIndex":1})";

TEST(TLineRender, NewLineRendersItsDefaults) {
    ContextoReal c;
    TLine linea;
    EXPECT_EQ(J(linea.GenerarRenderizable(c.ctx)), kLineaPorDefecto);
    EXPECT_TRUE(c.Avisos().empty());
}

TEST(TLineRender, MembersAreCopiedAsHeld) {
    ContextoReal c;
    TLine linea;
    // Values of unexpected kinds pass through untouched: "12" and "0,3" stay text, 5.50 keeps both
    // decimals, "VERTICAL" keeps its capitals and the style stays the number 7. nRounded and
    // lBorderTop are loaded but have no key in a rendered line.
    linea.Load(ParseJson(R"({"cId":"L1","nLeft":"12","nTop":5.50,"nWidth":80,"nHeight":0,)"
                         R"("nBorderWidth":"0,3","nRotation":90,"nOpacity":0.5,"nZIndex":4,)"
                         R"("nShadowSize":1.5,"nShadowTransparency":20,"cOrientation":"VERTICAL",)"
                         R"("cLineStyle":7,"nRounded":9,"lBorderTop":true})"));
    EXPECT_EQ(J(linea.GenerarRenderizable(c.ctx)),
              R"({"id":"L1","tipo":"linea","x":"12","y":5.50,"ancho":80,"alto":0,)"
              R"("color":"#000000","grosor":"0,3","orientacion":"VERTICAL","estilo":7,)"
              R"("rotacionOriginal":90,"rotacion":90,"opacidad":0.5,"sombraTamano":1.5,)"
              R"("sombraTransparencia":20,"sombraColor":"#000000","ordenOriginal":4,"capa":4,)"
              R"("zIndex":4})");
}

// The stroke takes the formula's colour if it is valid, then the static colour, then "#000000". A
// formula result that is refused adds a warning with the object's id and the formula; a bad static
// colour falls back silently. Valid colours come out trimmed and in lower case, so " #ABCDEF "
// gives "#abcdef".
TEST(TLineRender, ColoursFollowTheTextRuleForTheStrokeOnly) {
    struct Case {
        const char* record;
        const char* color;
        const char* sombra;
        // Expected warnings in the order they are raised; an empty list means that none may
        // appear.
        std::vector<std::string> avisos;
    };
    const std::vector<Case> cases = {
        {R"({"cBorderColor":"red"})", "#000000", "#000000", {}},
        {R"({"cBorderColor":" #ABCDEF "})", "#abcdef", "#000000", {}},
        {R"({"cBorderColor":"#00ff00","cBorderColorFormula":"DATOS.ROJO"})",
         "#ff0000",
         "#000000",
         {}},
        // The stroke never takes "transparent": the static colour, normalised, is used.
        {R"({"cId":"L","cBorderColor":"#ABCDEF","cBorderColorFormula":"DATOS.TRANSP"})",
         "#abcdef",
         "#000000",
         {"Color no valido en L: DATOS.TRANSP"}},
        {R"({"cId":"L","cBorderColor":"blue","cBorderColorFormula":"DATOS.CORTO"})",
         "#000000",
         "#000000",
         {"Color no valido en L: DATOS.CORTO"}},
        // The shadow is an ordinary colour: "transparent" passes, the fallback is kept as is.
        {R"({"cShadowColorFormula":"DATOS.TRANSP"})", "#000000", "transparent", {}},
        {R"({"cShadowColor":"red"})", "#000000", "red", {}},
        {R"({"cId":"L","cShadowColor":"red","cShadowColorFormula":"DATOS.CORTO"})",
         "#000000",
         "red",
         {"Color no valido en L: DATOS.CORTO"}},
        // Both bad: the border is evaluated first.
        {R"({"cId":"L","cBorderColorFormula":"DATOS.CORTO","cShadowColorFormula":"DATOS.NADA"})",
         "#000000",
         "#000000",
         {"Color no valido en L: DATOS.CORTO", "Color no valido en L: DATOS.NADA"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        // ROJO is valid for both colours and TRANSP for the shadow only. CORTO, a three-digit
        // colour, and NADA, an empty text, are refused with a warning.
        ContextoReal c(Hash{{"DATOS.ROJO", "#FF0000"},
                            {"DATOS.TRANSP", "TRANSPARENT"},
                            {"DATOS.CORTO", "#f00"},
                            {"DATOS.NADA", ""}});
        TLine linea;
        linea.Load(ParseJson(k.record));
        const Value r = linea.GenerarRenderizable(c.ctx);
        EXPECT_EQ(J(HGet(r, "color", Value())), J(Value(k.color)));
        EXPECT_EQ(J(HGet(r, "sombraColor", Value())), J(Value(k.sombra)));
        EXPECT_EQ(c.Avisos(), k.avisos);
    }
}

// A hidden line gives nil and leaves exactly one discard reason in the context. The text "no"
// counts as false just like the boolean.
TEST(TLineRender, InvisibleLineRendersNothing) {
    struct Case {
        const char* record;
        const char* motivo;
    };
    const std::vector<Case> cases = {
        {R"({"lVisible":false})", "visible=false"},
        {R"({"lVisible":"no"})", "visible=false"},
        {R"({"cCondition":"DATOS.N > 5"})", "condicion falsa"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        // With N at 1 the condition "DATOS.N > 5" is false; the first two cases do not use the
        // variable.
        ContextoReal c(Hash{{"DATOS.N", 1}});
        TLine linea;
        linea.Load(ParseJson(k.record));
        EXPECT_TRUE(linea.GenerarRenderizable(c.ctx).IsNil());
        EXPECT_EQ(c.Motivos(), std::vector<std::string>{k.motivo});
    }
}

// Colours resolved while rendering must reach only the result. If they were written back to the
// object, the second render or the saved record would differ from the first.
TEST(TLineRender, RenderingChangesNothingInTheObject) {
    ContextoReal c(Hash{{"DATOS.ROJO", "#FF0000"}});
    TLine linea;
    linea.Load(ParseJson(R"({"cBorderColor":"red","cShadowColorFormula":"DATOS.ROJO"})"));
    const std::string antes = J(linea.Save());
    const std::string primero = J(linea.GenerarRenderizable(c.ctx));
    EXPECT_EQ(J(linea.GenerarRenderizable(c.ctx)), primero);
    EXPECT_EQ(J(linea.Save()), antes);
}

TEST(TLineRecord, OrientationAndStyleAreStoredAsGiven) {
    TLine linea;
    Hash saved = linea.Save();
    // The 46 base keys plus the line's two, which therefore sit at 46 and 47. It is an ASSERT
    // because the positions read below must exist.
    ASSERT_EQ(saved.size(), 48u);
    EXPECT_EQ(saved.KeyAt(46).view(), "cOrientation");
    EXPECT_EQ(saved.KeyAt(47).view(), "cLineStyle");
    EXPECT_EQ(J(saved.ValueAt(46)), R"("horizontal")");
    EXPECT_EQ(J(saved.ValueAt(47)), R"("solid")");

    // Exact keys only, values unchanged.
    linea.Load(ParseJson(R"({"cOrientation":[1],"CLINESTYLE":"dashed"})"));
    // The array is kept although it is no orientation, and "CLINESTYLE" matches no member, so the
    // style keeps its default.
    EXPECT_EQ(J(linea.cOrientation), "[1]");
    EXPECT_EQ(J(linea.cLineStyle), R"("solid")");
    // A key that is absent from the record leaves its member alone: the orientation is still [1]
    // from the previous Load.
    linea.Load(ParseJson(R"({"cLineStyle":" Dotted "})"));
    EXPECT_EQ(J(linea.cOrientation), "[1]");
    EXPECT_EQ(J(linea.cLineStyle), R"(" Dotted ")");
    // Something that is not a record changes neither member, as this check and the saved values
    // below show.
    linea.Load(Value("no es un registro"));
    EXPECT_EQ(J(linea.cLineStyle), R"(" Dotted ")");

    saved = linea.Save();
    EXPECT_EQ(J(saved.Get("cOrientation")), "[1]");
    EXPECT_EQ(J(saved.Get("cLineStyle")), R"(" Dotted ")");
}

}  // namespace
}  // namespace qv
