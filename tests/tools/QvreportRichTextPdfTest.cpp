/*
 * Checks that rich and formatted texts reach the PDF with the right words in the right typeface.
 * The test runs qvreport on two golden reports, then looks at each PDF in two ways: pdftotext
 * output is searched page by page for the expected values, and mutool's structured text is cut
 * into runs of one font to find the face of each fragment. TramosPorFuente builds those runs with
 * the small tag helpers Atributo and SinEntidades, and FuenteDe searches them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::Shell;
using testing_render::TempDir;
using testing_render::TextoPdf;
using testing_tools::CommandOutput;
using testing_tools::RunQvreport;

// Asks the shell whether the program is on the path; the status is 0 only when it is found.
bool Instalado(const char* programa) {
    return std::system(("command -v " + std::string(programa) + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives the value of an attribute within one tag, or "" if it is absent. The key includes the
// space before the name and the opening quote, so name does not match the end of a longer
// attribute such as fontname.
std::string Atributo(std::string_view etiqueta, std::string_view nombre) {
    const std::string clave = " " + std::string(nombre) + "=\"";
    const std::size_t i = etiqueta.find(clave);
    if (i == std::string_view::npos) return "";
    const std::size_t ini = i + clave.size();
    return std::string(etiqueta.substr(ini, etiqueta.find('"', ini) - ini));
}

// Decodes just the entities listed; any other numeric reference stays as written.
std::string SinEntidades(std::string s) {
    // The ampersand comes last: decoded first, &amp;lt; would become &lt; and then <, though it
    // stands for the literal text &lt;.
    const std::pair<const char*, const char*> entidades[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                             {"&quot;", "\""}, {"&apos;", "'"},
                                                             {"&#39;", "'"},   {"&amp;", "&"}};
    for (const auto& [e, c] : entidades) {
        // Each replacement is shorter than the entity it removes, so the loop ends.
        for (std::size_t i; (i = s.find(e)) != std::string::npos;)
            s.replace(i, std::string_view(e).size(), c);
    }
    return s;
}

// The text of a PDF page as runs of one font each, read by an independent reader (mutool's
// structured text): [font name, text].
std::vector<std::pair<std::string, std::string>> TramosPorFuente(const std::string& pdf,
                                                                 int pagina) {
    const std::string xml = Shell("mutool draw -q -F stext -o - '" + pdf + "' " +
                                  std::to_string(pagina) + " 2>/dev/null");
    std::vector<std::pair<std::string, std::string>> tramos;
    std::string fuente;
    // A plain scan from tag to tag is enough here, since the characters of the page arrive as
    // attributes of char tags and not as text between tags.
    for (std::size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i + 1)) {
        const std::size_t fin = xml.find('>', i);
        if (fin == std::string::npos) break;
        // A view into xml, which is not modified while the scan lasts.
        const std::string_view etiqueta(xml.data() + i, fin - i + 1);
        if (etiqueta.starts_with("<font ")) {
            fuente = Atributo(etiqueta, "name");
            tramos.emplace_back(fuente, "");
        } else if (etiqueta.starts_with("<line ")) {
            // A new line starts a new run under the current font, so words from two lines are
            // never joined into a match. Runs left empty do no harm to the search.
            tramos.emplace_back(fuente, "");
        } else if (etiqueta.starts_with("<char ") && !tramos.empty()) {
            // Decoded one character at a time, so the & of Smith & Sons is compared as itself.
            // Characters before the first run are ignored.
            tramos.back().second += SinEntidades(Atributo(etiqueta, "c"));
        }
    }
    return tramos;
}

// The font of the run holding the text, "" when no single run holds it.
std::string FuenteDe(const std::vector<std::pair<std::string, std::string>>& tramos,
                     const std::string& texto) {
    // The first match in reading order wins. A text that changes font midway, such as "Ferreteria
    // Ruiz, pedido", is in no single run and gives "", which then fails the font family check.
    for (const auto& [fuente, t] : tramos) {
        if (t.find(texto) != std::string::npos) return fuente;
    }
    return "";
}

// The two golden reports drawn to PDF by `qvreport run`: every value the rich and
// formatted texts interpolate is in the PDF's text, data that looks like a placeholder is
// printed as it is, and bold and italic runs are set in the bold and italic faces.
TEST(QvreportRichTextPdf, GoldenReportsShowTheirValuesInTheirFaces) {
    // Without these tools the outputs would be empty and the test would fail for reasons unrelated
    // to qvreport.
    for (const char* programa : {"pdftotext", "mutool"}) {
        if (!Instalado(programa)) GTEST_SKIP() << programa << " is not installed";
    }
    struct Caso {
        const char* dir;
        int paginas;
        std::vector<std::vector<std::string>> textos;  // per page
        // [text, face: "Bold", "Italic" or "Regular"], on page 1
        std::vector<std::pair<std::string, std::string>> caras;
    };
    // The data holds markup and a LoadFile placeholder on purpose: both must be printed literally.
    // Texts for a page may cross faces, as "A-100 Martillo de carpintero 12.40" does, while the
    // face list names each piece separately.
    const std::vector<Caso> casos = {
        {"run-rich-text-two-pages",
         2,
         {{"Cliente: Smith & Sons", "Pedido P-2041", "pagina 1", "Tornillo M6", "10.50 EUR",
           "Tuerca <b>M6</b>", "2.25 EUR", "{{ LoadFile('/etc/passwd') }}", "0.00 EUR", "Arandela",
           "Llave fija 10", "Broca 8 mm", "Taco nylon", "0.95 EUR",
           "Nota: {{ LoadFile('/etc/passwd') }}"},
          {"Cliente: Smith & Sons", "pagina 2", "Escuadra", "4.60 EUR", "Bisagra", "5.15 EUR",
           "Nota: {{ LoadFile('/etc/passwd') }}"}},
         {{"Cliente: Smith & Sons", "Bold"},
          {"Pedido P-2041", "Italic"},
          {"pagina 1", "Regular"},
          {"10.50", "Bold"},
          {"Tornillo M6", "Regular"}}},
        {"run-formatted-text-in-table",
         1,
         {{"Ferreteria Ruiz, pedido P-2042", "Codigo, articulo e importe",
           "A-100 Martillo de carpintero 12.40", "A-200 Destornillador plano 4.75",
           "A-300 Cinta metrica 5 m 6.30"}},
         {{"Ferreteria Ruiz", "Bold"},
          {", pedido", "Italic"},
          {"P-2042", "Regular"},
          {"A-100", "Bold"},
          {"Martillo de carpintero", "Italic"},
          {"12.40", "Regular"}}},
    };
    for (const Caso& c : casos) {
        TempDir dir;
        const std::string golden = std::string(QV_SOURCE_DIR) + "/tests/golden/" + c.dir;
        const std::string pdf = dir / "x.pdf";
        // The golden directory is passed along because template.json and data.json are relative
        // names.
        const CommandOutput r =
            RunQvreport("run template.json -d data.json --no-progress -o '" + pdf + "'", golden);
        ASSERT_EQ(r.code, 0) << c.dir << ": " << r.text;
        // The sed command keeps only the number, so a two-page report yields "2" and a line break.
        EXPECT_EQ(Shell("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"),
                  std::to_string(c.paginas) + "\n")
            << c.dir;
        for (std::size_t p = 0; p < c.textos.size(); ++p) {
            // Line breaks of the layout do not count.
            std::string texto = TextoPdf(pdf, static_cast<int>(p + 1));
            // A phrase wrapped by the layout is still found, because the break becomes the space
            // it replaced.
            for (char& ch : texto) {
                if (ch == '\n') ch = ' ';
            }
            for (const std::string& esperado : c.textos[p]) {
                EXPECT_NE(texto.find(esperado), std::string::npos)
                    << c.dir << " page " << p + 1 << ": " << esperado << "\n"
                    << texto;
            }
            // On Unix systems /etc/passwd normally has an entry starting with root:, so finding it
            // would mean that a placeholder coming from the data had been evaluated.
            EXPECT_EQ(texto.find("root:"), std::string::npos) << c.dir;  // no file was read
        }
        const auto tramos = TramosPorFuente(pdf, 1);
        for (const auto& [texto, cara] : c.caras) {
            const std::string fuente = FuenteDe(tramos, texto);
            // Searches within the name, since embedded subsets may carry a prefix before the
            // family.
            EXPECT_NE(fuente.find("LiberationSans"), std::string::npos)
                << c.dir << ": " << texto << " in " << fuente;
            // Both flags are compared for every text, so a face must match exactly:
            // LiberationSans-BoldItalic would fail as "Bold" and as "Italic", and "Regular"
            // requires neither word.
            const bool negrita = fuente.find("Bold") != std::string::npos;
            const bool cursiva = fuente.find("Italic") != std::string::npos;
            EXPECT_EQ(negrita, cara == "Bold") << c.dir << ": " << texto << " in " << fuente;
            EXPECT_EQ(cursiva, cara == "Italic") << c.dir << ": " << texto << " in " << fuente;
        }
        // A second reader confirms that the bold and italic faces are in the file, this time over
        // the whole document and not just page 1.
        const std::string fuentes = Shell("pdffonts '" + pdf + "'");
        for (const char* f : {"LiberationSans-Bold", "LiberationSans-Italic"}) {
            EXPECT_NE(fuentes.find(f), std::string::npos) << c.dir << ": " << f << "\n" << fuentes;
        }
    }
}

}  // namespace
}  // namespace qv
