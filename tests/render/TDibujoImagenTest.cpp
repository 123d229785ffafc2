#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/CairoRecursos.h"
#include "engine/render/TRenderizador.h"
#include "tests/render/RenderImagenes.h"
#include "tests/render/RenderTestUtil.h"

namespace qv {
namespace {

using namespace testing_render;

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
