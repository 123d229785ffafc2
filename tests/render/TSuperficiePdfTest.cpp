/*
 * Checks the PDF output in two ways: through the whole renderer and on the low-level writer alone.
 * For the first, small builders make records that vary one base record, the renderer writes them
 * to a temporary directory, and command-line tools turn the file back into text, pixels or a font
 * list to compare. The broadest check draws the same pages twice, switching lPdfCairo, and uses
 * cairo's result as the reference. The remaining tests call TDocumentoPdf directly, for picture
 * reuse, JPEG headers and number formatting. The tests share no state, but those that rasterise or
 * list fonts need poppler's tools to be installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/TDocumentoPdf.h"
#include "engine/render/TRenderizador.h"
#include "tests/render/RenderImagenes.h"
#include "tests/render/RenderTestUtil.h"

namespace qv {
namespace {

using namespace testing_render;

// The changes go into a clone, so one base record can serve many variants: in Paginas() `rect`
// keeps y at 10 however many copies move it.
Hash Con(Hash h, std::initializer_list<std::pair<Str, Value>> cambios) {
    Hash c = h.Clone();
    for (const auto& [k, v] : cambios) c.Set(k, v);
    return c;
}

// Gives only the kind, box and level of a record; the caller adds colours, strokes or contents
// with Con(). A width or height of 0 is used for straight lines.
Hash Forma(const std::string& tipo, double x, double y, double w, double h) {
    return Hash{{"tipo", tipo}, {"x", x}, {"y", y}, {"ancho", w}, {"alto", h}, {"zIndex", 1}};
}

// One page per group of record kinds, each with the attributes that change how it is drawn.
std::vector<Array> Paginas() {
    const Hash rect = Rect(10, 10, 50, 25, "#3366cc", true);
    const Hash texto = Texto(10, 10, 60, 12, "Texto de prueba", 12);
    std::vector<Array> paginas;
    // Shapes stand in columns at x 10, 80 and 140, and the boxes of the first column are 25 mm
    // high in steps of 30 mm, so each variant has paper of its own. The two records at y 160
    // overlap on purpose: the gradient has zIndex 2 and is drawn over the green fill.
    paginas.push_back(Array{
        rect,
        Con(rect, {{"y", 40}, {"redondeo", 40}, {"opacidadRelleno", 0.5}}),
        Con(rect, {{"y", 70}, {"bordeSuperior", false}, {"bordeIzquierdo", false}, {"grosorBorde", 1.2}}),
        Con(rect, {{"y", 100}, {"estiloRelleno", "gradient"}, {"colorRelleno2", "#ffcc00"}}),
        Con(rect, {{"y", 130}, {"estiloRelleno", "gradient vertical 3"}, {"colorRelleno2", "#ffffff"},
                   {"colorRelleno3", "#cc0000"}}),
        Con(rect, {{"x", 80}, {"sombraTamano", 2}, {"sombraColor", "#000000"}, {"redondeoMm", 4}}),
        Con(rect, {{"x", 80}, {"y", 40}, {"rotacion", 30}, {"colorFondo", "#00aa44"}}),
        Con(rect, {{"x", 80}, {"y", 75}, {"opacidad", 0.4}, {"colorFondo", "#aa0044"}}),
        Con(Forma("elipse", 140, 10, 50, 30), {{"colorFondo", "#ff8800"}, {"colorBorde", "#000000"},
                                               {"grosorBorde", 0.8}}),
        Con(Forma("linea", 140, 50, 50, 0), {{"color", "#cc0000"}, {"grosor", 0.8}, {"estilo", "dash"}}),
        Con(Forma("linea", 140, 60, 50, 30), {{"color", "#0000cc"}, {"grosor", 0.5},
                                              {"orientacion", "diagonal"}, {"estilo", "dot"}}),
        Con(Forma("linea", 140, 100, 0, 40), {{"color", "#009900"}, {"grosor", 1.5},
                                              {"orientacion", "vertical"}, {"estilo", "dashdot"}}),
        // A gradient whose opacity changes along it, over a fill that shows through.
        Con(rect, {{"x", 10}, {"y", 160}, {"ancho", 120}, {"colorFondo", "#00aa00"}, {"bordeSuperior", false},
                   {"bordeDerecho", false}, {"bordeInferior", false}, {"bordeIzquierdo", false}}),
        Con(rect, {{"x", 10}, {"y", 160}, {"ancho", 120}, {"zIndex", 2}, {"estiloRelleno", "gradient"},
                   {"colorFondo", "#ff000020"}, {"colorRelleno2", "#0000ff"}}),
    });
    // Text variants: alignment, styles, three font families, wrapping, truncation, rotation and
    // opacity. In the formatted record the runs join to the same words as its "texto", so "Total:
    // " + "1.234,50" + " EUR" reads "Total: 1.234,50 EUR" whichever of the two is used.
    paginas.push_back(Array{
        texto,
        Con(texto, {{"y", 25}, {"negrita", true}, {"alineacion", "right"}, {"color", "#cc0000"}}),
        Con(texto, {{"y", 40}, {"cursiva", true}, {"subrayado", true}, {"alineacion", "center"}}),
        Con(texto, {{"y", 55}, {"tachado", true}, {"fuente", "Times New Roman"}, {"colorFondo", "#ffff99"}}),
        Con(texto, {{"y", 70}, {"fuente", "Courier New"}, {"texto", "Año ñandú 12€ Ωμέγα"}}),
        Con(texto, {{"y", 85}, {"alto", 30}, {"texto", "Un texto largo que ocupa varias líneas dentro de su caja estrecha"}, {"ancho", 40}}),
        Con(texto, {{"y", 120}, {"modoAjusteTexto", "truncate"}, {"ajusteLinea", false}, {"ancho", 25},
                    {"texto", "Recortado por la derecha"}}),
        Con(texto, {{"x", 100}, {"y", 20}, {"rotacion", 90}, {"texto", "Girado"}}),
        Con(texto, {{"x", 100}, {"y", 70}, {"rotacion", 30}, {"opacidad", 0.5}, {"texto", "Medio"}}),
        Con(texto, {{"x", 100}, {"y", 120}, {"ajustado", true}, {"alto", 25}, {"ancho", 50},
                    {"texto", "Justificado en dos lineas con espacios repartidos"}}),
        Con(texto, {{"tipo", "texto_formateado"}, {"y", 150}, {"ancho", 120}, {"texto", "Total: 1.234,50 EUR"},
                    {"runs", Array{Hash{{"cText", "Total: "}},
                                   Hash{{"cText", "1.234,50"}, {"lBold", true}, {"cColor", "#cc0000"}},
                                   Hash{{"cText", " EUR"}, {"lItalic", true}}}}}),
        Hash{{"tipo", "texto_enriquecido"}, {"x", 10}, {"y", 170}, {"ancho", 120}, {"alto", 30},
             {"contentFormat", "html"}, {"tamano", 11}, {"zIndex", 2},
             {"content", "<p>Rico <b>negrita</b> <span style=\"color:#00aa00;background-color:#ffdddd\">verde</span> "
                         "<u>subrayado</u> <s>tachado</s> H<sub>2</sub>O</p>"}},
        // What follows a clipped text is drawn outside that clip again.
        Con(rect, {{"x", 150}, {"y", 120}, {"ancho", 40}, {"colorFondo", "#884400"}, {"zIndex", 3}}),
    });
    // Pictures in each of the three fit modes and one rotated, a barcode given as a string of bits
    // and one given as a matrix of rows, and two charts. These reach the drawing code for embedded
    // images and for records made of many small shapes.
    paginas.push_back(Array{
        RegistroImagen(10, 10, 60, 30, "image/png", PngDosColores(), "contain"),
        RegistroImagen(10, 50, 60, 30, "image/png", PngTranslucido(), "fill"),
        RegistroImagen(80, 10, 30, 30, "image/jpeg", JpegVerde(), "cover"),
        Con(RegistroImagen(80, 50, 40, 20, "image/png", PngDosColores(), "fill"), {{"rotacion", 45}}),
        Con(Forma("barcode", 10, 100, 80, 30), {{"bits", "1010011011001010111011011001010011101"},
                                                {"mostrarTexto", true}, {"texto", "12345"}}),
        Con(Forma("barcode", 100, 100, 30, 30), {{"matriz", Array{"1111111", "1000001", "1011101", "1011101",
                                                                   "1011101", "1000001", "1111111"}}}),
        Hash{{"tipo", "bar"}, {"x", 10}, {"y", 150}, {"ancho", 90}, {"alto", 60}, {"zIndex", 1},
             {"puntos", Array{Hash{{"label", "Enero"}, {"value", 120}}, Hash{{"label", "Febrero"}, {"value", 80}}}},
             {"spec", Hash{{"cTitle", "Ventas"}}}},
        Hash{{"tipo", "pie"}, {"x", 110}, {"y", 150}, {"ancho", 90}, {"alto", 60}, {"zIndex", 1},
             {"puntos", Array{Hash{{"label", "Norte"}, {"value", 3}}, Hash{{"label", "Sur"}, {"value", 1}}}}},
    });
    return paginas;
}

// Drops blanks, tabs, line ends and form feeds, since text extraction infers spacing from glyph
// positions and two equal-looking files may differ there. What is compared is the characters and
// their order: "H2 O\n" and "H2O" count as equal, and so would a lost space between words. Bytes
// of accented UTF-8 letters pass unchanged.
std::string Normalizar(const std::string& t) {
    std::string out;
    for (char c : t) {
        if (c == ' ' || c == '\n' || c == '\f' || c == '\t') continue;
        out += c;
    }
    return out;
}

// The PDF written directly and the one cairo writes look the same once rasterised, read the
// same text, and poppler reads the direct one without complaint.
TEST(TSuperficiePdf, LooksAndReadsLikeCairosPdf) {
    const std::vector<Array> paginas = Paginas();
    TempDir dir;
    // The first pass writes d.pdf directly, the second c.pdf through cairo. Each pass gets a fresh
    // document built from the same records.
    for (bool cairo : {false, true}) {
        auto doc = Documento(paginas);
        TRenderizador r;
        TRenderizador::TOpciones o;
        o.lPdfCairo = cairo;
        ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / (cairo ? "c.pdf" : "d.pdf"), o)) << r.cLastError;
        // A record skipped with a warning would be missing from both files, and the comparison
        // below would still succeed, so a warning fails the test here. The message calls front()
        // only on failure, when the list is not empty.
        EXPECT_TRUE(r.GetDiagnostico().aAvisos.empty()) << r.GetDiagnostico().aAvisos.front();
    }
    int codigo = -1;
    // The order of the redirections matters: stderr is first sent to the captured output, then
    // stdout is discarded, so `quejas` holds only complaints. They are checked apart from the exit
    // code because a tool may complain and still exit with 0.
    const std::string quejas =
        Shell("pdftoppm -r 20 '" + dir / "d.pdf" + "' '" + dir / "chk" + "' 2>&1 >/dev/null", &codigo);
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(quejas, "");
    for (int p = 1; p <= static_cast<int>(paginas.size()); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        EXPECT_EQ(Normalizar(TextoPdf(dir / "d.pdf", p)), Normalizar(TextoPdf(dir / "c.pdf", p)));
        // One directory for each raster, so the two images of the same page number cannot
        // overwrite each other.
        TempDir dc, dd;
        const Imagen a(Rasterizar(dir / "c.pdf", p, 40, dc.path()));
        const Imagen b(Rasterizar(dir / "d.pdf", p, 40, dd.path()));
        ASSERT_TRUE(a.ok() && b.ok());
        // The loop below reads both images at the same coordinates, so a difference in size has to
        // stop the test first.
        ASSERT_EQ(a.w(), b.w());
        ASSERT_EQ(a.h(), b.h());
        long distintos = 0, tinta = 0;
        for (int y = 0; y < a.h(); ++y) {
            for (int x = 0; x < a.w(); ++x) {
                const std::uint32_t pa = a.Px(x, y), pb = b.Px(x, y);
                // Ink is counted on cairo's page only, as any pixel that is not pure white.
                tinta += pa != 0xFFFFFF;
                // `d` becomes the largest difference among the three colour channels. 0x3366cc
                // against 0x5080cc gives 29 and passes as smoothing; 0x3366cc against white gives
                // 204 and is counted.
                int d = 0;
                for (int s = 0; s < 24; s += 8)
                    d = std::max(d, std::abs(static_cast<int>((pa >> s) & 0xFF) - static_cast<int>((pb >> s) & 0xFF)));
                distintos += d > 60;
            }
        }
        // Edges may fall a pixel apart; what is drawn may not differ.
        EXPECT_GT(tinta, 500);
        // The allowance grows with the page: with 5000 inked pixels fewer than 70 may differ, 1%
        // plus a fixed 20 that keeps sparse pages from failing over a few edge pixels.
        EXPECT_LT(distintos, tinta / 100 + 20) << "of " << tinta << " inked pixels";
    }
}

// Text is embedded as subsets of the fonts used, findable and copyable, accents included.
TEST(TSuperficiePdf, FontsAreEmbeddedSubsets) {
    // Three families, one of them bold, so three separate fonts are expected in the file.
    auto doc = Documento({Array{Texto(10, 10, 120, 10, "Arial: Año ñandú 12€"),
                                Con(Texto(10, 25, 120, 10, "Times: Ωμέγα déjà"), {{"fuente", "Times New Roman"}}),
                                Con(Texto(10, 40, 120, 10, "Courier negrita"), {{"fuente", "Courier New"}, {"negrita", true}})}});
    TempDir dir;
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "f.pdf", {})) << r.cLastError;
    const std::string texto = TextoPdf(dir / "f.pdf", 1);
    for (const char* t : {"Arial: Año ñandú 12€", "Times: Ωμέγα déjà", "Courier negrita"})
        EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
    const std::string fuentes = Shell("pdffonts '" + dir / "f.pdf" + "'");
    int lineas = 0;
    // `i` stands on the line end before each row, starting with the one that closes the dashed
    // rule under the header. If there is no rule, both searches give npos, the loop does not run
    // and the count of 3 below fails.
    for (std::size_t i = fuentes.find('\n', fuentes.find("----")); i != std::string::npos && i + 1 < fuentes.size();
         i = fuentes.find('\n', i + 1)) {
        const std::string l = fuentes.substr(i + 1, fuentes.find('\n', i + 1) - i - 1);
        if (l.empty()) continue;
        ++lineas;
        EXPECT_NE(l.find("CID TrueType"), std::string::npos) << l;
        EXPECT_NE(l.find("yes yes yes"), std::string::npos) << l;  // embedded, subset, unicode map
        // A subset font's name starts with a tag of six letters and a plus sign, as in
        // ABCDEF+Name, so the sign is at index 6.
        EXPECT_EQ(l[6], '+') << l;
    }
    EXPECT_EQ(lineas, 3) << fuentes;
    // The limit is for the whole file, with its three font subsets.
    EXPECT_LT(std::filesystem::file_size(dir / "f.pdf"), 80000u);
}

// Each picture is drawn inside its own clip: a clip the stream no longer holds must not
// pass for a new one that happens to get its address (an allocator that reuses memory at
// once, as the Release build's does, made the second picture vanish).
TEST(TSuperficiePdf, EachPictureIsDrawnInsideItsOwnClip) {
    TempDir dir;
    // A JPEG, a PNG and the same JPEG again, one below the other with 10 mm between them, so each
    // needs a clip that does not cover the others.
    std::vector<Array> paginas{Array{RegistroImagen(10, 10, 60, 30, "image/jpeg", JpegVerde(), "fill"),
                                     RegistroImagen(10, 50, 60, 30, "image/png", PngDosColores(), "fill"),
                                     RegistroImagen(10, 90, 60, 30, "image/jpeg", JpegVerde(), "fill")}};
    auto doc = Documento(paginas);
    TRenderizador r;
    ASSERT_TRUE(r.RenderizarArchivo(*doc, dir / "p.pdf", {})) << r.cLastError;
    TempDir ras;
    const Imagen img(Rasterizar(dir / "p.pdf", 1, 40, ras.path()));
    ASSERT_TRUE(img.ok());
    const auto px = [](double mm) { return static_cast<int>(mm * 40 / 25.4); };
    for (double y : {10.0, 50.0, 90.0}) {
        // The inner part of each 60 x 30 mm picture is inked.
        const int area = (px(65) - px(15)) * (px(y + 25) - px(y + 5));
        EXPECT_GT(img.Tinta(px(15), px(y + 5), px(65), px(y + 25)), area * 9 / 10) << "picture at y " << y;
    }
}

// Pictures whose hashes collide are told apart by their bytes; the same picture drawn
// again is embedded once.
TEST(TDocumentoPdf, PicturesWhoseHashesCollideStayApart) {
    // Makes a 4 x 3 picture of one colour, which the caller must destroy. Cairo requires the flush
    // before its pixels are touched directly and the dirty mark afterwards. The loop runs over
    // stride / 4 pixels in each of the 3 rows, so any padding is filled too and equal colours give
    // equal bytes.
    const auto superficie = [](std::uint32_t color) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 3);
        cairo_surface_flush(s);
        auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
        for (int i = 0; i < cairo_image_surface_get_stride(s) / 4 * 3; ++i) d[i] = color;
        cairo_surface_mark_dirty(s);
        return s;
    };
    // The stream and the names are declared outside the block so that they outlive the writer and
    // can be examined once it is gone.
    std::ostringstream out;
    std::string primera, segunda, otraVez;
    {
        render::TDocumentoPdf pdf(out, 200, 200, "prueba");
        // With one hash for every picture each lookup collides, which leaves the bytes as the only
        // way to tell red from blue. It is set before the first picture is added.
        pdf.SetHashImagen([](std::string_view) { return std::uint64_t{7}; });
        cairo_surface_t* rojo = superficie(0xFF0000);
        cairo_surface_t* azul = superficie(0x0000FF);
        // A separate surface with the same pixels as the first red one, so a match has to come
        // from the contents and not from the pointer.
        cairo_surface_t* rojoOtra = superficie(0xFF0000);
        primera = pdf.Imagen(rojo);
        segunda = pdf.Imagen(azul);
        otraVez = pdf.Imagen(rojoOtra);
        for (cairo_surface_t* s : {rojo, azul, rojoOtra}) cairo_surface_destroy(s);
        pdf.Pagina("");
        ASSERT_TRUE(pdf.Terminar());
    }
    EXPECT_NE(primera, segunda);
    EXPECT_EQ(otraVez, primera);
    std::size_t imagenes = 0;
    // Counts the image objects in the finished file, moving one character past each match. Two are
    // expected for three calls: red and blue.
    for (std::size_t p = 0; (p = out.str().find("/Subtype /Image", p)) != std::string::npos; ++p) ++imagenes;
    EXPECT_EQ(imagenes, 2u);
}

// The frame header of a picture's JPEG bytes gives its colour components; bytes it cannot
// read give 0, so the picture is embedded from its pixels instead.
TEST(TDocumentoPdf, JpegComponentsFromTheFrameHeader) {
    const std::string jpeg = JpegVerde();
    auto componentes = [](const std::string& b) {
        return render::TDocumentoPdf::ComponentesJpeg(reinterpret_cast<const unsigned char*>(b.data()),
                                                      b.size());
    };
    EXPECT_EQ(componentes(jpeg), 3);
    // A start-of-image marker followed by segments that declare length 0. A JPEG segment length
    // includes its own two bytes, so anything below 2 is invalid, and a reader that trusted it
    // would not advance properly. The explicit 4 keeps the zero bytes, which would otherwise end
    // the string.
    std::string segmentoVacio = "\xFF\xD8";
    for (int i = 0; i < 64; ++i) segmentoVacio += std::string("\xFF\xE0\x00\x00", 4);
    // In order: no bytes, a picture cut after 12 bytes, only zeros, only 0xFF bytes, and the empty
    // segments. The size printed on failure helps tell them apart, though the two runs of 200
    // bytes share it.
    for (const std::string& malo : {std::string(), jpeg.substr(0, 12), std::string(200, '\x00'),
                                    std::string(200, '\xFF'), segmentoVacio}) {
        EXPECT_EQ(componentes(malo), 0) << malo.size();
    }
}

// Numbers are rounded to four decimals and lose trailing zeros: 841.889764 gives 841.8898 and
// 0.00006 gives 0.0001. A negative value that rounds to nothing is written "0" without its sign,
// as -0.00004 shows. Large values are written out in digits because PDF has no exponent notation,
// and NaN, which PDF cannot express either, becomes "0".
TEST(TDocumentoPdf, NumbersAsPdfWritesThem) {
    struct Caso {
        double v;
        const char* texto;
    };
    for (const Caso& c : {Caso{0, "0"}, Caso{-0.00004, "0"}, Caso{1.5, "1.5"}, Caso{-2.25, "-2.25"},
                          Caso{841.889764, "841.8898"}, Caso{0.00006, "0.0001"}, Caso{100, "100"},
                          Caso{1e13, "10000000000000"}, Caso{std::nan(""), "0"}}) {
        std::string s;
        render::TDocumentoPdf::Numero(s, c.v);
        EXPECT_EQ(s, c.texto) << c.v;
    }
}

}  // namespace
}  // namespace qv
