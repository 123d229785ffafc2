// The tutorial's steps (docs/tutorial/stepN) run as its README shows, from the repository
// root, and their PDFs hold what each step adds.
#include <gtest/gtest.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::Imagen;
using testing_render::Rasterizar;
using testing_render::Shell;
using testing_render::TempDir;
using testing_render::TextoPdf;
using testing_tools::RunQvreport;

// The lines poppler reads on a page, each without surrounding blanks: a cell, a text
// object or a barcode's caption is one line, so a whole line tells "Informática" (the
// group header) from "Subtotal Informática".
std::vector<std::string> Lineas(const std::string& texto) {
    std::vector<std::string> out;
    std::istringstream in(texto);
    std::string linea;
    while (std::getline(in, linea)) {
        const std::size_t a = linea.find_first_not_of(" \t\f\r");
        if (a == std::string::npos) continue;
        out.push_back(linea.substr(a, linea.find_last_not_of(" \t\f\r") - a + 1));
    }
    return out;
}

int Paginas(const std::string& pdf) {
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    const std::size_t p = info.find("Pages:");
    return p == std::string::npos ? -1 : std::stoi(info.substr(p + 6));
}

struct Paso {
    const char* carpeta;
    int paginas;
    // Per page: lines that must be there and lines that must not.
    std::vector<std::vector<std::string>> presentes;
    std::vector<std::vector<std::string>> ausentes;
    const char* codigo;  // the Code 128 symbol's content on page 1, or ""
};

const std::vector<Paso>& Pasos() {
    static const std::vector<Paso> pasos = {
        {"step1", 1, {{"Pedido de material", "Cliente: Gestoría Martínez"}}, {{}}, ""},
        // Detail records, amounts with the decimals the data file gives them.
        {"step2", 1, {{"Artículo", "Cuaderno A4 cuadrícula", "37.20", "Teclado USB", "253.50", "Limpiacristales"}},
         {{}}, ""},
        // Group headers, subtotals reset per group, the grand total.
        {"step3",
         1,
         {{"Papelería", "Subtotal Papelería", "74.45", "Informática", "Subtotal Informática", "556.85",
           "Subtotal Limpieza", "113.30", "Total del pedido", "744.60"}},
         {{}},
         ""},
        // Two pages: the running total before the last, the group header repeated where
        // its group goes on, the grand total only at the end.
        {"step4",
         2,
         {{"Página 1 de 2", "Suma y sigue", "4768.20", "Subtotal Papelería", "1246.85"},
          {"Página 2 de 2", "Informática", "Subtotal Informática", "4079.95", "Subtotal Limpieza", "882.70",
           "Total del pedido", "6209.50"}},
         {{"Total del pedido", "Página 2 de 2"}, {"Suma y sigue", "Página 1 de 2", "Papelería"}},
         ""},
        {"step5", 2, {{"P-2026-0042", "Página 1 de 2"}, {"P-2026-0042", "Total del pedido"}}, {{}, {}},
         "P-2026-0042"},
        // The date from a typed value and amounts in the Spanish form.
        {"step6",
         2,
         {{"Fecha: 13/12/2026", "1.246,85", "4.768,20"}, {"4.079,95", "882,70", "6.209,50", "Página 2 de 2"}},
         {{"1246.85"}, {"6209.50"}},
         "P-2026-0042"},
    };
    return pasos;
}

// What a reader finds drawn on page 1: the Code 128 symbols zxing-cpp reads there.
std::string CodigoLeido(const std::string& pdf, const std::string& dir) {
    const Imagen pagina(Rasterizar(pdf, 1, 200, dir));
    if (!pagina.ok()) return "(page 1 not rasterised)";
    const ZXing::ImageView vista(cairo_image_surface_get_data(pagina.surface()), pagina.w(), pagina.h(),
                                 ZXing::ImageFormat::BGRX, cairo_image_surface_get_stride(pagina.surface()));
    const ZXing::Result r = ZXing::ReadBarcode(vista, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128));
    return r.isValid() ? r.text() : "";
}

TEST(QvreportTutorial, EveryStepDrawsWhatItAdds) {
    for (const Paso& paso : Pasos()) {
        SCOPED_TRACE(paso.carpeta);
        const std::string base = std::string("docs/tutorial/") + paso.carpeta;
        TempDir dir;
        const std::string pdf = dir / "report.pdf";
        // From the repository root, as the tutorial shows it; standard error joins the
        // output, so any warning or message would show here.
        const auto r = RunQvreport("run " + base + "/template.json -d " + base + "/data.json -o '" + pdf + "'",
                                   QV_SOURCE_DIR);
        ASSERT_EQ(r.code, 0) << r.text;
        EXPECT_EQ(r.text, "");
        ASSERT_EQ(Paginas(pdf), paso.paginas);
        for (int p = 1; p <= paso.paginas; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            const std::string texto = TextoPdf(pdf, p);
            const std::vector<std::string> lineas = Lineas(texto);
            const auto tiene = [&](const std::string& s) {
                return std::find(lineas.begin(), lineas.end(), s) != lineas.end();
            };
            for (const std::string& s : paso.presentes[p - 1]) EXPECT_TRUE(tiene(s)) << s << " not in:\n" << texto;
            for (const std::string& s : paso.ausentes[p - 1]) EXPECT_FALSE(tiene(s)) << s << " in:\n" << texto;
        }
        EXPECT_EQ(CodigoLeido(pdf, dir.path()), paso.codigo);
    }
}

}  // namespace
}  // namespace qv
