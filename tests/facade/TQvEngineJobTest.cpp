/*
 * Checks how a job on the engine opens, fills, closes and is released. Opening parses the template
 * source into a runtime template and resets the buffers; the Send calls then fill detail lines,
 * variables and variable changes, and closing answers a record that combines those buffers with
 * what the template analysis found. Buffers are compared as JSON text for their content and with
 * SameAs where it matters that two handles are one array. Intake counts only between OpenJob and
 * CloseJob, so each test opens a job before it sends data.
 */
#include <gtest/gtest.h>

#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {
namespace {

using facade_test::J;
using facade_test::OpenEmptyJob;

// Content that gives no JSON object still opens a job, with an empty hash as its template: the
// empty string, the list [1, 2] and the truncated object all end as {}. Text after the object,
// such as the [UserSection] block, is dropped, and 100.50 keeps both decimals.
TEST(TQvEngineJob, OpenJobBuildsTheTemplateFromContent) {
    struct Case {
        const char* content;
        const char* data;
    } cases[] = {
        {R"({"nPaperWidth": 100.50, "aObjects": []})", R"({"nPaperWidth":100.50,"aObjects":[]})"},
        {"{\"a\": 1}\n[UserSection]\nx=1", R"({"a":1})"},
        {"", "{}"},
        {"[1, 2]", "{}"},
        {"{\"a\": ", "{}"},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        e.SetPlantillaContent(c.content);
        EXPECT_EQ(&e.OpenJob(), &e);
        EXPECT_TRUE(e.lJobAbierto);
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(e.oPlantillaRuntime, nullptr);
        EXPECT_EQ(J(e.oPlantillaRuntime->GetData()), c.data) << c.content;
        EXPECT_EQ(e.cPlantilla, "");
        EXPECT_TRUE(e.lAskStringsAnalizados);
    }
}

// Reopening drops data but not configuration. The first label slot, the input diagnostics flag and
// the progress callback are set before the second OpenJob and must still be there after it.
TEST(TQvEngineJob, OpenJobEmptiesTheBuffersAndKeepsTheSettings) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDataVar("DATOS", Hash{{"A", 1}});
    e.SendDataVarAt(1, "DATOS", Hash{{"A", 2}});
    e.SendDetalle("LINEAS", Hash{{"B", 1}});
    e.hOpcionesRuntime.Set("nEtiquetaInicial", 4);
    e.SetInputDiagnostics(true);
    e.bProgressCallback = Value(Callable([](std::span<const Value>) { return Value(true); }));
    // Held so that the list after OpenJob can be told apart from this one: a new job needs a new
    // change list, not the old array emptied.
    const Array oldChanges = e.aDataVarChanges;

    e.OpenJob();
    EXPECT_EQ(J(e.aStructVar), "[]");
    // The variable buffer restarts with one empty record, while the detail buffer restarts with no
    // records at all.
    EXPECT_EQ(J(e.aRegVar), "[[]]");
    EXPECT_EQ(J(e.GetRegLine()), "[]");
    EXPECT_EQ(J(e.hStructLineIndex), "{}");
    EXPECT_EQ(J(e.hOpcionesRuntime), R"({"aDataVarChangesRuntime":[],"nEtiquetaInicial":4})");
    EXPECT_FALSE(e.aDataVarChanges.SameAs(oldChanges));
    EXPECT_TRUE(
        e.hOpcionesRuntime.Get("aDataVarChangesRuntime").ArrayPtr()->SameAs(e.aDataVarChanges));
    EXPECT_EQ(e.cInputEncoding, "UTF-8");
    EXPECT_TRUE(e.lInputDiagnostics);
    EXPECT_TRUE(e.bProgressCallback.IsCallable());
}

