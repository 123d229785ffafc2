#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/CairoRecursos.h"
#include "engine/render/TRenderizador.h"
#include "tests/render/RenderTestUtil.h"

namespace qv {
namespace {

using namespace testing_render;

std::string Base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return out;
}

cairo_status_t Acumular(void* closure, const unsigned char* data, unsigned int n) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
    return CAIRO_STATUS_SUCCESS;
}

// A 40 x 20 PNG: red on the left half, blue on the right.
std::string PngDosColores() {
    render::SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20));
    render::CairoPtr cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), 1, 0, 0);
    cairo_rectangle(cr.get(), 0, 0, 20, 20);
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 1);
    cairo_rectangle(cr.get(), 20, 0, 20, 20);
    cairo_fill(cr.get());
    std::string png;
    cairo_surface_write_to_png_stream(s.get(), Acumular, &png);
    return png;
}

// A 16 x 16 JPEG of one green.
std::string JpegVerde() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long n = 0;
    jpeg_mem_dest(&c, &buf, &n);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> fila(16 * 3);
    for (int x = 0; x < 16; ++x) {
        fila[x * 3] = 0;
        fila[x * 3 + 1] = 160;
        fila[x * 3 + 2] = 0;
    }
    while (c.next_scanline < 16) {
        unsigned char* p = fila.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), n);
    std::free(buf);
    return out;
}

Hash RegistroImagen(double x, double y, double w, double h, const std::string& mime,
            const std::string& bytes, const std::string& ajuste, bool proporcion = true) {
    return Hash{{"tipo", "imagen"},
                {"x", x},
                {"y", y},
                {"ancho", w},
                {"alto", h},
                {"dataUri", "data:" + mime + ";base64," + Base64(bytes)},
                {"mime", mime},
                {"error", ""},
                {"ajuste", ajuste},
                {"mantenerProporcion", proporcion},
                {"colorFondo", "#ffffff"},
                {"zIndex", 1}};
}

bool Rojo(std::uint32_t p) {
    return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
}
bool Azul(std::uint32_t p) {
    return ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) > 200;
}

// Scaling modes of a 2:1 picture in a square box, a JPEG, and a record without a picture.
TEST(TDibujoImagen, ScalingModesJpegAndPlaceholder) {
    const std::string png = PngDosColores();
    Hash sinImagen{
        {"tipo", "imagen"}, {"x", 10},       {"y", 110},   {"ancho", 30},
        {"alto", 30},       {"dataUri", ""}, {"mime", ""}, {"error", "Imagen no disponible"},
        {"id", "logo"},     {"zIndex", 1}};
    auto doc =
        Documento({Array{RegistroImagen(10, 10, 40, 40, "image/png", png, "contain"),
                         RegistroImagen(60, 10, 40, 40, "image/png", png, "fill"),
                         RegistroImagen(110, 10, 40, 40, "image/png", png, "cover"),
                         RegistroImagen(10, 60, 40, 40, "image/jpeg", JpegVerde(), "contain"), sinImagen}},
                  160, 150);
    TempDir dir;
    TRenderizador r;
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    o.nDpi = 100;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "i.png", o)) << r.cLastError;
    const Imagen img(dir / "i-001.png");
    // contain: 40 x 20 in the middle of the box, blank above and below.
    EXPECT_TRUE(Rojo(img.Mm(20, 30, 100)));
    EXPECT_TRUE(Azul(img.Mm(40, 30, 100)));
    EXPECT_EQ(img.Mm(30, 15, 100), 0xFFFFFFu);
    // fill: the whole box.
    EXPECT_TRUE(Rojo(img.Mm(65, 12, 100)));
    EXPECT_TRUE(Azul(img.Mm(95, 48, 100)));
    // cover: full height, cut at the sides, so the box's left quarter is red to the top.
    EXPECT_TRUE(Rojo(img.Mm(112, 12, 100)));
    EXPECT_TRUE(Azul(img.Mm(148, 48, 100)));
    const std::uint32_t verde = img.Mm(30, 80, 100);
    EXPECT_LT((verde >> 16) & 0xFF, 30u);
    EXPECT_GT((verde >> 8) & 0xFF, 130u);
    EXPECT_EQ(r.GetDiagnostico().nImagenesNoDibujadas, 1);
    EXPECT_EQ(r.GetDiagnostico().aAvisos.front(),
              "Imagen no dibujada en logo: Imagen no disponible");
    EXPECT_NE(img.Mm(25, 125, 100), 0xFFFFFFu);  // the placeholder's cross
}

// Charts from their records: labels and values legible, series coloured.
TEST(TDibujoGrafico, BarPieAndCrossTable) {
    const Array puntos{Hash{{"label", "Enero"}, {"value", 120}},
                       Hash{{"label", "Febrero"}, {"value", 80}},
                       Hash{{"label", "Marzo"}, {"value", 150}}};
    const Hash barras{{"tipo", "bar"},
                      {"puntos", puntos},
                      {"x", 10},
                      {"y", 10},
                      {"ancho", 90},
                      {"alto", 60},
                      {"spec", Hash{{"cTitle", "Ventas trimestre"}}},
                      {"zIndex", 1}};
    Hash tarta = barras.Clone();
    tarta.Set("tipo", "pie");
    tarta.Set("y", 80);
    tarta.Set("spec", Hash{{"aColors", Array{"#ff0000", "#00ff00", "#0000ff"}}});
    const Hash cruzada{{"tipo", "crosstab"},
                       {"filas", Hash{{"Norte", "Norte"}, {"Sur", "Sur"}}},
                       {"columnas", Hash{{"2025", "2025"}, {"2026", "2026"}}},
                       {"celdas", Hash{{"Norte", Hash{{"2025", 10}, {"2026", Value::Num(12.5, 2)}}},
                                       {"Sur", Hash{{"2026", 7}}}}},
                       {"x", 110},
                       {"y", 10},
                       {"ancho", 90},
                       {"alto", 30},
                       {"zIndex", 1}};
    auto doc = Documento({Array{barras, tarta, cruzada}});
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "g.pdf", {})) << r.cLastError;
    const std::string texto = TextoPdf(dir / "g.pdf", 1);
    for (const char* e : {"Ventas trimestre", "Enero", "Febrero", "Marzo", "150", "Marzo (150)",
                          "Norte", "Sur", "2025", "2026", "12.50"}) {
        EXPECT_NE(texto.find(e), std::string::npos) << e << "\n" << texto;
    }
    const Imagen img(Rasterizar(dir / "g.pdf", 1, 50, dir.path()));
    // The pie's first slice (red) starts at twelve o'clock and runs clockwise.
    // Centre (37.8, 110), radius 24.8 mm: the first slice, 123 degrees, lies at 30 degrees past
    // twelve.
    EXPECT_TRUE(Rojo(img.Mm(48.2, 104, 50))) << std::hex << img.Mm(48.2, 104, 50);
    EXPECT_FALSE(Rojo(img.Mm(27.4, 104, 50)));
    EXPECT_EQ(r.GetDiagnostico().hRegistrosPorTipo.at("pie"), 1);
}

}  // namespace
}  // namespace qv
