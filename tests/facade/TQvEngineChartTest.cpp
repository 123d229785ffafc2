/*
 * Checks which records a bar chart draws in a paged report, without a table beside it, in logical
 * documents and on labels. Each test builds a JSON template, opens a job with it, sends numbered
 * records and runs the engine. The finished pages are then flattened into one string per chart, so
 * a missing, extra or reordered point shows up as a text difference. The engine is ended once the
 * document has been read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {
namespace {

using facade_test::J;

// A chart of every record's amount, and (for report runs) a table that takes the records
// over several pages.
std::string Plantilla(bool etiquetas, bool tabla) {
    // Both openings leave the JSON object unfinished; the return closes the object list and the
    // object. The label grid holds two labels a sheet, so three records reach a second sheet.
    std::string t = etiquetas ? R"j({"cDocumentKind":"label","hLabelLayout":{"nRows":2,"nColumns":1,"nLabelWidth":100,
                                   "nLabelHeight":100},)j"
                              : R"j({"nPaperWidth":210,"nPaperHeight":297,)j";
    t += R"j("aObjects":[{"cType":"TChart","cId":"g","nLeft":0,"nTop":0,"nWidth":80,"nHeight":40,"cChartKind":"bar",
        "hChartSpec":{"cCategoryFormula":"L.NOMBRE","cValueFormula":"L.IMPORTE"}},
        {"cType":"TText","cId":"n","nLeft":0,"nTop":50,"nWidth":80,"nHeight":5,"cText":"Str(RecNo(), 2)"})j";
    if (tabla) {
        t += R"j(,{"cType":"TTable","cId":"t","nLeft":0,"nTop":60,"nWidth":100,"nHeight":200,"hSections":{"detail":
            {"aLines":[{"nHeight":50,"aCells":[{"nWidth":100,"hContent":{"cType":"TText","hObject":{"cText":"L.NOMBRE"}}}]}]}}})j";
    }
    return t + "]}";
}

// The job must be open before records are sent. DOC is "A" for the first two records and "B" for
// the rest, so n = 4 gives two pairs.
void Enviar(TQvEngine& e, const std::string& plantilla, int n, const char* otroGrupo = nullptr) {
    e.SetEncodingUTF8();
    e.SetPlantillaContent(Value(plantilla));
    e.OpenJob();
    for (int i = 1; i <= n; ++i) {
        e.SendDetalle("L", Hash{{"NOMBRE", "R" + std::to_string(i)}, {"IMPORTE", i * 10}, {"DOC", i <= 2 ? "A" : "B"}});
    }
    if (otroGrupo) e.SendDetalle(otroGrupo, Hash{{"X", 1}});
}

// The charts of the document, page by page: their labels joined.
std::vector<std::string> Graficos(TDocumentoRenderizable& doc, std::vector<std::string>* numeros = nullptr) {
    std::vector<std::string> out;
    for (std::int64_t p = 1; p <= doc.TotalPaginas(); ++p) {
        for (const Value& o : doc.GetPagina(p).Get("objetos").AsArray()) {
            const Hash& h = o.AsHash();
            // A chart is recognised by the kind its template asked for. Its points become "R1=10
            // R2=20 ", and the trailing space is part of the expected strings.
            if (h.Get("tipo").AsStringView() == "bar") {
                std::string s;
                for (const Value& punto : h.Get("puntos").AsArray()) {
                    s += punto.AsHash().Get("label").AsStringView();
                    s += "=" + J(punto.AsHash().Get("value")) + " ";
                }
                // Texts are matched by an id that starts with "n", not by the whole id.
                out.push_back(s);
            } else if (numeros && h.Get("id").AsStringView().rfind("n", 0) == 0 && h.Has("texto")) {
                numeros->push_back(std::string(h.Get("texto").AsStringView()));
            }
        }
    }
    return out;
}

TEST(TQvEngineChart, AReportChartsEveryRecordOnEveryPage) {
    TQvEngine e;
    Enviar(e, Plantilla(false, true), 7);
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc) << e.cLastError;
    ASSERT_GT(doc->TotalPaginas(), 1);
    for (const std::string& g : Graficos(*doc)) EXPECT_EQ(g, "R1=10 R2=20 R3=30 R4=40 R5=50 R6=60 R7=70 ");
    e.End();
}

TEST(TQvEngineChart, AChartAloneSeesTheRecordsAndOnlyThoseOfItsGroup) {
    TQvEngine e;
    Enviar(e, Plantilla(false, false), 3, "OTRO");
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc) << e.cLastError;
    EXPECT_EQ(Graficos(*doc), std::vector<std::string>{"R1=10 R2=20 R3=30 "});
    e.End();
}

TEST(TQvEngineChart, EachLogicalDocumentChartsItsOwnRecords) {
    TQvEngine e;
    Enviar(e, Plantilla(false, false), 4);
    // The value of DOC changes between R2 and R3, which splits the four records into two documents
    // with a chart each.
    e.SetLogicalDocumentBreak("L", "DOC");
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc) << e.cLastError;
    EXPECT_EQ(Graficos(*doc), (std::vector<std::string>{"R1=10 R2=20 ", "R3=30 R4=40 "}));
    e.End();
}

TEST(TQvEngineChart, EveryLabelChartsAllRecordsAndKeepsItsOwnRecordNumber) {
    TQvEngine e;
    Enviar(e, Plantilla(true, false), 3);
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc) << e.cLastError;
    std::vector<std::string> numeros;
    // One string per label, gathered across both sheets in page order.
    EXPECT_EQ(Graficos(*doc, &numeros), std::vector<std::string>(3, "R1=10 R2=20 R3=30 "));
    // The text after the chart still reads the label's own record.
    EXPECT_EQ(numeros, (std::vector<std::string>{" 1", " 2", " 3"}));
    e.End();
}

}  // namespace
}  // namespace qv