// The expected text also shows where each send goes. The change for record 2 lands in
// aDataVarChanges and leaves aRegVar at "Ana", and longitud stays 3, the length of "Ana", although
// the later "Luis" has 4 letters.
TEST(TQvEngineJob, CloseJobHandsBackTheEnginesOwnBuffers) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDataVar("DATOS", Hash{{"CLIENTE", "Ana"}});
    e.SendDataVarAt(2, "DATOS", Hash{{"CLIENTE", "Luis"}});
    e.SendDetalle("LINEAS", Hash{{"TEXTO", "uno"}});
    const Hash job = e.CloseJob();
    EXPECT_FALSE(e.lJobAbierto);
    EXPECT_EQ(J(job),
              R"({"cPlantilla":"",)"
              R"("aStructVar":[{"grupo":"DATOS","nombre":"CLIENTE","tipo":"texto","longitud":3}],)"
              R"("aRegVar":[["Ana"]],)"
              R"("aDataVarChanges":[{"nIndiceDetalle":2,"hVariables":{"DATOS.CLIENTE":"Luis"}}],)"
              R"("aStructLine":[{"grupo":"LINEAS","nombre":"TEXTO","tipo":"texto","longitud":3}],)"
              R"("aRegLine":[["uno"]],"aUsedVar":[],"aMissingVar":[],"hAskStrings":{},)"
              R"("hOpcionesRuntime":{"aDataVarChangesRuntime":[{"nIndiceDetalle":2,)"
              R"("hVariables":{"DATOS.CLIENTE":"Luis"}}]}})");
    // Equal JSON would also pass for copies, so identity is checked apart: a caller that changes
    // these arrays changes the engine's buffers.
    EXPECT_TRUE(job.Get("aStructVar").ArrayPtr()->SameAs(e.aStructVar));
    EXPECT_TRUE(job.Get("aRegVar").ArrayPtr()->SameAs(e.aRegVar));
    EXPECT_TRUE(job.Get("aDataVarChanges").ArrayPtr()->SameAs(e.aDataVarChanges));
    EXPECT_TRUE(job.Get("aStructLine").ArrayPtr()->SameAs(e.aStructLine));
    EXPECT_TRUE(job.Get("aRegLine").ArrayPtr()->SameAs(e.GetRegLine()));
    EXPECT_TRUE(job.Get("hOpcionesRuntime").HashPtr()->SameAs(e.hOpcionesRuntime));

    // Closing keeps the buffers; later intake is ignored.
    e.SendDetalle("LINEAS", Hash{{"TEXTO", "dos"}});
    e.SendDataVar("DATOS", Hash{{"CLIENTE", "Eva"}});
    EXPECT_EQ(J(e.GetRegLine()), R"([["uno"]])");
    EXPECT_EQ(J(e.aRegVar), R"([["Ana"]])");
}

TEST(TQvEngineJob, CloseJobWithoutVariablesAnswersAnEmptyVariableRecord) {
    TQvEngine e;
    OpenEmptyJob(e);
    const Hash job = e.CloseJob();
    // With no variables sent, the record shows [] while the engine keeps its single empty record
    // [[]]; in this case the two are not the same array.
    EXPECT_EQ(J(job.Get("aRegVar")), "[]");
    EXPECT_EQ(J(e.aRegVar), "[[]]");
    // Closing without a job answers the record of whatever the buffers hold.
    TQvEngine never;
    EXPECT_EQ(
        J(never.CloseJob()),
        R"({"cPlantilla":"","aStructVar":[],"aRegVar":[],"aDataVarChanges":[],"aStructLine":[],)"
        R"("aRegLine":[],"aUsedVar":[],"aMissingVar":[],"hAskStrings":{},)"
        R"("hOpcionesRuntime":{"aDataVarChangesRuntime":[]}})");
}

// Unlike CloseJob, releasing leaves the job open with its template, so the same job can take a
// second batch of data.
TEST(TQvEngineJob, ReleaseInputDataEmptiesOnlyTheBuffers) {
    TQvEngine e;
    OpenEmptyJob(e);
    e.SendDataVar("DATOS", Hash{{"A", 1}});
    e.SendDetalle("LINEAS", Hash{{"B", 1}});
    EXPECT_EQ(&e.ReleaseInputData(), &e);
    EXPECT_TRUE(e.lJobAbierto);
    EXPECT_NE(e.oPlantillaRuntime, nullptr);
    EXPECT_EQ(J(e.aStructVar), "[]");
    EXPECT_EQ(J(e.aRegVar), "[[]]");
    EXPECT_EQ(J(e.GetRegLine()), "[]");
    // The name index has to go together with the columns; an entry left behind would point at a
    // column that no longer exists.
    EXPECT_EQ(J(e.hStructVarIndex), "{}");
    EXPECT_TRUE(
        e.hOpcionesRuntime.Get("aDataVarChangesRuntime").ArrayPtr()->SameAs(e.aDataVarChanges));
    e.SendDetalle("LINEAS", Hash{{"C", 2}});
    // Column B is forgotten, so C becomes the first column and the record holds just its own
    // value.
    EXPECT_EQ(J(e.GetRegLine()), "[[2]]");
}

