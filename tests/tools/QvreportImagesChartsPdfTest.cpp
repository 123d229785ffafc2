/*
 * Runs templates from the golden folders into PDF files and judges the files with outside tools,
 * not with the engine's own structures. Embedded pictures are counted from the `pdfimages`
 * listing, words are searched in the extracted text, and colours and bar heights are measured on a
 * rasterized page. Each test works in its own TempDir, and a run must succeed before its PDF is
 * examined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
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

// Given to RunQvreport as the folder to run in, so `template.json` and `data.json` need no path.
std::string Golden(const char* nombre) {
    return std::string(QV_SOURCE_DIR) + "/tests/golden/" + nombre;
}

// One row of the listing. `objeto` is the PDF object number: rows that share it draw the same
// embedded picture.
struct ImagenPdf {
    int pagina, ancho, alto, objeto;
    std::string codificacion;
};

// The pictures poppler lists, page by page: the same object on two pages is one picture
// embedded once.
std::vector<ImagenPdf> Imagenes(const std::string& pdf) {
    std::istringstream in(Shell("pdfimages -list '" + pdf + "'"));
    std::vector<ImagenPdf> out;
    std::string linea;
    while (std::getline(in, linea)) {
        std::istringstream campos(linea);
        ImagenPdf i{};
        std::string num, tipo, color, comp, bpc, interp;
        // Fields are read in the listing's column order, with the unneeded ones going to throwaway
        // strings. The heading and the dashed rule fail at the first number, so they are skipped.
        if (!(campos >> i.pagina >> num >> tipo >> i.ancho >> i.alto >> color >> comp >> bpc >> i.codificacion >>
              interp >> i.objeto))
            continue;
        out.push_back(i);
    }
    return out;
}

TEST(QvreportImagesChartsPdf, ALogoOnEveryPageIsEmbeddedOnceAndPhotosOncePerPicture) {
    TempDir dir;
    const std::string pdf = dir / "catalogo.pdf";
    const auto r = RunQvreport("run template.json -d data.json -o '" + pdf + "'", Golden("run-images-logo-and-photos"));
    ASSERT_EQ(r.code, 0) << r.text;
    const std::vector<ImagenPdf> imagenes = Imagenes(pdf);
    std::set<int> paginasLogo, objetosLogo, objetosFoto;
    int fotos = 0;
    for (const ImagenPdf& i : imagenes) {
        // Pictures are told apart by pixel size alone: 120 x 40 is the logo, 32 x 32 a photo. New
        // pictures in the template need sizes of their own.
        if (i.ancho == 120 && i.alto == 40) {
            paginasLogo.insert(i.pagina);
            objetosLogo.insert(i.objeto);
        } else if (i.ancho == 32 && i.alto == 32) {
            ++fotos;
            objetosFoto.insert(i.objeto);
            EXPECT_EQ(i.codificacion, "jpeg");  // the JPEG itself, not its pixels
        }
    }
    EXPECT_EQ(paginasLogo, (std::set<int>{1, 2}));
    EXPECT_EQ(objetosLogo.size(), 1u);
    EXPECT_EQ(fotos, 6);                 // one per article
    EXPECT_EQ(objetosFoto.size(), 3u);   // three different photos
    EXPECT_NE(TextoPdf(pdf, 2).find("Martillo"), std::string::npos);

    // The logo is drawn where the template puts it: the brand colour at its left square.
    const std::string png = Rasterizar(pdf, 2, 100, dir.path());
    Imagen pagina(png);
    ASSERT_TRUE(pagina.ok());
    // The point is 12 mm across and 8 mm down, inside the square and away from its edges. The last
    // argument must be the resolution given to Rasterizar.
    const std::uint32_t marca = pagina.Mm(8 + 4, 6 + 2, 100);
    // The colour is packed as 0xRRGGBB and each channel may be off by up to 11: green 0x69 is 105,
    // so 94 to 116 pass.
    EXPECT_LT(std::abs(int((marca >> 16) & 0xFF) - 0x00), 12) << std::hex << marca;
    EXPECT_LT(std::abs(int((marca >> 8) & 0xFF) - 0x69), 12) << std::hex << marca;
    EXPECT_LT(std::abs(int(marca & 0xFF) - 0x78), 12) << std::hex << marca;
}

TEST(QvreportImagesChartsPdf, BarsAreDrawnInProportionToTheDataAndTheCrossTableSums) {
    TempDir dir;
    const std::string pdf = dir / "ventas.pdf";
    const auto r = RunQvreport("run template.json -d data.json -o '" + pdf + "'", Golden("run-chart-bar-and-crosstab"));
    ASSERT_EQ(r.code, 0) << r.text;
    Imagen pagina(Rasterizar(pdf, 1, 150, dir.path()));
    ASSERT_TRUE(pagina.ok());

    // Columns of the chart's box (10..120 mm, 20..90 mm) holding the series colour, grouped
    // into bars; each bar's height is its run of that colour.
    const double dpi = 150;
    // Millimetres to pixels, 25.4 mm to the inch: at 150 dpi the box spans columns 59 to 707 and
    // rows 118 to 530, the upper bounds being exclusive.
    const int x0 = int(10 * dpi / 25.4), x1 = int(120 * dpi / 25.4);
    const int y0 = int(20 * dpi / 25.4), y1 = int(90 * dpi / 25.4);
    // Only the exact colour counts, so pixels blended at a bar's edge are left out.
    const auto alturaColumna = [&](int x) {
        int n = 0;
        for (int y = y0; y < y1; ++y) n += pagina.Px(x, y) == 0x1f77b4;
        return n;
    };
    std::vector<std::pair<int, int>> barras;  // first column, last column
    for (int x = x0; x < x1; ++x) {
        if (alturaColumna(x) == 0) continue;
        // A coloured column right after the last one widens that bar; a gap of even one column
        // starts another. Bars that touched would merge, and the count below would fail.
        if (!barras.empty() && barras.back().second == x - 1) {
            barras.back().second = x;
        } else {
            barras.emplace_back(x, x);
        }
    }
    // The data's amounts in the order the bars stand, left to right. Index 5, the 150, sets the
    // scale.
    const std::vector<double> importes = {120, 80, 60, 40, 20, 150, 90, 30, 70};
    ASSERT_EQ(barras.size(), importes.size());
    std::vector<int> alturas;
    // Measured at the middle column, where a blended side edge cannot shorten the bar.
    for (const auto& [a, b] : barras) alturas.push_back(alturaColumna((a + b) / 2));
    const double porUnidad = alturas[5] / 150.0;  // the tallest bar
    // Keeps the bars tall enough for the 2 pixel tolerance to mean something: above half a pixel
    // per unit, even the 20 is over 10 pixels high. With a scale of 2, the 80 would have to
    // measure 160, give or take 2.
    ASSERT_GT(porUnidad, 0.5);
    for (std::size_t i = 0; i < importes.size(); ++i) {
        EXPECT_NEAR(alturas[i], importes[i] * porUnidad, 2.0) << "bar " << i;
    }

    // The cross table's sums, as poppler reads them.
    const std::string texto = TextoPdf(pdf, 1);
    // The sums agree with the bars: the first five amounts make 320 and the last four 340,
    // together 660, which is also 350 + 180 + 130.
    for (const char* valor : {"Norte", "Centro", "Sur", "Total", "350", "180", "130", "320", "340"}) {
        EXPECT_NE(texto.find(valor), std::string::npos) << valor << " in\n" << texto;
    }
}

}  // namespace
}  // namespace qv
