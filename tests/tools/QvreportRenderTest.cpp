/*
 * Drives the qvreport command from outside and checks its output files, exit codes, messages and
 * drawn pages. The tests build argument strings, from the example invoice or from JSON put in
 * temporary files, hand them to RunQvreport and then inspect the results with command-line PDF
 * tools called through Shell. Two routes to a PDF are compared: run writing it directly, and run
 * writing document JSON that render then draws. The JSON must therefore exist before render is
 * called, which is why those steps are ASSERTs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::Imagen;
using testing_render::Shell;
using testing_render::TempDir;
using testing_tools::CommandOutput;
using testing_tools::RunQvreport;

// Arguments that follow the word run, without an output option, so each test adds its own -o or
// --format. The invoice comes out as four pages, a number that the expected file names and footer
// below depend on.
const std::string kInvoice = std::string(QV_SOURCE_DIR) + "/examples/invoice/template.json -d " +
                             QV_SOURCE_DIR + "/examples/invoice/data.json --no-progress";

// Reads the first n bytes through head, enough to tell a file's format without loading it whole.
std::string Inicio(const std::string& path, std::size_t n) {
    return Shell("head -c " + std::to_string(n) + " '" + path + "'");
}

// `run -o` writes what the output's name (or --format) asks for: one PDF, or one SVG or
// PNG per page numbered from the name; nothing is left beside the outputs.
TEST(QvreportRender, RunChoosesTheOutputByItsName) {
    struct Caso {
        const char* salida;
        const char* extra;
        // The full listing expected in the directory, in the order Files() must return it.
        std::vector<std::string> ficheros;
        // The leading bytes of the first output; its length decides how many bytes are read.
        const char* firma;
    };
    // Selected pages keep their number in the document: --pages 2-3 gives f-002 and f-003, not
    // f-001 and f-002. The extension keeps its case, as f.PNG shows, and f.out needs --format
    // because its name says nothing about the format.
    for (const Caso& c :
         {Caso{"f.pdf", "", {"f.pdf"}, "%PDF"},
          Caso{"f.PNG", "--pages 2-3", {"f-002.PNG", "f-003.PNG"}, "\x89PNG"},
          Caso{"f.svg", "", {"f-001.svg", "f-002.svg", "f-003.svg", "f-004.svg"}, "<?xml"},
          Caso{"f.out", "--format pdf", {"f.out"}, "%PDF"}, Caso{"f.json", "", {"f.json"}, "{"}}) {
        // A new directory for each case, so that the exact comparison with Files() sees this
        // case's outputs and would also show a stray temporary file.
        TempDir dir;
        const CommandOutput r =
            RunQvreport("run " + kInvoice + " -o '" + dir / c.salida + "' " + c.extra);
        EXPECT_EQ(r.code, 0) << c.salida << ": " << r.text;
        EXPECT_EQ(dir.Files(), c.ficheros) << c.salida;
        const std::string firma = c.firma;
        EXPECT_EQ(Inicio(dir / c.ficheros.front(), firma.size()), firma) << c.salida;
    }
}

// The PDF of `run` and the PDF that `render` draws from the document JSON read alike,
// with the invoice's texts on their pages; --dpi sets the PNG's pixels.
TEST(QvreportRender, RenderDrawsTheDocumentOfRun) {
    TempDir dir;
    // Both run commands take the same input; the JSON feeds render and run.pdf is the reference to
    // compare with.
    ASSERT_EQ(RunQvreport("run " + kInvoice + " -o '" + dir / "doc.json" + "'").code, 0);
    ASSERT_EQ(RunQvreport("run " + kInvoice + " -o '" + dir / "run.pdf" + "'").code, 0);
    const CommandOutput r =
        RunQvreport("render '" + dir / "doc.json" + "' -o '" + dir / "render.pdf" + "'");
    ASSERT_EQ(r.code, 0) << r.text;
    // Compares extracted text and its layout, not bytes, so the two files may differ inside and
    // still pass.
    const std::string a = Shell("pdftotext -layout '" + dir / "run.pdf" + "' -");
    EXPECT_EQ(a, Shell("pdftotext -layout '" + dir / "render.pdf" + "' -"));
    // The literal is split before "ez" because a hexadecimal escape takes every hex digit that
    // follows: joined, \xB1 and the e would be read as one escape too large for a char.
    EXPECT_NE(testing_render::TextoPdf(dir / "render.pdf", 1)
                  .find("Factura para Ana Mart\xC3\xADnez N\xC3\xBA\xC3\xB1"
                        "ez"),
              std::string::npos);
    EXPECT_NE(testing_render::TextoPdf(dir / "render.pdf", 4).find("Pagina 4 de 4"),
              std::string::npos);

    ASSERT_EQ(RunQvreport("render '" + dir / "doc.json" + "' -o '" + dir / "p.png" +
                          "' --dpi 72 --pages 1")
                  .code,
              0);
    // At 72 dpi a pixel is one point, so these are the sizes of an A4 page: 210 / 25.4 * 72 =
    // 595.3 gives 595 and 297 / 25.4 * 72 = 841.9 gives 842.
    const Imagen img(dir / "p-001.png");
    EXPECT_EQ(img.w(), 595);
    EXPECT_EQ(img.h(), 842);
}

// Errors name the file or option, with the contract's exit codes.
TEST(QvreportRender, ErrorsAndExitCodes) {
    TempDir dir;
    // Four inputs that fail at successive stages: JSON cut short, valid JSON without the pages
    // array, an empty array, and a good one-page document for the cases where the options are at
    // fault.
    testing_tools::TempFile roto("{\"aPaginas\": [");
    testing_tools::TempFile sinPaginas("{\"nAncho\": 210}");
    testing_tools::TempFile vacio("{\"nAncho\": 210, \"nAlto\": 297, \"aPaginas\": []}");
    testing_tools::TempFile una(
        "{\"nAncho\": 100, \"nAlto\": 100, \"aPaginas\": [{\"objetos\": []}]}");
    struct Caso {
        std::string args;
        int code;
        // A fragment that must appear somewhere in the output, not the whole message.
        std::string mensaje;
    };
    // Starts with a space so it can be appended to any command; cases about the output itself
    // spell out their own -o.
    const std::string out = " -o '" + dir / "x.pdf" + "'";
    // Only the document with no pages expects code 2; the other cases expect 1. In the --pages 2-3
    // case the range is well formed but outside a one-page document, whereas 3-2 is rejected as a
    // range.
    for (const Caso& c :
         {Caso{"render /nonexistent/doc.json" + out, 1, "/nonexistent/doc.json"},
          Caso{"render '" + roto.path() + "'" + out, 1, roto.path() + ": not valid JSON: line 1"},
          Caso{"render '" + sinPaginas.path() + "'" + out, 1,
               sinPaginas.path() + ": not a renderable document (no \"aPaginas\" array)"},
          Caso{"render '" + vacio.path() + "'" + out, 2,
               vacio.path() + ": the document has no pages"},
          Caso{"render '" + una.path() + "'" + out + " --pages 2-3", 1,
               "pages 2-3 are not in the document (1 page)"},
          Caso{"render '" + una.path() + "' -o '" + dir / "x.json" + "'", 1,
               "render writes pdf, svg or png"},
          Caso{"render '" + una.path() + "' -o - --format png", 1,
               "png output is one file per page: give -o FILE.png"},
          Caso{"run " + kInvoice + " --pages 1", 1,
               "--pages and --dpi apply to pdf, svg and png output"},
          Caso{"render '" + una.path() + "'" + out + " --pages 3-2", 1, "--pages"},
          Caso{"render '" + una.path() + "' -o /nonexistent/dir/x.pdf", 1,
               "cannot open /nonexistent/dir/x.pdf"}}) {
        const CommandOutput r = RunQvreport(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.text;
        EXPECT_NE(r.text.find(c.mensaje), std::string::npos) << c.args << "\n" << r.text;
    }
    // Checked after the whole loop: no failed command may leave a partial or empty output in the
    // directory.
    EXPECT_TRUE(dir.Files().empty());
}

// A PDF goes to standard output when there is no file; what drawing changed is reported.
TEST(QvreportRender, PdfToStandardOutputAndDrawingReport) {
    // One record has a kind the renderer does not know, and the other puts forty wide letters in a
    // box 20 by 4, which cannot hold them. Each triggers one part of the report checked below.
    testing_tools::TempFile doc(
        "{\"nAncho\": 100, \"nAlto\": 100, \"aPaginas\": [{\"objetos\": ["
        "{\"tipo\": \"holograma\"},"
        "{\"tipo\": \"texto\", \"x\": 10, \"y\": 10, \"ancho\": 20, \"alto\": 4, \"tamano\": 10,"
        " \"texto\": \"WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW\"}]}]}");
    // Standard error is dropped so that only PDF bytes reach head. The exit status of a pipeline
    // is that of its last command, so the code is not checked here.
    const CommandOutput r =
        RunQvreport("render '" + doc.path() + "' -o - --format pdf 2>/dev/null | head -c 4");
    EXPECT_EQ(r.text, "%PDF");
    TempDir dir;
    const CommandOutput e = RunQvreport("render '" + doc.path() + "' -o '" + dir / "x.pdf" + "'");
    EXPECT_EQ(e.code, 0);
    // The comparison is exact: nothing else may be printed, and both adjustments still leave the
    // exit code at 0.
    EXPECT_EQ(e.text,
              "qvreport: drawing: 1 text clipped to its box, 1 record of unknown kind "
              "\"holograma\" skipped\n");
}

// A report drawn to PDF while its pages are made reads and looks like the PDF drawn from
// its document after the run, page for page: with page-count texts drawn over their pages
// last, with a page-count text that something covers (drawn at the end, whole), with
// page counts inside a table, and on paper as tall as its content.
TEST(QvreportRender, APdfDrawnAsThePagesAreMadeLooksLikeOneDrawnAfterTheRun) {
    if (std::system("command -v pdftoppm >/dev/null 2>&1 && command -v qpdf >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    // Builds a template from three insertions: the expression of the second cell, objects placed
    // after the footer, and extra paper settings. The last two must be empty or start with a comma
    // to keep the JSON valid. The raw strings need the j delimiter because TotalPages()" contains
    // the sequence that would end a plain one.
    const auto plantilla = [](const std::string& celda, const std::string& despues, const std::string& papel) {
        return R"j({"cFormatVersion": "1.0", "nPaperWidth": 100, "nPaperHeight": 80)j" + papel + R"j(,
          "aObjects": [
            {"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 5, "nWidth": 80, "nHeight": 60,
             "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
               {"nWidth": 50, "hContent": {"cType": "TText", "hObject": {"cText": "L.NOMBRE", "nFontSize": 8}}},
               {"nWidth": 30, "hContent": {"cType": "TText", "hObject": {"cText": ")j" + celda + R"j(", "nFontSize": 8}}}]}]}}},
            {"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 70, "nWidth": 80, "nHeight": 5,
             "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"})j" + despues + "]}";
    };
    // Spans 40 to 60 across and 68 to 76 down, over the middle of the footer at 10 to 90 and 70 to
    // 75. It follows the footer in the object list, so adding the footer's text last would wrongly
    // put it on top.
    const std::string tapa = R"j(, {"cType": "TRectangle", "cId": "tapa", "nLeft": 40, "nTop": 68, "nWidth": 20,
                                   "nHeight": 8, "cBackgroundColor": "#3050a0"})j";
    struct Caso {
        const char* nombre;
        std::string plantilla;
        bool segundoFlujo;  // page-count texts drawn over their pages last
    } casos[] = {
        {"page x of y", plantilla("L.N", "", ""), true},
        {"covered", plantilla("L.N", tapa, ""), false},
        {"in the table", plantilla("'de ' + TotalPages()", "", ""), false},
        {"content height", plantilla("L.N", "", R"j(, "cPaperHeightMode": "content")j"), false},
    };
    std::string datos = R"j({"DetalleVar": {"L": [)j";
    for (int i = 0; i < 70; ++i) datos += (i ? "," : "") + std::string(R"j({"NOMBRE": "n)j") + std::to_string(i) + R"j(", "N": )j" + std::to_string(i) + "}";
    datos += "]}}";
    testing_tools::TempFile data(datos);
    for (const Caso& c : casos) {
        TempDir dir;
        testing_tools::TempFile t(c.plantilla);
        const std::string entrada = "run '" + t.path() + "' -d '" + data.path() + "' --no-progress";
        ASSERT_EQ(RunQvreport(entrada + " -o '" + dir / "made.pdf" + "'").code, 0) << c.nombre;
        ASSERT_EQ(RunQvreport(entrada + " -o '" + dir / "doc.json" + "'").code, 0) << c.nombre;
        ASSERT_EQ(RunQvreport("render '" + dir / "doc.json" + "' -o '" + dir / "after.pdf" + "'").code, 0) << c.nombre;
        // Turns the exit status into text: ok is printed only if qpdf ends with 0, so warnings
        // fail the check as well as errors.
        EXPECT_EQ(Shell("qpdf --check '" + dir / "made.pdf" + "' >/dev/null 2>&1 && echo ok"), "ok\n") << c.nombre;
        const std::string paginas = Shell("pdfinfo '" + dir / "after.pdf" + "' | grep Pages");
        EXPECT_EQ(Shell("pdfinfo '" + dir / "made.pdf" + "' | grep Pages"), paginas) << c.nombre;
        EXPECT_EQ(Shell("pdftotext -layout '" + dir / "made.pdf" + "' -"),
                  Shell("pdftotext -layout '" + dir / "after.pdf" + "' -"))
            << c.nombre;
        // Renders both files at 40 dpi and compares the images byte for byte. The expansion ${f#m}
        // drops the leading m, so m-1.png is paired with a-1.png. Only names of differing pages
        // are printed, so an empty result means equality; the loop follows made.pdf, and the page
        // count check above covers extra pages in after.pdf.
        EXPECT_EQ(Shell("cd '" + dir.path() + "' && pdftoppm -r 40 -png made.pdf m && pdftoppm -r 40 -png after.pdf a && "
                        "for f in m-*.png; do cmp -s \"$f\" \"a${f#m}\" || echo \"$f differs\"; done"),
                  "")
            << c.nombre;
        // A page whose text was added later has an array of content streams instead of a single
        // one. The qdf form without object streams leaves page dictionaries as plain text, where
        // grep can count those arrays.
        const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + dir / "made.pdf" + "' - | grep -c '/Contents \\['");
        EXPECT_EQ(qdf != "0\n", c.segundoFlujo) << c.nombre << ": " << qdf;
    }
}

// A PDF that cannot be written fails the run with the reason, whether the write fails
// while the pages are being made or once the run is over.
TEST(QvreportRender, APdfThatCannotBeWrittenFailsTheRun) {
    // This Linux device can be opened, but writes to it fail for lack of space, so the error
    // arises while writing and not on opening.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string datos = R"j({"DetalleVar": {"L": [)j";
    for (int i = 0; i < 400; ++i) datos += (i ? "," : "") + std::string(R"j({"NOMBRE": "n", "N": 1})j");
    datos += "]}}";
    testing_tools::TempFile data(datos);
    testing_tools::TempFile lista(R"j({"cFormatVersion": "1.0", "nPaperWidth": 100, "nPaperHeight": 80, "aObjects": [
        {"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 5, "nWidth": 80, "nHeight": 60,
         "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
           {"nWidth": 80, "hContent": {"cType": "TText", "hObject": {"cText": "L.NOMBRE", "nFontSize": 8}}}]}]}}},
        {"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 70, "nWidth": 80, "nHeight": 5,
         "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}]})j");
    // A long table and the invoice go through the same check. The format must be given because
    // /dev/full has no extension to choose it by.
    for (const std::string& entrada : {"run '" + lista.path() + "' -d '" + data.path() + "'", "run " + kInvoice}) {
        const CommandOutput r = RunQvreport(entrada + " --no-progress -o /dev/full --format pdf");
        EXPECT_EQ(r.code, 1) << entrada << "\n" << r.text;
        EXPECT_NE(r.text.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.text;
    }
}

}  // namespace
}  // namespace qv
