#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/TRenderizador.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/FileSizeLimit.h"

namespace qv {
namespace {

using namespace testing_render;

bool Cerca(std::uint32_t px, std::uint32_t rgb, int tol = 24) {
    for (int s = 0; s < 24; s += 8) {
        if (std::abs(static_cast<int>((px >> s) & 0xFF) - static_cast<int>((rgb >> s) & 0xFF)) >
            tol)
            return false;
    }
    return true;
}

struct Caja {
    double x, y, w, h;
};

// Ink outside the given boxes (each grown by `margen` mm) on a page rasterised at `dpi`.
int TintaFuera(const Imagen& img, const std::vector<Caja>& cajas, double dpi, double margen = 0.6) {
    int n = 0;
    const double k = dpi / 25.4;
    for (int y = 0; y < img.h(); ++y) {
        for (int x = 0; x < img.w(); ++x) {
            if (img.Px(x, y) == 0xFFFFFF) continue;
            bool dentro = false;
            for (const Caja& c : cajas) {
                dentro = dentro || (x >= (c.x - margen) * k && x <= (c.x + c.w + margen) * k &&
                                    y >= (c.y - margen) * k && y <= (c.y + c.h + margen) * k);
            }
            n += !dentro;
        }
    }
    return n;
}

// Three pages, each with its own filled box and texts: poppler finds each text on its own
// page only, the fill colour at the box's centre, and nothing outside the drawn boxes.
TEST(TRenderizador, PdfPagesShowTheirTextsAndFillsAndNothingElse) {
    const std::vector<std::string> colores{"#cc2222", "#22aa44", "#2244cc"};
    const std::vector<std::uint32_t> rgb{0xcc2222, 0x22aa44, 0x2244cc};
    const std::vector<std::string> palabras{"Albaran", "Bicicleta", "Camaleon"};
    std::vector<Array> paginas;
    for (int i = 0; i < 3; ++i) {
        paginas.push_back(
            Array{Rect(20, 30, 60, 40, colores[i], true),
                  Texto(20, 100, 120, 10, palabras[i] + " pagina " + std::to_string(i + 1)),
                  Texto(100, 30, 80, 20, "Importe total: 1.234,56 EUR")});
    }
    auto doc = Documento(paginas);
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "doc.pdf", {})) << r.cLastError;
    EXPECT_EQ(r.GetDiagnostico().nPaginas, 3);
    EXPECT_EQ(r.GetDiagnostico().hRegistrosPorTipo.at("texto"), 6);
    for (int i = 0; i < 3; ++i) {
        const std::string texto = TextoPdf(dir / "doc.pdf", i + 1);
        EXPECT_NE(texto.find(palabras[i] + " pagina " + std::to_string(i + 1)), std::string::npos)
            << texto;
        EXPECT_NE(texto.find("Importe total: 1.234,56 EUR"), std::string::npos) << texto;
        for (int j = 0; j < 3; ++j) {
            if (j != i) {
                EXPECT_EQ(texto.find(palabras[j]), std::string::npos) << texto;
            }
        }
        const Imagen img(Rasterizar(dir / "doc.pdf", i + 1, 50, dir.path()));
        ASSERT_TRUE(img.ok());
        EXPECT_TRUE(Cerca(img.Mm(50, 50, 50), rgb[i])) << std::hex << img.Mm(50, 50, 50);
        EXPECT_EQ(TintaFuera(img, {{20, 30, 60, 40}, {20, 100, 120, 10}, {100, 30, 80, 20}}, 50),
                  0);
    }
}

// Records are drawn by "zIndex", not by their place in the page.
TEST(TRenderizador, StackingFollowsZIndex) {
    Hash abajo = Rect(10, 10, 50, 50, "#ff0000");
    Hash arriba = Rect(30, 30, 50, 50, "#0000ff");
    abajo.Set("zIndex", 5);
    arriba.Set("zIndex", 2);
    auto doc = Documento({Array{abajo, arriba}}, 100, 100);
    TempDir dir;
    TRenderizador r;
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    o.nDpi = 100;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "z.png", o)) << r.cLastError;
    const Imagen img(dir / "z-001.png");
    EXPECT_EQ(img.Mm(45, 45, 100), 0xff0000u);  // the overlap shows the higher zIndex
    EXPECT_EQ(img.Mm(70, 70, 100), 0x0000ffu);
}

