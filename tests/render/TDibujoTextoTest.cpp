#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/CairoRecursos.h"
#include "engine/render/TDibujoTexto.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TRegistro.h"
#include "engine/render/TRenderizador.h"
#include "engine/render/TSuperficieCairo.h"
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
    // Past `tope` the count stops: a 5 MB text is not gone through to learn it overflows.
    const std::string largo(5 << 20, 'a');
    EXPECT_EQ(TDibujoTexto::LineasEstimadas(largo, 50, 10, true, 3), 4);
    EXPECT_EQ(TDibujoTexto::LineasEstimadas(std::string(5 << 20, '\n'), 50, 10, true, 3), 4);
}

// The same 100 x 100 mm page drawn by a text painter alone, whose pieces of laid-out text
// can be limited.
class Hoja {
  public:
    explicit Hoja(std::size_t pieza = 0)
        : sup_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, Px(100), Px(100))) {
        if (pieza) textos_.LimitarPiezas(pieza);
    }
    void Dibujar(const Hash& registro) {
        render::CairoPtr cr(cairo_create(sup_.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        cairo_scale(cr.get(), kDpi / 25.4, kDpi / 25.4);
        render::TSuperficieCairo s(cr.get());
        const render::TLienzo l(s, true, kDpi / 25.4);
        textos_.Texto(l, render::TRegistro(registro));
        cairo_surface_flush(sup_.get());
    }
    bool MismosPixeles(const Hoja& otra) const {
        const int alto = cairo_image_surface_get_height(sup_.get());
        const int paso = cairo_image_surface_get_stride(sup_.get());
        return std::memcmp(cairo_image_surface_get_data(sup_.get()),
                           cairo_image_surface_get_data(otra.sup_.get()),
                           static_cast<std::size_t>(alto) * paso) == 0;
    }
    const render::TDiagnosticoRender& diag() const { return diag_; }

  private:
    render::TMapaFuentes fuentes_;
    render::TDiagnosticoRender diag_;
    render::TDibujoTexto textos_{fuentes_, diag_};
    render::SurfacePtr sup_;
};

std::string Repetir(const std::string& pieza, std::size_t veces) {
    std::string out;
    out.reserve(pieza.size() * veces);
    for (std::size_t i = 0; i < veces; ++i) out += pieza;
    return out;
}

// A text is laid out piece by piece, each piece's last line starting the next one: pieces
// of a few dozen bytes draw exactly what one layout draws, in every fit mode, with
// paragraph ends, justification, styled runs and marks that join the letter before.
TEST(TDibujoTexto, PiecesDrawLikeOneLayout) {
    const std::string lorem =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. ";
    const std::string parrafos = Repetir(lorem, 3) + "\n" + Repetir(lorem, 2) + "\n\n" + lorem;
    Hash formateado = Texto(5, 5, 90, 90, Repetir("Total: 12,50 EUR y mas texto. ", 12), 9);
    formateado.Set("tipo", "texto_formateado");
    Array runs;
    for (int i = 0; i < 12; ++i) {
        runs.Add(Hash{{"cText", "Total: "}});
        runs.Add(
            Hash{{"cText", "12,50"}, {"lBold", true}, {"cColor", "#ff0000"}, {"nFontSize", 12}});
        runs.Add(Hash{{"cText", " EUR y mas texto. "}, {"lItalic", true}});
    }
    formateado.Set("runs", runs);
    struct Caso {
        const char* nombre;
        Hash registro;
    };
    auto texto = [](const std::string& t, const char* modo, const char* alineacion, double alto) {
        Hash h = Texto(5, 5, 90, alto, t, 9);
        h.Set("modoAjusteTexto", modo);
        h.Set("alineacion", alineacion);
        return h;
    };
    std::vector<Caso> casos{
        {"parrafos", texto(parrafos, "wrap", "left", 90)},
        {"justificado", texto(parrafos, "wrap", "justify", 90)},
        {"desborda", texto(Repetir(lorem, 20), "wrap", "right", 30)},
        {"palabraLarga", texto(std::string(1500, 'x') + " fin", "wrap", "left", 90)},
        {"marcas", texto(Repetir("pingu\xCC\x88ino cafe\xCC\x81 ", 60), "wrap", "center", 90)},
        {"formateado", formateado},
        {"truncado", texto(parrafos, "truncate", "right", 90)},
        {"encogido", texto(parrafos, "shrink", "left", 20)},
        {"condensado", texto(parrafos, "condense", "center", 20)},
    };
    casos[0].registro.Set("finalesParrafo", Array{false, true, true});
    casos[0].registro.Set("espaciadoParrafo", 4);
    casos[1].registro.Set("interlineado", 2);
    for (const Caso& c : casos) {
        Hoja entera, troceada(40);
        entera.Dibujar(c.registro);
        troceada.Dibujar(c.registro);
        EXPECT_TRUE(entera.MismosPixeles(troceada)) << c.nombre;
        EXPECT_EQ(entera.diag().nTextosRecortados, troceada.diag().nTextosRecortados) << c.nombre;
        EXPECT_EQ(entera.diag().nTextosAjustados, troceada.diag().nTextosAjustados) << c.nombre;
    }
}

// A box shows a few lines of a text of megabytes: they are the lines a short text with the
// same start shows, and the text is counted as clipped. Hostile texts (one word without
// blanks, line feeds only) draw their first lines too.
TEST(TDibujoTexto, HugeTextsDrawTheFirstLinesOfAShortOne) {
    struct Caso {
        const char* nombre;
        std::string pieza;
        const char* modo;
        int recortados;  // one line cut by "truncate" is not counted
    };
    for (const Caso& c :
         {Caso{"palabras", "palabra ", "wrap", 1}, Caso{"sinBlancos", "x", "wrap", 1},
          Caso{"saltos", "linea\n", "wrap", 1}, Caso{"saltosTruncados", "linea\n", "truncate", 1},
          Caso{"lineaTruncada", "palabra ", "truncate", 0}}) {
        const std::string enorme = Repetir(c.pieza, (5u << 20) / c.pieza.size());
        const std::string corto = enorme.substr(0, 800);
        Hash h = Texto(10, 10, 80, 10, enorme, 10);
        h.Set("modoAjusteTexto", c.modo);
        auto grande = Dibujar(h);
        h.Set("texto", corto);
        auto pequeno = Dibujar(h);
        ASSERT_TRUE(grande->img->ok() && pequeno->img->ok()) << c.nombre;
        const Imagen& a = *grande->img;
        EXPECT_GT(a.Tinta(0, 0, a.w(), a.h()), 100) << c.nombre;
        EXPECT_EQ(TintaFuera(a, 10, 10, 80, 10), 0) << c.nombre;
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a.surface()),
                              cairo_image_surface_get_data(pequeno->img->surface()),
                              static_cast<std::size_t>(a.h()) *
                                  cairo_image_surface_get_stride(a.surface())),
                  0)
            << c.nombre;
        EXPECT_EQ(grande->r.GetDiagnostico().nTextosRecortados, c.recortados) << c.nombre;
        EXPECT_EQ(pequeno->r.GetDiagnostico().nTextosRecortados, c.recortados) << c.nombre;
    }
}

