/*
 * Fixes the engine's state as callers see it: the defaults of a new engine, the diagnostics before
 * a run, the encoding setters and the return to defaults after End. Hashes are compared as JSON
 * text, so key order and the difference between 0 and 0.0 count too. The encoding setters answer
 * the engine itself on success; on a refused name they answer a null pointer and leave a message
 * in cEncodingError.
 */
#include <gtest/gtest.h>

#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {
namespace {

using facade_test::J;

TEST(TQvEngine, NewEngineHasEveryDefault) {
    TQvEngine e;
    EXPECT_EQ(e.cPlantilla, "");
    EXPECT_EQ(e.cPlantillaContent, "");
    EXPECT_EQ(e.cPlantillaMode, "PlantillaName");
    EXPECT_EQ(e.cInputEncoding, "WINDOWS-1252");
    EXPECT_EQ(e.cOutputEncoding, "WINDOWS-1252");
    EXPECT_EQ(e.cEncodingError, "");
    EXPECT_EQ(e.cLastError, "");
    EXPECT_FALSE(e.lJobAbierto);
    EXPECT_EQ(J(e.aStructVar), "[]");
    // Variables start with one empty record already in place, unlike lines, which start with no
    // record at all.
    EXPECT_EQ(J(e.aRegVar), "[[]]");
    EXPECT_EQ(J(e.aDataVarChanges), "[]");
    EXPECT_EQ(J(e.hStructVarIndex), "{}");
    EXPECT_EQ(J(e.aStructLine), "[]");
    EXPECT_EQ(J(e.GetRegLine()), "[]");
    EXPECT_EQ(J(e.hStructLineIndex), "{}");
    EXPECT_EQ(J(e.hVariablesUsadas), "{}");
    EXPECT_EQ(J(e.hAskStrings), "{}");
    EXPECT_FALSE(e.lAskStringsAnalizados);
    EXPECT_EQ(e.oPlantillaRuntime, nullptr);
    EXPECT_EQ(e.oDocumento, nullptr);
    EXPECT_TRUE(e.bProgressCallback.IsNil());
    EXPECT_FALSE(e.lCanceled);
    EXPECT_FALSE(e.lInputDiagnostics);
    EXPECT_EQ(J(e.hLogicalDocumentBreak), "{}");
    EXPECT_FALSE(e.lLogicalDocumentBreakDisabled);
    // The run options carry the change list itself from the start.
    EXPECT_EQ(J(e.hOpcionesRuntime), R"({"aDataVarChangesRuntime":[]})");
    // Compares identity, since the JSON check above would also pass for a separate empty array.
    // Changes added later to aDataVarChanges must be visible through these options.
    EXPECT_TRUE(
        e.hOpcionesRuntime.Get("aDataVarChangesRuntime").ArrayPtr()->SameAs(e.aDataVarChanges));
}

TEST(TQvEngine, DiagnosticsStartNotStarted) {
    TQvEngine e;
    EXPECT_EQ(J(e.GetInputDiagnostics()),
              R"({"nNormalizeMs":0.0,"nAccumulateMs":0.0,"nRecords":0,"nValues":0,"nInvalidUtf8":0})");
    EXPECT_EQ(
        J(e.GetPaginationDiagnostics()),
        R"({"nTotalDataLines":0,"nLastDataLine":0,"nPages":0,"cTerminationReason":"not-started",)"
        R"("lLastPageSplit":false,"nLastPageSplitPages":0})");
    // The adjacent raw strings join into one JSON text, so each piece must carry its own commas
    // and quotes.
    EXPECT_EQ(
        J(e.GetPerformanceDiagnostics()),
        R"({"cMode":"not-started","nValidateMs":0.0,"nTemplateMs":0.0,"nMeasurementMs":0.0,)"
        R"("nDefinitiveMs":0.0,"nPageEngineMs":0.0,"nPageCompositionMs":0.0,"nPageReflowMs":0.0,)"
        R"("nPagePaginationMs":0.0,"nPageOverheadMs":0.0,"nSelectiveFinalizeMs":0.0,)"
        R"("nPageExecutions":0,"nTableSetupMs":0.0,"nTableRecordLoopMs":0.0,"nTableFinishMs":0.0,)"
        R"("nTablePartitionMs":0.0,"nTableRenderLinesMs":0.0,"nTableCellContentMs":0.0,)"
        R"("nTableAccumulateMs":0.0,"nTableRecordsExamined":0,"nTotalMs":0.0})");
    // Answers are copies: changing them leaves the engine's own hashes alone.
    e.GetPaginationDiagnostics().Set("nPages", 9);
    EXPECT_EQ(e.hPaginationDiagnostics.Get("nPages").AsNumber().i, 0);
}

// A value that is not text, such as 12, counts as no name and is not turned into "12".
TEST(TQvEngine, NewTakesTemplateNameOnlyWhenText) {
    TQvEngine named(Value("factura.json"));
    EXPECT_EQ(named.cPlantilla, "factura.json");
    EXPECT_EQ(named.cPlantillaMode, "PlantillaName");
    TQvEngine numbered(Value(12));
    EXPECT_EQ(numbered.cPlantilla, "");
    EXPECT_EQ(&named.Create(), &named);
}

TEST(TQvEngine, StatusAnswersAndBuildId) {
    TQvEngine e;
    EXPECT_EQ(J(e.Print()),
              R"({"lOk":false,"cEstado":"no_implementado",)"
              R"("cMensaje":"La impresion del Runtime se implementara en una fase posterior."})");
    EXPECT_EQ(J(e.Export("PDF")),
              R"({"lOk":false,"cEstado":"no_implementado","cFormato":"PDF",)"
              R"("cMensaje":"La exportacion del Runtime se implementara en una fase posterior."})");
    // A format that is not text is reported as an empty string.
    EXPECT_EQ(J(e.Export(Value(3))["cFormato"]), R"("")");
    EXPECT_EQ(e.GetBuildId(), "20260830-logical-documents-v2");
    EXPECT_EQ(e.GetDocumento(), nullptr);
}

// Names are matched without regard to case, outer spaces or the choice of _ or -, so " cp1252 "
// and "Windows_1252" both end as WINDOWS-1252. A refused pair leaves the engine at the UTF-8 it
// had.
TEST(TQvEngine, EncodingSetters) {
    struct Case {
        Value in, out;
        bool ok;
        const char* input;
        const char* output;
    } cases[] = {
        {"utf_8", "win", true, "UTF-8", "WINDOWS-1252"},
        {" cp1252 ", "Utf8", true, "WINDOWS-1252", "UTF-8"},
        {"Windows_1252", "UTF-8", true, "WINDOWS-1252", "UTF-8"},
        {"latin1", "utf8", false, "UTF-8", "UTF-8"},
        {"utf8", "", false, "UTF-8", "UTF-8"},
        {Value(8), "utf8", false, "UTF-8", "UTF-8"},
    };
    for (const Case& c : cases) {
        TQvEngine e;
        // Starts from UTF-8, not the default, so a refused pair that fell back to WINDOWS-1252
        // would show.
        e.SetEncodingUTF8();
        TQvEngine* r = e.SetEncoding(c.in, c.out);
        EXPECT_EQ(r != nullptr, c.ok) << J(c.in);
        if (c.ok) {
            EXPECT_EQ(r, &e);
        }
        EXPECT_EQ(e.cInputEncoding, c.input) << J(c.in);
        EXPECT_EQ(e.cOutputEncoding, c.output) << J(c.in);
        EXPECT_EQ(
            e.cEncodingError,
            c.ok ? "" : "Codificacion no admitida. Use WINDOWS-1252, CP1252, WIN, UTF-8 o UTF8.");
    }
}

TEST(TQvEngine, SingleEncodingSettersNameTheRejectedValue) {
    TQvEngine e;
    EXPECT_EQ(e.SetInputEncoding("latin1"), nullptr);
    EXPECT_EQ(e.cEncodingError, "Codificacion de entrada no admitida: latin1");
    // The number appears in the message in its shortest form, 12.5 and not 12.50.
    EXPECT_EQ(e.SetOutputEncoding(Value(12.50)), nullptr);
    EXPECT_EQ(e.cEncodingError, "Codificacion de salida no admitida: 12.5");
    // Neither refusal above may touch the encodings in force.
    EXPECT_EQ(e.cInputEncoding, "WINDOWS-1252");
    EXPECT_EQ(e.cOutputEncoding, "WINDOWS-1252");

    // A later success clears the old error and changes only its own side, so input is UTF-8 while
    // output stays WINDOWS-1252 until it is set.
    EXPECT_EQ(e.SetInputEncoding("utf8"), &e);
    EXPECT_EQ(e.cEncodingError, "");
    EXPECT_EQ(e.cInputEncoding, "UTF-8");
    EXPECT_EQ(e.cOutputEncoding, "WINDOWS-1252");
    EXPECT_EQ(e.SetOutputEncoding("UTF-8"), &e);
    EXPECT_EQ(e.cOutputEncoding, "UTF-8");

    // Leaves an error pending, so the next call must clear it as well as set both encodings.
    e.SetInputEncoding("ebcdic");
    e.SetEncodingWIN();
    EXPECT_EQ(e.cEncodingError, "");
    EXPECT_EQ(e.cInputEncoding, "WINDOWS-1252");
    EXPECT_EQ(e.cOutputEncoding, "WINDOWS-1252");
    e.SetInputEncoding("ebcdic");
    e.SetEncodingUTF8();
    EXPECT_EQ(e.cEncodingError, "");
    EXPECT_EQ(e.cOutputEncoding, "UTF-8");
}

// Fills template, records, options, error and callback first, so that the checks after End prove a
// reset and not an untouched default.
TEST(TQvEngine, EndReleasesAndInitialises) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(R"({"hLogicalDocumentBreak": {"aFields": ["A"]}})");
    e.OpenJob();
    e.SendDetalle("LINEAS", Hash{{"A", 1}});
    e.hOpcionesRuntime.Set("nEtiquetaInicial", 3);
    e.cLastError = "fallo";
    e.bProgressCallback = Value(Callable([](std::span<const Value>) { return Value(true); }));
    e.End();
    EXPECT_EQ(e.oPlantillaRuntime, nullptr);
    EXPECT_FALSE(e.lJobAbierto);
    EXPECT_EQ(e.cPlantillaMode, "PlantillaName");
    EXPECT_EQ(e.cPlantillaContent, "");
    EXPECT_EQ(e.cInputEncoding, "WINDOWS-1252");
    EXPECT_EQ(e.cLastError, "");
    EXPECT_TRUE(e.bProgressCallback.IsNil());
    EXPECT_EQ(J(e.GetRegLine()), "[]");
    EXPECT_EQ(J(e.hLogicalDocumentBreak), "{}");
    // nEtiquetaInicial is gone, while the entry for the change list is back, as in a new engine.
    EXPECT_EQ(J(e.hOpcionesRuntime), R"({"aDataVarChangesRuntime":[]})");
    // The engine can be used again.
    e.SetPlantillaContent("{}");
    e.OpenJob();
    EXPECT_TRUE(e.lJobAbierto);
}

}  // namespace
}  // namespace qv