// Records may be held back and drawn over the page later only when nothing of the page
// is drawn after them: by zIndex, then by position within a level.
TEST(TRenderizador, RecordsDrawnLastAreThoseAfterEveryOtherInStackingOrder) {
    const auto pagina = [](std::vector<Value> niveles) {
        Array objetos;
        for (const Value& z : niveles) {
            Hash r = Rect(0, 0, 1, 1, "#000000");
            if (!z.IsNil()) r.Set("zIndex", z);
            objetos.Add(r);
        }
        return Hash{{"objetos", objetos}};
    };
    struct Caso {
        const char* nombre;
        std::vector<Value> niveles;
        std::vector<std::int64_t> posiciones;
        bool ultimas;
    } casos[] = {
        {"none asked", {Value(1), Value(2)}, {}, true},
        {"last by position", {Value(1), Value(1), Value(1)}, {3}, true},
        {"first by position, one level", {Value(1), Value(1)}, {1}, false},
        {"first by position, higher level", {Value(9), Value(1), Value(1)}, {1}, true},
        {"two of them at the end", {Value(1), Value(2), Value(2)}, {2, 3}, true},
        {"one of two under another", {Value(1), Value(3), Value(2)}, {1, 2}, false},
        {"a level given as text", {Value("7"), Value(2)}, {1}, true},
        {"no such record", {Value(1)}, {2}, false},
        {"not a number", {Value(std::nan("")), Value(1)}, {2}, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(TRenderizador::SeDibujanAlFinal(pagina(c.niveles), c.posiciones), c.ultimas) << c.nombre;
    }
}

// Levels read from records of several layouts on one page, in turns: plain records with
// the level at different places (next to other numbers), records derived from one
// prototype with a level of their own or the prototype's, records without one (level 0).
TEST(TRenderizador, LevelsOfRecordsInSeveralLayouts) {
    Hash prototipo = Rect(0, 0, 1, 1, "#000000");
    prototipo.Set("zIndex", 1);
    const std::size_t z = static_cast<std::size_t>(prototipo.IndexOf("zIndex"));
    const auto derivado = [&](std::optional<int> nivel) {
        Hash d = prototipo.Derivado();
        if (nivel) d.SetAt(z, *nivel);
        return d;
    };
    const Hash primero{{"zIndex", 5}, {"tipo", "rectangulo"}, {"x", 2000}};
    const Hash segundo{{"x", 1000}, {"zIndex", 3}, {"tipo", "rectangulo"}};
    const Hash sinNivel{{"alto", 500}, {"x", 600}, {"tipo", "rectangulo"}};
    Array objetos;
    for (int i = 0; i < 20; ++i) {
        objetos.Add(primero)
            .Add(derivado(9 + i))
            .Add(segundo)
            .Add(derivado(std::nullopt))
            .Add(sinNivel);
    }
    const Hash pagina{{"objetos", objetos}};
    const std::int64_t n = static_cast<std::int64_t>(objetos.size());
    struct Caso {
        const char* nombre;
        std::vector<std::int64_t> posiciones;
        bool ultimas;
    } casos[] = {
        {"the highest, derived with a level of its own", {n - 3}, true},
        {"a derived one below it", {n - 8}, false},
        {"the two highest", {n - 8, n - 3}, true},
        {"a level given first", {n - 4}, false},
        {"a level given second", {n - 2}, false},
        {"a derived one with the prototype's level", {n - 1}, false},
        {"without a level", {n}, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(TRenderizador::SeDibujanAlFinal(pagina, c.posiciones), c.ultimas) << c.nombre;
    }
}

// Shapes by their attributes: an ellipse leaves its box's corners blank, a rounded
// rectangle its corners, a half-transparent fill blends, borders only on flagged sides,
// a horizontal line runs through the middle of its box.
TEST(TRenderizador, ShapesDrawTheirAttributes) {
    Hash elipse = Rect(10, 10, 40, 20, "#00aa00");
    elipse.Set("tipo", "elipse");
    Hash redondo = Rect(60, 10, 30, 30, "#aa0000");
    redondo.Set("redondeo", 100);
    Hash medio = Rect(10, 50, 20, 20, "#0000ff");
    medio.Set("opacidadRelleno", 0.5);
    Hash lados = Rect(40, 50, 30, 20, "transparent");
    lados.Set("bordeIzquierdo", true);
    lados.Set("grosorBorde", 1);
    const Hash linea{{"tipo", "linea"},   {"x", 10},
                     {"y", 80},           {"ancho", 80},
                     {"alto", 10},        {"color", "#000000"},
                     {"grosor", 1},       {"orientacion", "horizontal"},
                     {"estilo", "solid"}, {"zIndex", 1}};
    auto doc = Documento({Array{elipse, redondo, medio, lados, linea}}, 100, 100);
    TempDir dir;
    TRenderizador r;
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    o.nDpi = 100;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "f.png", o)) << r.cLastError;
    const Imagen img(dir / "f-001.png");
    EXPECT_EQ(img.Mm(30, 20, 100), 0x00aa00u);
    EXPECT_EQ(img.Mm(11, 11, 100), 0xffffffu);
    EXPECT_EQ(img.Mm(75, 25, 100), 0xaa0000u);
    EXPECT_EQ(img.Mm(61, 11, 100), 0xffffffu);
    EXPECT_TRUE(Cerca(img.Mm(20, 60, 100), 0x7f7fff, 3)) << std::hex << img.Mm(20, 60, 100);
    EXPECT_EQ(img.Mm(40, 60, 100), 0x000000u);  // the left border
    EXPECT_EQ(img.Mm(70, 60, 100), 0xffffffu);  // no right border
    EXPECT_EQ(img.Mm(55, 50, 100), 0xffffffu);  // no top border
    EXPECT_EQ(img.Mm(50, 85, 100), 0x000000u);  // the line at mid height
    EXPECT_EQ(img.Mm(50, 81, 100), 0xffffffu);
}

