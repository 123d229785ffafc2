/*
 * Runs "qvreport analyze" on templates and compares the exit code and the complete JSON line
 * printed, so a change in field order or number format also fails these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::RunQvreport;
using testing_tools::TempFile;

// The AskString call appears in two forms: aArguments keeps the source spelling, quotes and .F.
// included, while cPrompt, cDefault and nMaxLength hold the decoded values. A template that is not
// a label still gets hLabelPrintLayout, filled with zeros.
TEST(QvreportAnalyze, ExampleInvoice) {
    const auto r = RunQvreport(std::string("analyze ") + QV_SOURCE_DIR + "/examples/invoice/template.json");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text,
              R"j({"cTipo":"QVVELGAR","aUsedVar":["DATOS.CLIENTE","DATOS.FECHA","DATOS.NIF","LINEAS.CANTIDAD",)j"
              R"j("LINEAS.CATEGORIA","LINEAS.IMPORTE","LINEAS.PRECIO","LINEAS.TEXTO"],)j"
              R"j("hAskStrings":{"VAR.cliente":{"cKey":"VAR.cliente","cVariable":"VAR.cliente","cPrompt":"Cliente",)j"
              R"j("lAskEveryRecord":false,"cDefault":"Todos","nMaxLength":40,)j"
              R"j("cFormula":"AskString('Cliente', .F., 'Todos', 40)","aArguments":["'Cliente'",".F.","'Todos'","40"]}},)j"
              R"j("hLabelPrintLayout":{"lLabelDocument":false,"nPaperWidth":0.0,"nPaperHeight":0.0,"nCapacity":0}})j"
              "\n");
}

// Capacity is rows times columns, 8 * 3 = 24, although nRows arrives as text. The layout's own
// entries, even the unknown "extra", are echoed unchanged ahead of the computed ones.
TEST(QvreportAnalyze, LabelTemplatesReportTheirSheet) {
    TempFile t(R"j({"cFormatVersion": "1.0", "cDocumentKind": "label", "nPaperWidth": 210, "nPaperHeight": 297,
                    "hLabelLayout": {"nRows": "8", "nColumns": 3, "extra": "kept"},
                    "aObjects": [{"cType": "TText", "cText": "ETIQUETAS.NOMBRE"}]})j");
    const auto r = RunQvreport("analyze " + t.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text,
              R"j({"cTipo":"QVVELGAR","aUsedVar":["ETIQUETAS.NOMBRE"],"hAskStrings":{},)j"
              R"j("hLabelPrintLayout":{"nRows":"8","nColumns":3,"extra":"kept","lLabelDocument":true,)j"
              R"j("nPaperWidth":210,"nPaperHeight":297,"nCapacity":24}})j"
              "\n");
    // For a template that cannot be read only the exit code is checked, not the message.
    const auto missing = RunQvreport("analyze /nonexistent/t.json");
    EXPECT_EQ(missing.code, 1);
}

}  // namespace
}  // namespace qv
