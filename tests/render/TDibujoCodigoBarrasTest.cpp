/*
 * Draws barcode records to PNG through TRenderizador and judges the resulting pixels. Simbolo
 * takes the modules from ZXing's encoder and writes them as a record, Documento puts it on a page
 * 20 mm larger than the symbol, and ZXing's reader must recover the text from the image. The same
 * pixels are then measured for bar widths and the quiet zone. A separate test covers a record that
 * carries an error instead of modules.
 */
#include <gtest/gtest.h>

// This must come before the ZXing headers, which look at it when they declare Result::text(). It
// makes text() answer a UTF-8 std::string, as the comparison with the case's text needs.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <set>
#include <string>

#include "engine/render/TRenderizador.h"
#include "tests/render/RenderTestUtil.h"

namespace qv {
namespace {

using namespace testing_render;

// A barcode record as the engine writes one, with modules from an independent encoder.
Hash Simbolo(ZXing::BarcodeFormat formato, const std::string& texto, const std::string& tipo,
             int margen, int izquierda, int derecha, double ancho, double alto) {
    // Size 0 by 0 asks for the smallest matrix, one cell per module. The margin is 0 because the
    // record states the quiet zone under its own keys; blank modules here would count it twice.
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(formato).setMargin(0).encode(texto, 0, 0);
    Hash h{{"tipo", "barcode"}, {"barcodeTipo", tipo}, {"texto", texto}};
    const bool lineal = m.height() == 1 || formato == ZXing::BarcodeFormat::EAN13 ||
                        formato == ZXing::BarcodeFormat::Code128;
    // A linear symbol has the same pattern in each row, so row 0 is enough, and its left and right
    // margins may differ. A matrix symbol needs its rows one by one and has a single margin for
    // its sides.
    if (lineal) {
        std::string bits;
        for (int x = 0; x < m.width(); ++x) bits += m.get(x, 0) ? '1' : '0';
        h.Set("bits", bits);
        h.Set("margenIzquierdoModulos", izquierda);
        h.Set("margenDerechoModulos", derecha);
    } else {
        Array filas;
        for (int y = 0; y < m.height(); ++y) {
            std::string fila;
            for (int x = 0; x < m.width(); ++x) fila += m.get(x, y) ? '1' : '0';
            filas.Add(fila);
        }
        h.Set("matriz", filas);
        h.Set("margenModulos", margen);
    }
    // The position is fixed at 10 mm by 10 mm, and the test below counts on it when it picks the
    // row to measure and the edge of the box.
    for (const auto& [k, v] :
         std::initializer_list<std::pair<const char*, Value>>{{"x", 10},
                                                              {"y", 10},
                                                              {"ancho", ancho},
                                                              {"alto", alto},
                                                              {"color", "#000000"},
                                                              {"colorFondo", "#ffffff"},
                                                              {"mostrarTexto", lineal},
                                                              {"fuente", "Arial"},
                                                              {"tamano", 8},
                                                              {"rotacion", 0},
                                                              {"opacidad", 1},
                                                              {"zIndex", 1}})
        h.Set(k, v);
    return h;
}

// Linear cases fill `izquierda` and `derecha`, matrix cases fill `margen`, and the unused ones
// stay 0. The quiet zone check takes `izquierda` when it is not 0 and `margen` otherwise. Sizes
// are in mm.
struct Caso {
    const char* nombre;
    ZXing::BarcodeFormat formato;
    const char* texto;
    const char* tipo;
    int margen, izquierda, derecha;
    double ancho, alto;
};

class CodigoLegible : public ::testing::TestWithParam<std::tuple<Caso, int>> {};

// Every symbology drawn on a raster page reads back as its text, at several resolutions,
// and every bar is a whole number of equal modules wide (no uneven or seamed bars).
TEST_P(CodigoLegible, DecodesFromThePng) {
    const auto& [c, dpi] = GetParam();
    const Hash simbolo =
        Simbolo(c.formato, c.texto, c.tipo, c.margen, c.izquierda, c.derecha, c.ancho, c.alto);
    auto doc = Documento({Array{simbolo}}, c.ancho + 20, c.alto + 20);
    TempDir dir;
    TRenderizador r;
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    o.nDpi = dpi;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "b.png", o)) << r.cLastError;
    // The page number is added to the requested name, so asking for b.png gives b-001.png for the
    // first page.
    const Imagen img(dir / "b-001.png");
    ASSERT_TRUE(img.ok());
    // The view points into the pixels of `img` without copying them, so `img` must outlive it.
    // Cairo keeps a pixel as a 32-bit number, which on a little-endian machine lies in memory as
    // blue, green, red and a spare byte, hence BGRX.
    const ZXing::ImageView vista(cairo_image_surface_get_data(img.surface()), img.w(), img.h(),
                                 ZXing::ImageFormat::BGRX,
                                 cairo_image_surface_get_stride(img.surface()));
    const ZXing::Result leido =
        ZXing::ReadBarcode(vista, ZXing::DecodeHints().setFormats(c.formato));
    ASSERT_TRUE(leido.isValid()) << c.nombre << " at " << dpi;
    EXPECT_EQ(leido.text(), c.texto);

