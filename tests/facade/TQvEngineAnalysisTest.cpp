/*
 * Checks the questions a host can ask an engine about its template: which variables it uses, which
 * are still missing and which answers it needs. Used names come from the template opened by
 * OpenJob, and each data call afterwards shortens the missing list. It also checks what End does
 * to a document the host still holds.
 */
#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

TEST(TQvEngineAnalysis, MissingVariablesValidationAndAnswers) {
    TQvEngine engine;
    engine.SetEncodingUTF8();
    engine.SetPlantillaContent(Value(R"j({"cFormatVersion": "1.0",
        "hUserVars": {"filtro": {"formula": "AskString('Vendedor', .F., 'Todos')"}},
        "aObjects": [{"cType": "TText", "cText": "Lineas.Texto + A.X + LINEAS.VISIBLE"}]})j"));
    engine.OpenJob();
    EXPECT_TRUE(engine.IsUsedVar(Value(" lineas . texto ")));
    EXPECT_FALSE(engine.IsUsedVar(Value("")));
    EXPECT_FALSE(engine.IsUsedVar(Value("DATOS.OTRO")));
    engine.SendDetalle(Value("LINEAS"), Value(Hash{{"VISIBLE", 1}}));
    // The list is sorted and keeps the template's spelling: A.X comes first although the formula
    // names Lineas.Texto before it.
    EXPECT_EQ(JsonWrite(Value(engine.GetVariablesFaltantes())), R"j(["A.X","Lineas.Texto"])j");
    const Hash v = engine.ValidarDatos();
    EXPECT_FALSE(v.Get("lOk").AsBool());
    EXPECT_EQ(v.Get("cMensaje").AsStringView(), "Faltan variables requeridas por la plantilla:\n- A.X\n- Lineas.Texto");
    engine.SendDetalle(Value("LINEAS"), Value(Hash{{"TEXTO", "t"}}));
    engine.SendDataVar(Value("A"), Value(Hash{{"x", 1}}));
    EXPECT_EQ(JsonWrite(Value(engine.ValidarDatos())), R"j({"lOk":true,"aVariablesFaltantes":[],"cMensaje":""})j");

    EXPECT_TRUE(engine.HasAskStrings());
    engine.SetAskStringValue(Value("VAR.filtro"), Value("Pedro"));
    engine.SetAskStringValue(Value("  "), Value("nada"));
    engine.SetAskStringValues(Value(Hash{{"Otra", 5}}));
    // The answer sent for VAR.filtro is stored under its prompt, Vendedor. The blank key is
    // dropped, and Otra, which matches no question, is kept as sent.
    EXPECT_EQ(JsonWrite(engine.hOpcionesRuntime.Get("hAskStringValues")), R"j({"Vendedor":"Pedro","Otra":5})j");
    engine.End();
}

TEST(TQvEngineLifecycle, EndEmptiesTheDocumentTheHostWasGiven) {
    TQvEngine engine;
    auto doc = std::make_shared<TDocumentoRenderizable>(Value(210), Value(297));
    doc->AddPagina(Value(Array{Hash{{"id", "t1"}}}));
    engine.oDocumento = doc;
    ASSERT_EQ(doc->TotalPaginas(), 1);
    // End clears the pages in the shared document itself, so the host's own pointer sees none
    // either.
    engine.End();
    EXPECT_EQ(doc->TotalPaginas(), 0);
    EXPECT_EQ(engine.GetDocumento(), nullptr);
}

}  // namespace
}  // namespace qv
