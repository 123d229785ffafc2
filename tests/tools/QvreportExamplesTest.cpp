#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "tests/tools/Golden.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::ExpectGolden;
using testing_tools::RunQvreport;

const std::string kGolden = std::string(QV_SOURCE_DIR) + "/tests/golden/";

TEST(QvreportExamples, JobRecordOfTheInvoice) {
    // Run from the golden folder so the recorded template path does not depend on the checkout.
    const auto r = RunQvreport("job job-invoice/template.json -d job-invoice/data.json", kGolden);
    EXPECT_EQ(r.code, 0);
    ExpectGolden("job-invoice/expected.json", r.text);
}

// The label sheet and the invoice stream of the README run as it says.
TEST(QvreportExamples, LabelSheetAndLogicalDocumentsRun) {
    struct Caso {
        const char* ejemplo;
        const char* opciones;
        const char* clave;  // the id whose texts are listed, one per page
        const char* textos;
    } casos[] = {
        // 30 addresses on 24 slots; from slot 5, 20 on the first sheet and 10 on the second.
        {"labels", "", "nombre", "Ana Ruiz|Elena Soto 3"},
        {"labels", " --first-label 5", "nombre", "Ana Ruiz|Ana Ruiz 3"},
        // Three invoices: pages restart per invoice, the client changes with its invoice.
        {"invoices", "", "pie", "Pagina 1 de 2|Pagina 2 de 2|Pagina 1 de 1|Pagina 1 de 1"},
        {"invoices", "", "titulo",
         "Factura para Ana Ruiz|Factura para Ana Ruiz|Factura para Luis Gil|Factura para Marta Sanz"},
        // Without the break the stream is one document.
        {"invoices", " --no-break", "pie", "Pagina 1 de 3|Pagina 2 de 3|Pagina 3 de 3"},
    };
    for (const Caso& c : casos) {
        const std::string dir = std::string(QV_SOURCE_DIR) + "/examples/" + c.ejemplo;
        const auto r = RunQvreport("run template.json -d data.json --no-progress" + std::string(c.opciones), dir);
        ASSERT_EQ(r.code, 0) << c.ejemplo << c.opciones << ": " << r.text;
        const JsonReadResult doc = JsonRead(r.text);
        ASSERT_TRUE(doc.ok) << c.ejemplo;
        std::string textos;
        for (const Value& pagina : HGet(doc.value, "aPaginas", Array()).AsArray()) {
            for (const Value& o : HGet(pagina, "objetos", Array()).AsArray()) {
                if (ValueToText(HGet(o, "id", Value())) == c.clave) {
                    if (!textos.empty()) textos += "|";
                    textos += ValueToText(HGet(o, "texto", Value()));
                    break;
                }
            }
        }
        EXPECT_EQ(textos, c.textos) << c.ejemplo << c.opciones;
    }
}

}  // namespace
}  // namespace qv