    // Run lengths along a row through the symbol's middle.
    const int y = static_cast<int>((10 + c.alto * 0.4) * dpi / 25.4);
    std::set<int> anchos;
    // `x0` is where the current black run began, or -1 outside a run; `primero` keeps the first
    // black pixel of the row. A run is stored when a white pixel ends it, which the 10 mm of page
    // to the right of the box provides.
    int x0 = -1, primero = -1;
    for (int x = 0; x < img.w(); ++x) {
        const bool negro = img.Px(x, y) == 0;
        EXPECT_TRUE(negro || img.Px(x, y) == 0xFFFFFF) << "grey pixel at " << x;
        if (negro && x0 < 0) x0 = x;
        if (negro && primero < 0) primero = x;
        if (!negro && x0 >= 0) {
            anchos.insert(x - x0);
            x0 = -1;
        }
    }
    ASSERT_FALSE(anchos.empty());
    // The narrowest bar is taken as one module, so the measured row must contain a bar one module
    // wide. With 3 px, bars of 6 and 9 pass and one of 7 fails. The same width scales the quiet
    // zone: at 2 px and 11 modules, the first bar must start at least 21 px from the box's edge,
    // one pixel being left for rounding.
    const int modulo = *anchos.begin();
    for (int a : anchos)
        EXPECT_EQ(a % modulo, 0) << c.nombre << " bar of " << a << " px, module " << modulo;
    // The quiet zone lies inside the box: blank from the box's edge for that many modules.
    EXPECT_GE(primero - static_cast<int>(10 * dpi / 25.4),
              (c.izquierda ? c.izquierda : c.margen) * modulo - 1);
}

// Four symbols at two resolutions make eight tests. The EAN-13 text must end in its right check
// digit: the first twelve digits, weighted 1 and 3 in turn, add up to 83, and 7 more reach 90.
INSTANTIATE_TEST_SUITE_P(
    Simbologias, CodigoLegible,
    ::testing::Combine(::testing::Values(Caso{"EAN13", ZXing::BarcodeFormat::EAN13, "5901234123457",
                                              "EAN13", 0, 11, 7, 50, 25},
                                         Caso{"Code128", ZXing::BarcodeFormat::Code128,
                                              "QV-2026/12 FACTURA", "CODE128", 0, 10, 10, 70, 20},
                                         Caso{"QR", ZXing::BarcodeFormat::QRCode,
                                              "https://example.com/factura/2026-0001", "QR", 4, 0,
                                              0, 30, 30},
                                         Caso{"DataMatrix", ZXing::BarcodeFormat::DataMatrix,
                                              "FACTURA 2026-0001", "DATAMATRIX", 1, 0, 0, 20, 20}),
                       ::testing::Values(150, 300)),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them to
        // be unique; this gives names such as EAN13_150.
        return std::string(std::get<0>(info.param).nombre) + "_" +
               std::to_string(std::get<1>(info.param));
    });

// An error symbol shows no modules (its message only, in red) and is counted.
TEST(TDibujoCodigoBarras, ErrorRecordDrawsNoModules) {
    // The record has an error text and neither `bits` nor `matriz`. Its colour is black, so a
    // module drawn by mistake would show as black pixels, which the red message does not produce.
    const Hash error{{"tipo", "barcode"},
                     {"barcodeTipo", ""},
                     {"texto", ""},
                     {"error", "Digito de control EAN-13 no valido."},
                     {"x", 10},
                     {"y", 10},
                     {"ancho", 60},
                     {"alto", 30},
                     {"color", "#000000"},
                     {"colorFondo", "#ffffff"},
                     {"zIndex", 1}};
    auto doc = Documento({Array{error}}, 80, 50);
    TempDir dir;
    TRenderizador r;
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    // A symbol with an error does not make the rendering fail: the call still succeeds, and the
    // problem is reported through the diagnostics checked at the end.
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "e.png", o));
    const Imagen img(dir / "e-001.png");
    int negros = 0;
    for (int y = 0; y < img.h(); ++y)
        for (int x = 0; x < img.w(); ++x) negros += img.Px(x, y) == 0;
    EXPECT_EQ(negros, 0);
    EXPECT_EQ(r.GetDiagnostico().nCodigosConError, 1);
    EXPECT_EQ(r.GetDiagnostico().aAvisos.front(),
              "Codigo de barras sin modulos en : Digito de control EAN-13 no valido.");
}

}  // namespace
}  // namespace qv