// A spooled document is read page by page; every page comes out.
TEST(TRenderizador, SpooledDocumentIsDrawnWhole) {
    auto doc = Documento({});
    doc->EnablePageSpooling();
    for (int i = 1; i <= 40; ++i)
        doc->AddPagina(Array{Texto(20, 20, 100, 10, "Hoja " + std::to_string(i))});
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "s.pdf", {})) << r.cLastError;
    EXPECT_EQ(Shell("pdfinfo '" + dir / "s.pdf" + "' | awk '/^Pages:/ {print $2}'"), "40\n");
    EXPECT_NE(TextoPdf(dir / "s.pdf", 40).find("Hoja 40"), std::string::npos);
}

// A page whose file could not be written stays in memory: the run reports the spool
// error, and the document is still drawn whole, that page included.
TEST(TRenderizador, APageKeptInMemoryAfterAFailedWriteIsDrawn) {
    TempDir spool, dir;
    const char* previo = std::getenv("TMPDIR");
    const std::string tmpdir = previo ? previo : "";
    ::setenv("TMPDIR", spool.path().c_str(), 1);
    auto doc = Documento({});
    doc->EnablePageSpooling();
    doc->AddPagina(Array{Texto(20, 20, 100, 10, "Hoja uno")});
    {
        test::FileSizeLimit lleno(64);
        doc->AddPagina(Array{Texto(20, 20, 100, 10, "Hoja dos"), Texto(20, 40, 100, 10, "con mas texto")});
    }
    doc->AddPagina(Array{Texto(20, 20, 100, 10, "Hoja tres")});
    previo ? ::setenv("TMPDIR", tmpdir.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_EQ(doc->GetPageSpoolError(), TDocumentoRenderizable::kErrorGuardar);
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "k.pdf", {})) << r.cLastError;
    EXPECT_EQ(r.GetDiagnostico().nPaginas, 3);
    for (const auto& [pagina, texto] : {std::pair{1, "Hoja uno"}, {2, "Hoja dos"}, {3, "Hoja tres"}})
        EXPECT_NE(TextoPdf(dir / "k.pdf", pagina).find(texto), std::string::npos) << pagina;
}