// Texts of megabytes in the other fit modes and kinds stay in their box and are counted as
// clipped: shrinking and condensing stop at the smallest size the engine draws. A long
// unwrapped line shows the part its alignment puts in the box: its end when aligned right.
TEST(TDibujoTexto, HugeTextsStayInTheirBoxInEveryMode) {
    const std::string palabras = Repetir("palabra ", (5u << 20) / 8);
    struct Caso {
        const char* nombre;
        Hash registro;
        int recortados;
    };
    auto texto = [](const std::string& t, const char* modo, const char* alineacion) {
        Hash h = Texto(10, 10, 80, 10, t, 10);
        h.Set("modoAjusteTexto", modo);
        h.Set("alineacion", alineacion);
        return h;
    };
    Hash formateado = texto(palabras, "wrap", "left");
    formateado.Set("tipo", "texto_formateado");
    formateado.Set("runs", Array{Hash{{"cText", palabras.substr(0, 100)}, {"lBold", true}},
                                 Hash{{"cText", palabras.substr(100)}}});
    const Hash rico{{"tipo", "texto_enriquecido"},
                    {"x", 10},
                    {"y", 10},
                    {"ancho", 80},
                    {"alto", 10},
                    {"contentFormat", "html"},
                    {"overflow", "hidden"},
                    {"content", Repetir("<p>Hola <b>negrita</b> &amp; <i>cursiva</i></p>", 100000) +
                                    Repetir("</i>", 100000) + Repetir("& ", 100000)}};
    std::vector<Caso> casos{
        {"encogido", texto(palabras, "shrink", "left"), 1},
        {"condensado", texto(palabras, "condense", "center"), 1},
        {"truncadoCentro", texto(palabras, "truncate", "center"), 0},
        {"parrafosEncogidos", texto(Repetir("linea\n", 1 << 20), "shrink", "right"), 1},
        {"formateado", formateado, 1},
        {"enriquecido", rico, 1},
    };
    for (const Caso& c : casos) {
        auto p = Dibujar(c.registro);
        ASSERT_TRUE(p->img->ok()) << c.nombre;
        EXPECT_EQ(TintaFuera(*p->img, 10, 10, 80, 10), 0) << c.nombre;
        EXPECT_EQ(p->r.GetDiagnostico().nTextosRecortados, c.recortados) << c.nombre;
    }
    // Aligned right, the line's wide end fills the box as the same end alone does.
    const std::string cola = std::string(60, 'W');
    Hash h = texto(Repetir("i", 5 << 20) + cola, "truncate", "right");
    auto enorme = Dibujar(h);
    h.Set("texto", cola);
    auto sola = Dibujar(h);
    const int tinta = sola->img->Tinta(Px(10), Px(10), Px(90), Px(20));
    EXPECT_GT(tinta, 1000);
    EXPECT_NEAR(enorme->img->Tinta(Px(10), Px(10), Px(90), Px(20)), tinta, tinta / 50);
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

namespace qv {
namespace {

// A character no installed font has is drawn as a visible box in every format, PDF
// included (its font's .notdef glyph), and a warning names it and the object.
TEST(TDibujoTexto, CharactersWithoutAFontShowAsABoxAndAreNamed) {
    // A private-use code point of plane 15: no font this project installs draws it.
    const Hash texto = Texto(10, 10, 60, 30, "\xF3\xB0\x80\x80", 60);
    const Hash conId = [&] {
        Hash h = texto.Clone();
        h.Set("id", "sinfuente");
        return h;
    }();
    for (const char* salida : {"t.pdf", "t.png", "t.svg"}) {
        SCOPED_TRACE(salida);
        TempDir dir;
        auto doc = Documento({Array{conId}}, 100, 100);
        TRenderizador r;
        TRenderizador::TOpciones o;
        TRenderizador::FormatoDeRuta(salida, o.eFormato);
        o.nDpi = 60;
        ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / salida, o)) << r.cLastError;
        const std::vector<std::string>& avisos = r.GetDiagnostico().aAvisos;
        EXPECT_NE(std::find(avisos.begin(), avisos.end(),
                            "Caracteres sin fuente en sinfuente, dibujados como recuadro: U+F0000"),
                  avisos.end())
            << (avisos.empty() ? std::string("no warning") : avisos.front());
        if (std::string(salida) == "t.pdf") {
            TempDir ras;
            const Imagen img(Rasterizar(dir / salida, 1, 60, ras.path()));
            ASSERT_TRUE(img.ok());
            EXPECT_GT(img.Tinta(0, 0, img.w(), img.h()), 20);
        } else if (std::string(salida) == "t.png") {
            const Imagen img(dir / "t-001.png");
            ASSERT_TRUE(img.ok());
            EXPECT_GT(img.Tinta(0, 0, img.w(), img.h()), 20);
        }
    }
}

}  // namespace
}  // namespace qv
