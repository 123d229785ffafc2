#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/TDibujoTexto.h"
#include "engine/render/TRenderizador.h"
#include "tests/render/RenderTestUtil.h"

namespace qv {
namespace {

using namespace testing_render;
using render::TDibujoTexto;

constexpr double kDpi = 200;

struct Pagina {
    TempDir dir;
    TRenderizador r;
    std::unique_ptr<Imagen> img;
};

// One text record drawn alone on a 100 x 100 mm page at kDpi.
std::unique_ptr<Pagina> Dibujar(const Hash& texto) {
    auto p = std::make_unique<Pagina>();
    auto doc = Documento({Array{texto}}, 100, 100);
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    o.nDpi = kDpi;
    EXPECT_TRUE(p->r.RenderizarArchivo(*doc, p->dir / "t.png", o)) << p->r.cLastError;
    p->img = std::make_unique<Imagen>(p->dir / "t-001.png");
    return p;
}

int Px(double mm) {
    return static_cast<int>(mm * kDpi / 25.4);
}

// Ink of the page outside the box [x, x + w] x [y, y + h] (mm), allowing one pixel.
int TintaFuera(const Imagen& img, double x, double y, double w, double h) {
    return img.Tinta(0, 0, img.w(), img.h()) -
           img.Tinta(Px(x) - 1, Px(y) - 1, Px(x + w) + 2, Px(y + h) + 2);
}

struct CasoDesborde {
    const char* nombre;
    const char* modo;
    std::string texto;
    double ancho, alto, rotacion;
};

class TextoDentroDeSuCaja : public ::testing::TestWithParam<CasoDesborde> {};

// Texts whose real metrics need more room than their box stay inside it, in every fit
// mode and turned: drawn (ink inside) and nothing outside.
TEST_P(TextoDentroDeSuCaja, NoInkOutsideTheBox) {
    const CasoDesborde& c = GetParam();
    Hash t = Texto(20, 30, c.ancho, c.alto, c.texto, 10);
    t.Set("modoAjusteTexto", c.modo);
    t.Set("ajusteLinea", std::string(c.modo) == "wrap");
    t.Set("rotacion", c.rotacion);
    t.Set("alineacion", "right");
    auto p = Dibujar(t);
    ASSERT_TRUE(p->img->ok());
    EXPECT_GT(p->img->Tinta(0, 0, p->img->w(), p->img->h()), 50);
    EXPECT_EQ(TintaFuera(*p->img, 20, 30, c.ancho, c.alto), 0);
}

// "W" is far wider than the engine's average character, so its line estimate is short.
const std::string kAnchas = "WWWWWW MMMMMM WWWWWW MMMMMM WWWWWW MMMMMM";
INSTANTIATE_TEST_SUITE_P(
    Modos, TextoDentroDeSuCaja,
    ::testing::Values(CasoDesborde{"wrap", "wrap", kAnchas, 40, 8, 0},
                      CasoDesborde{"wrapSinSitio", "wrap", kAnchas + kAnchas + kAnchas, 30, 8, 0},
                      CasoDesborde{"truncate", "truncate", kAnchas, 30, 6, 0},
                      CasoDesborde{"shrink", "shrink", kAnchas, 30, 6, 0},
                      CasoDesborde{"condense", "condense", kAnchas, 30, 6, 0},
                      CasoDesborde{"palabraLarga", "wrap",
                                   "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 20, 20, 0},
                      CasoDesborde{"girado", "wrap", kAnchas, 8, 40, 90}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A text the engine's estimate fits but real metrics do not is condensed (counted as
// adjusted); one that fits neither way is clipped (counted as clipped).
TEST(TDibujoTexto, AdjustmentsAreCounted) {
    auto condensado = Dibujar(Texto(10, 10, 40, 8, kAnchas, 10));
    EXPECT_EQ(condensado->r.GetDiagnostico().nTextosAjustados, 1);
    EXPECT_EQ(condensado->r.GetDiagnostico().nTextosRecortados, 0);
    auto recortado = Dibujar(Texto(10, 10, 30, 8, kAnchas + kAnchas + kAnchas, 10));
    EXPECT_EQ(recortado->r.GetDiagnostico().nTextosAjustados, 0);
    EXPECT_EQ(recortado->r.GetDiagnostico().nTextosRecortados, 1);
    auto cabe = Dibujar(Texto(10, 10, 80, 10, "Cabe sin ajustes", 10));
    EXPECT_EQ(
        cabe->r.GetDiagnostico().nTextosAjustados + cabe->r.GetDiagnostico().nTextosRecortados, 0);
}

// Alignment places the ink: right and bottom to the box's far edges, centre between.
TEST(TDibujoTexto, AlignmentPlacesTheLines) {
    struct Caso {
        const char* h;
        const char* v;
        bool derecha, abajo;
    };
    for (const Caso& c : {Caso{"left", "top", false, false}, Caso{"right", "bottom", true, true},
                          Caso{"right", "top", true, false}, Caso{"left", "bottom", false, true}}) {
        Hash t = Texto(10, 10, 80, 40, "Hola", 12);
        t.Set("alineacion", c.h);
        t.Set("alineacionVertical", c.v);
        auto p = Dibujar(t);
        const Imagen& img = *p->img;
        const int izq = img.Tinta(Px(10), Px(10), Px(50), Px(50)),
                  der = img.Tinta(Px(50), Px(10), Px(90), Px(50));
        const int arr = img.Tinta(Px(10), Px(10), Px(90), Px(30)),
                  abj = img.Tinta(Px(10), Px(30), Px(90), Px(50));
        EXPECT_EQ(der > 0, c.derecha) << c.h << " " << c.v;
        EXPECT_EQ(izq > 0, !c.derecha) << c.h << " " << c.v;
        EXPECT_EQ(abj > 0, c.abajo) << c.h << " " << c.v;
        EXPECT_EQ(arr > 0, !c.abajo) << c.h << " " << c.v;
    }
}

// Lines are as tall as the engine counts them: (size + spacing) points each, so the
// fourth line of 10 pt text with 2 pt spacing starts 3 x 12 pt below the first.
TEST(TDibujoTexto, LineSpacingFollowsTheEngine) {
    Hash t = Texto(10, 10, 80, 60, "A\nB\nC\nD", 10);
    t.Set("interlineado", 2);
    auto p = Dibujar(t);
    const double linea = 12 * 0.352777777777778;
    // Each line's ink lies within its own band.
    for (int i = 0; i < 4; ++i) {
        const double y0 = 10 + i * linea;
        EXPECT_GT(p->img->Tinta(Px(10), Px(y0), Px(20), Px(y0 + linea)), 0) << i;
    }
    EXPECT_EQ(p->img->Tinta(Px(10), Px(10 + 4 * linea + 0.5), Px(90), Px(70)), 0);
}

// The engine's estimate of lines, as its paginator counts them.
TEST(TDibujoTexto, EngineLineEstimate) {
    struct Caso {
        std::string texto;
        double ancho;
        bool ajuste;
        int lineas;
    };
    const std::string a27(27, 'a'), a28(28, 'a');
    for (const Caso& c : {Caso{a27, 50, true, 1}, Caso{a28, 50, true, 2}, Caso{a28, 50, false, 1},
                          Caso{"uno\ndos\n", 50, true, 3}, Caso{"", 50, true, 1},
                          Caso{"aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb", 50, true, 2},
                          Caso{"ñññññññññññññññññññññññññññ", 50, true, 1}}) {
        EXPECT_EQ(TDibujoTexto::LineasEstimadas(c.texto, c.ancho, 10, c.ajuste), c.lineas)
            << c.texto;
    }
}

// Formatted runs and rich text: every piece of text reaches the page, styles reach the
// fonts, and markup never shows as text.
TEST(TDibujoTexto, RunsAndRichTextKeepTextAndStyles) {
    Hash f = Texto(10, 10, 150, 10, "Total: 12,50 EUR", 10);
    f.Set("tipo", "texto_formateado");
    f.Set("runs", Array{Hash{{"cText", "Total: "}},
                        Hash{{"cText", "12,50"}, {"lBold", true}, {"cColor", "#ff0000"}},
                        Hash{{"cText", " EUR"}, {"lItalic", true}}});
    const Hash rico{{"tipo", "texto_enriquecido"},
                    {"x", 10},
                    {"y", 40},
                    {"ancho", 150},
                    {"alto", 60},
                    {"contentFormat", "html"},
                    {"content",
                     "<p>Hola <b>negrita</b> &amp; <i>cursiva</i></p><blink>raro</blink>"
                     "<script>oculto()</script><ul><li>uno</li><li>dos</li></ul><p>a<br>b"},
                    {"overflow", "hidden"},
                    {"colorFondo", "transparent"},
                    {"zIndex", 1}};
    auto doc = Documento({Array{f, rico}});
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "rt.pdf", {})) << r.cLastError;
    const std::string texto = TextoPdf(dir / "rt.pdf", 1);
    for (const char* esperado :
         {"Total: 12,50 EUR", "Hola negrita & cursiva", "raro", "\xE2\x80\xA2 uno", "dos"}) {
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
    }
    EXPECT_EQ(texto.find('<'), std::string::npos) << texto;
    EXPECT_EQ(texto.find("oculto"), std::string::npos) << texto;
    const std::string fuentes = Shell("pdffonts '" + dir / "rt.pdf" + "'");
    EXPECT_NE(fuentes.find("LiberationSans-Bold"), std::string::npos) << fuentes;
    EXPECT_NE(fuentes.find("LiberationSans-Italic"), std::string::npos) << fuentes;
}

}  // namespace
}  // namespace qv