// A page that cannot be read back stops the drawing with the document's error, after the
// pages before it, whatever the format.
TEST(TRenderizador, UnreadablePageStopsTheDrawing) {
    const char* previo = std::getenv("TMPDIR");
    const std::string tmpdir = previo ? previo : "";
    for (const char* salida : {"r.pdf", "r.png"}) {
        SCOPED_TRACE(salida);
        TempDir antes, despues, dir;
        auto doc = Documento({});
        doc->EnablePageSpooling();
        for (int i = 1; i <= 40; ++i) {
            ::setenv("TMPDIR", (i <= 20 ? antes : despues).path().c_str(), 1);
            doc->AddPagina(Array{Texto(20, 20, 100, 10, "Hoja " + std::to_string(i))});
        }
        previo ? ::setenv("TMPDIR", tmpdir.c_str(), 1) : ::unsetenv("TMPDIR");
        for (const std::string& f : despues.Files()) std::filesystem::remove(despues / f);
        TRenderizador r;
        TRenderizador::TOpciones o;
        TRenderizador::FormatoDeRuta(salida, o.eFormato);
        o.nDpi = 20;
        EXPECT_FALSE(r.RenderizarArchivo(*doc, dir / salida, o));
        EXPECT_EQ(r.cLastError, TDocumentoRenderizable::kErrorRecuperar);
        EXPECT_EQ(r.GetDiagnostico().nPaginas, 20);
    }
}

// PNG and SVG write one file per page, numbered from the output's name; a page range
// draws only those pages; every SVG is one well-formed page.
TEST(TRenderizador, PngAndSvgFilesPerPageWithinTheRange) {
    std::vector<Array> paginas;
    for (int i = 1; i <= 4; ++i)
        paginas.push_back(Array{Texto(10, 10, 80, 10, "Pagina & <" + std::to_string(i) + ">")});
    auto doc = Documento(paginas, 100, 50);
    TempDir dir;
    TRenderizador::TOpciones o;
    o.eFormato = TRenderizador::Formato::Png;
    o.nDpi = 254;
    o.nPaginaDesde = 2;
    o.nPaginaHasta = 3;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "p.png", o)) << r.cLastError;
    o.eFormato = TRenderizador::Formato::Svg;
    o.nPaginaDesde = 1;
    o.nPaginaHasta = 0;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "p.svg", o)) << r.cLastError;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"p-001.svg", "p-002.png", "p-002.svg",
                                                     "p-003.png", "p-003.svg", "p-004.svg"}));
    const Imagen img(dir / "p-002.png");
    EXPECT_EQ(img.w(), 1000);
    EXPECT_EQ(img.h(), 500);
    for (const std::string& f : dir.Files()) {
        if (f.find(".svg") == std::string::npos) continue;
        int code = -1;
        Shell("xmllint --noout '" + dir / f + "' 2>&1", &code);
        EXPECT_EQ(code, 0) << f;
        const std::string svg = Shell("cat '" + dir / f + "'");
        EXPECT_EQ(svg.find("<svg"), svg.rfind("<svg")) << f;
    }
    TRenderizador fuera;
    o.nPaginaDesde = 3;
    o.nPaginaHasta = 5;
    EXPECT_FALSE(fuera.RenderizarArchivo(*doc, dir / "q.svg", o));
    EXPECT_EQ(fuera.cLastError, "pages 3-5 are not in the document (4 pages)");
}

// Continuous paper: the page is as tall as the document says.
TEST(TRenderizador, ContinuousPaperPageHasTheDocumentsHeight) {
    auto doc = Documento({Array{Texto(10, 480, 80, 10, "Final del rollo")}}, 80, 500);
    doc->SetPaperHeightMode("content");
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "c.pdf", {})) << r.cLastError;
    EXPECT_EQ(Shell("pdfinfo '" + dir / "c.pdf" + "' | awk '/^Page size:/ {print $3, $5}'"),
              "226.772 1417.32\n");
    EXPECT_NE(TextoPdf(dir / "c.pdf", 1).find("Final del rollo"), std::string::npos);
}

// A kind the renderer does not know is skipped and counted with a warning.
TEST(TRenderizador, UnknownKindsAreCountedNotDrawn) {
    const Hash raro{{"tipo", "holograma"}, {"x", 10}, {"y", 10}, {"ancho", 10}, {"alto", 10}};
    auto doc = Documento({Array{raro, raro, Hash{{"x", 1}}}}, 50, 50);
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "u.pdf", {}));
    const auto& d = r.GetDiagnostico();
    EXPECT_EQ(d.hTiposDesconocidos.at("holograma"), 2);
    EXPECT_EQ(d.hTiposDesconocidos.at("(sin tipo)"), 1);
    EXPECT_EQ(d.aAvisos.front(), "Tipo de registro desconocido, no dibujado: holograma");
    EXPECT_TRUE(d.hRegistrosPorTipo.empty());
}

}  // namespace
}  // namespace qv
