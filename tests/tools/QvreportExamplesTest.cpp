#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "tests/tools/Golden.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::ExpectGolden;
using testing_tools::RunQvreport;
using testing_tools::TempFile;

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

// What a new user sees first: the examples run without a warning line, and their
// diagnostics still list the notices (lines hidden by their own conditions).
TEST(QvreportExamples, ExamplesRunWithoutWarnings) {
    for (const char* ejemplo : {"invoice", "invoices", "report", "labels"}) {
        const std::string dir = std::string(QV_SOURCE_DIR) + "/examples/" + ejemplo;
        TempFile diag("");
        const auto r = RunQvreport(
            "run template.json -d data.json --no-progress -o /dev/null --diagnostics " + diag.path(), dir);
        EXPECT_EQ(r.code, 0) << ejemplo;
        EXPECT_EQ(r.text, "") << ejemplo;
        std::string texto;
        ASSERT_TRUE(ReadWholeFile(diag.path(), texto));
        const Value avisos = HGet(JsonRead(texto).value, "hWarningDiagnostics", Value());
        EXPECT_EQ(ValueToInt(HGet(avisos, "nAvisos", Value())), 0) << ejemplo << ": " << texto;
        if (std::string(ejemplo) == "invoice") {
            const std::string notas = JsonWrite(HGet(avisos, "aNotas", Value()));
            EXPECT_NE(notas.find(R"("cMensaje":"Linea de tabla footer no visible en lineas[1]: condicion falsa",)"
                                 R"("cTipo":"notice")"),
                      std::string::npos)
                << notas;
        }
    }
}

// The invoice's amounts stand in their columns, as an independent reader (poppler) lays
// the PDF's text out: every decimal comma is at the price's or the amount's position.
TEST(QvreportExamples, InvoiceAmountsLineUpInThePdf) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    const std::string dir = std::string(QV_SOURCE_DIR) + "/examples/invoice";
    TempFile base("");
    const std::string pdf = base.path() + ".pdf";
    const auto r = RunQvreport("run template.json -d data.json --no-progress -o " + pdf, dir);
    ASSERT_EQ(r.code, 0) << r.text;
    const auto texto = RunQvreport("", "", "pdftotext -layout -f 1 -l 1 " + pdf + " - #");
    std::filesystem::remove(pdf);
    ASSERT_EQ(texto.code, 0) << texto.text;
    const std::regex decimales(R"(\d,\d\d\b)");
    std::set<std::size_t> columnas;
    int importes = 0;
    std::istringstream in(texto.text);
    for (std::string linea; std::getline(in, linea);) {
        for (auto m = std::sregex_iterator(linea.begin(), linea.end(), decimales); m != std::sregex_iterator(); ++m) {
            ++importes;
            // The column in characters: UTF-8 continuation bytes take no place.
            std::size_t columna = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(m->position()) + 1; ++i)
                columna += (static_cast<unsigned char>(linea[i]) & 0xC0) != 0x80;
            columnas.insert(columna);
        }
    }
    EXPECT_GE(importes, 60) << texto.text;
    EXPECT_EQ(columnas.size(), 2u) << texto.text;
}

}  // namespace
}  // namespace qv