TEST(TQvEngineJob, MissingVariablesCompareNormalisedNames) {
    TQvEngine e;
    OpenEmptyJob(e);
    // Filled by the template analysis: normalised name to first spelling.
    e.hVariablesUsadas.Set("LINEAS.TEXTO", "Lineas.Texto");
    e.hVariablesUsadas.Set("DATOS.CLIENTE", "datos.cliente");
    e.hVariablesUsadas.Set("LINEAS.VISIBLE", "LINEAS.VISIBLE");
    e.SendDetalle("LINEAS", Hash{{"VISIBLE", 1}});
    // The answer is sorted by the bytes of the first spelling, not by insertion: capitals come
    // before small letters, hence LINEAS, Lineas, datos.
    EXPECT_EQ(J(e.GetVariablesUsadas()), R"(["LINEAS.VISIBLE","Lineas.Texto","datos.cliente"])");
    EXPECT_EQ(J(e.GetVariablesFaltantes()), R"(["Lineas.Texto","datos.cliente"])");
    // Sent in small letters, the group and field still match LINEAS.TEXTO. A name counts as
    // supplied whether it came through the detail or through SendDataVar.
    e.SendDetalle("lineas", Hash{{"texto", "x"}});
    e.SendDataVar("DATOS", Hash{{"Cliente", "Ana"}});
    EXPECT_EQ(J(e.GetVariablesFaltantes()), "[]");
}

// Names are gathered from cCondition as well as cText, and the function calls AskString and
// TotalPages are not listed as variables. The four AskString arguments become the prompt, the
// ask-every-record flag, the default and the maximum length 10.
TEST(TQvEngineJob, OpenJobAnalysesTheTemplate) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(R"j({"aObjects": [
        {"cType": "text", "cText": "Lineas.Texto + datos.cliente"},
        {"cType": "text", "cText": "AskString('Cliente', .T., 'Todos', 10)",
         "cCondition": "LINEAS.VISIBLE == 1 .AND. TotalPages() > 0"}]})j");
    e.OpenJob();
    // Supplies one of the three names used, so the other two must be reported missing at closing.
    e.SendDetalle("LINEAS", Hash{{"VISIBLE", 1}});
    const Hash job = e.CloseJob();
    EXPECT_EQ(J(job.Get("aUsedVar")), R"(["LINEAS.VISIBLE","Lineas.Texto","datos.cliente"])");
    EXPECT_EQ(J(job.Get("aMissingVar")), R"(["Lineas.Texto","datos.cliente"])");
    EXPECT_EQ(J(job.Get("hAskStrings")),
              R"j({"Cliente":{"cKey":"Cliente","cVariable":"","cPrompt":"Cliente",)j"
              R"j("lAskEveryRecord":true,"cDefault":"Todos","nMaxLength":10,)j"
              R"j("cFormula":"AskString('Cliente', .T., 'Todos', 10)",)j"
              R"j("aArguments":["'Cliente'",".T.","'Todos'","10"]}})j");
    // A copy: the engine's own hash stays as analysed.
    e.GetAskStrings().clear();
    EXPECT_EQ(e.hAskStrings.size(), 1u);
}

// Asking for the prompts analyses the source on demand, without opening a job or leaving a runtime
// template behind.
TEST(TQvEngineJob, AskStringsWithoutAJobReadTheCurrentSource) {
    TQvEngine e;
    e.SetPlantillaContent(R"j({"aObjects": [{"cText": "AskString('Zona')"}]})j");
    EXPECT_EQ(e.oPlantillaRuntime, nullptr);
    EXPECT_EQ(J(e.GetAskStrings().Get("Zona").AsHash().Get("cPrompt")), R"("Zona")");
    EXPECT_TRUE(e.lAskStringsAnalizados);
    EXPECT_EQ(e.oPlantillaRuntime, nullptr);
    // A new source forgets them until asked again.
    e.SetPlantillaContent("{}");
    EXPECT_EQ(J(e.GetAskStrings()), "{}");
}

}  // namespace
}  // namespace qv
