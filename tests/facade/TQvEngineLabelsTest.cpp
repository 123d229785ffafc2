/*
 * Runs label documents from start to end. A small template with one text object is combined with
 * an optional layout, fed numbered records and printed, and the tests read back sheets, slots,
 * positions, progress reports and diagnostics. The layout decides how many labels a sheet holds,
 * and the first slot decides where the first sheet starts. Each run follows the same order:
 * source, OpenJob, detail records, RunEngine, then End once the results have been read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {
namespace {

using facade_test::J;

// A null layout leaves the hLabelLayout key out altogether, which is a different case from an
// empty or wrong one. The text prints page and total, so a label shows which sheet it landed on.
std::string Etiqueta(const char* layout) {
    return std::string(R"({"cDocumentKind": "label", "nPaperWidth": 210, "nPaperHeight": 297)") +
           (layout ? std::string(", \"hLabelLayout\": ") + layout : "") +
           R"j(, "aObjects": [{"cType": "TText", "cId": "n", "nLeft": 1, "nTop": 2, "nWidth": 60, "nHeight": 5,
               "cText": "LINEAS.NOMBRE + ' ' + Page() + '/' + TotalPages()"}]})j";
}

// Turns the arguments of one progress call into a JSON list, such as [9,9,1] for nine of nine
// records on one sheet.
std::string Informe(std::span<const Value> a) {
    Array informe;
    for (const Value& v : a) informe.Add(v);
    return J(Value(informe));
}

// A label job on the template with n records named Etiqueta 1..n.
void Trabajo(TQvEngine& e, const std::string& plantilla, int n) {
    e.SetEncodingUTF8();
    e.SetPlantillaContent(Value(plantilla));
    e.OpenJob();
    for (int i = 1; i <= n; ++i) e.SendDetalle("LINEAS", Hash{{"NOMBRE", "Etiqueta " + std::to_string(i)}});
}

// A row count of 0 is taken as 1, so 0 x 2 gives 2; a number sent as text counts, so "4" x 3 gives
// 12; a missing row count takes the default 8, so 8 x 2 gives 16.
TEST(TQvEngineLabels, PrintLayoutReportsTheCapacityThatIsPrinted) {
    struct Caso {
        const char* plantilla;
        const char* capacidad;
    } casos[] = {
        // Without a layout the sheet holds the default 3 x 8.
        {nullptr, "24"},
        {R"({"nRows": 0, "nColumns": 2})", "2"},
        {R"({"nRows": "4", "nColumns": 3})", "12"},
        {R"({"nColumns": 2})", "16"},
    };
    for (const Caso& c : casos) {
        TQvEngine e;
        e.SetPlantillaContent(Value(Etiqueta(c.plantilla)));
        EXPECT_EQ(J(e.GetLabelPrintLayout().Get("nCapacity")), c.capacidad) << (c.plantilla ? c.plantilla : "none");
        // The grid printed has that many slots: one label past it opens a second sheet.
        Trabajo(e, Etiqueta(c.plantilla), static_cast<int>(ValueToInt(e.GetLabelPrintLayout().Get("nCapacity"))) + 1);
        const auto doc = e.RunEngine();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->TotalPaginas(), 2);
        e.End();
    }
    // A template that is not a label document has no grid and reports capacity 0.
    TQvEngine informe;
    informe.SetPlantillaContent("{}");
    EXPECT_EQ(J(informe.GetLabelPrintLayout()),
              R"({"lLabelDocument":false,"nPaperWidth":0.0,"nPaperHeight":0.0,"nCapacity":0})");
}

TEST(TQvEngineLabels, NineLabelsOnOneSheetReportProgressAndDiagnosticsOfThisRun) {
    TQvEngine e;
    Trabajo(e, Etiqueta(nullptr), 9);
    // Diagnostics of an earlier run on another template must not survive the label run.
    e.hPaginationDiagnostics = Hash{{"nPages", 7}, {"cTerminationReason", "not-started"}};
    std::vector<std::string> log;
    e.SetProgressCallback(Value(Callable([&log](std::span<const Value> a) {
        log.push_back(Informe(a));
        return Value(true);
    })));
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->TotalPaginas(), 1);
    const Array objetos = doc->GetPagina(1).Get("objetos").AsArray();
    ASSERT_EQ(objetos.size(), 9u);
    std::string primeraFila;
    // Three columns on paper 210 wide are 70 apart, so the object's own left of 1 gives x = 1, 71
    // and 141, with y staying at 2 along the row.
    for (std::size_t i = 0; i < 3; ++i) {
        primeraFila += ValueToText(HGet(objetos[i], "texto", Value())) + "@" + J(HGet(objetos[i], "x", Value())) + "," +
                       J(HGet(objetos[i], "y", Value())) + " ";
    }
    EXPECT_EQ(primeraFila, "Etiqueta 1 1/1@1.0,2.0 Etiqueta 2 1/1@71.0,2.0 Etiqueta 3 1/1@141.0,2.0 ");
    EXPECT_EQ(log.back(), "[9,9,1]");
    EXPECT_EQ(J(e.GetPerformanceDiagnostics().Get("cMode")), "\"single-pass-label-or-no-detail\"");
    // The planted 7 pages and "not-started" must be replaced by the figures of this run.
    EXPECT_EQ(J(e.GetPaginationDiagnostics()),
              R"({"nTotalDataLines":9,"nLastDataLine":9,"nPages":1,"cTerminationReason":"all-data-consumed",)"
              R"("lLastPageSplit":false,"nLastPageSplitPages":0})");
    e.End();
}

TEST(TQvEngineLabels, TheFirstSlotMovesLabelsToTheNextSheet) {
    TQvEngine e;
    Trabajo(e, Etiqueta(nullptr), 3);
    // Of 24 slots only 23 and 24 remain on the first sheet, so the third label starts the second
    // sheet at slot 1.
    e.SetEtiquetaInicial(23);
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->TotalPaginas(), 2);
    std::string hojas;
    for (std::int64_t p = 1; p <= 2; ++p) {
        for (const Value& r : doc->GetPagina(Value::Int(p)).Get("objetos").AsArray()) {
            hojas += ValueToText(HGet(r, "texto", Value())) + "#" + J(HGet(HGet(r, "debugEtiqueta", Value()), "nSlot", Value())) + " ";
        }
        hojas += "| ";
    }
    EXPECT_EQ(hojas, "Etiqueta 1 1/2#23 Etiqueta 2 1/2#24 | Etiqueta 3 2/2#1 | ");
    e.End();
}

// Covers huge, negative and non-numeric sizes, a row by column product beyond 64 bits, and a list
// in place of the layout object. Such a layout must still give a document instead of an error.
TEST(TQvEngineLabels, AbsurdLayoutsAndSlotsStillPrint) {
    const char* layouts[] = {R"({"nRows": 1e300, "nColumns": -5, "nLabelWidth": "x", "cFlow": "column"})",
                             R"({"nRows": 9223372036854775807, "nColumns": 9223372036854775807})",
                             R"({"nMarginLeft": 1e308, "nPrintOffsetX": -1e308, "nGapVertical": 1e308})", "[]"};
    for (const char* layout : layouts) {
        TQvEngine e;
        Trabajo(e, Etiqueta(layout), 3);
        // A slot far past the end counts as the sheet's last one, which is why three labels need
        // two sheets.
        e.SetEtiquetaInicial(Value::Num(9.0e18, 0));
        const auto doc = e.RunEngine();
        ASSERT_TRUE(doc) << layout << ": " << e.cLastError;
        // The first label takes the last slot of the first sheet, the others the next sheet.
        EXPECT_EQ(doc->TotalPaginas(), 2) << layout;
        e.End();
    }
}

TEST(TQvEngineLabels, CancellingALabelRunIsNotAnError) {
    TQvEngine e;
    Trabajo(e, Etiqueta(nullptr), 30);
    // The clock jumps by 1000 at every reading, so time has always passed between two progress
    // reports.
    e.SetProgressClock([t = std::int64_t{0}]() mutable { return t += 1000; });
    // Answering false asks the run to stop, here from the first report of five or more records.
    e.SetProgressCallback(Value(Callable([](std::span<const Value> a) { return Value(ValueToInt(a[0]) < 5); })));
    EXPECT_EQ(e.RunEngine(), nullptr);
    EXPECT_TRUE(e.WasCanceled());
    EXPECT_EQ(e.cLastError, "");
    EXPECT_EQ(J(e.GetPaginationDiagnostics().Get("cTerminationReason")), "\"canceled\"");
    e.End();
}

}  // namespace
}  // namespace qv
