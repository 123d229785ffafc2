#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "tests/tools/RunQvreport.h"

// The PDFs of the golden cases and the examples, read by programs the project did not
// write: qpdf checks the file's structure, mupdf draws every page, and poppler and mupdf
// must extract the same text.

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::RunQvreport;
using testing_tools::TempFile;

struct Caso {
    const char* nombre;   // of its PDF in the temporary folder
    const char* carpeta;  // holding template.json and data.json, from the checkout's root
    const char* opciones = "";
};

// Every golden case that draws a document (run-missing-variables stops with an error
// before any page) and every example, with the options the README runs it with.
const Caso kCasos[] = {
    {"job-invoice", "tests/golden/job-invoice"},
    {"run-invoice-grouped", "tests/golden/run-invoice-grouped"},
    {"run-label-sheet-from-slot-5", "tests/golden/run-label-sheet-from-slot-5", " --first-label 5"},
    {"run-list-page-x-of-y", "tests/golden/run-list-page-x-of-y"},
    {"run-logical-documents-page-x-of-y", "tests/golden/run-logical-documents-page-x-of-y"},
    {"run-shapes-and-texts", "tests/golden/run-shapes-and-texts"},
    {"run-text-split-three-pages", "tests/golden/run-text-split-three-pages"},
    {"run-images-logo-and-photos", "tests/golden/run-images-logo-and-photos"},
    {"run-chart-bar-and-crosstab", "tests/golden/run-chart-bar-and-crosstab"},
    {"example-invoice", "examples/invoice"},
    {"example-invoices", "examples/invoices"},
    {"example-invoices-no-break", "examples/invoices", " --no-break"},
    {"example-labels", "examples/labels"},
    {"example-labels-from-5", "examples/labels", " --first-label 5"},
    {"example-report", "examples/report"},
};

struct Salida {
    int codigo = -1;
    std::string out;
    std::string err;
};

// Runs a shell command with its standard output and standard error apart.
Salida Ejecutar(const std::string& orden) {
    TempFile err("");
    Salida s;
    FILE* p = ::popen((orden + " 2>'" + err.path() + "'").c_str(), "r");
    if (!p) return s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.out.append(buf, n);
    const int estado = ::pclose(p);
    s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    ReadWholeFile(err.path(), s.err);
    return s;
}

bool Instalado(const char* programa) {
    return std::system(("command -v " + std::string(programa) + " >/dev/null 2>&1").c_str()) == 0;
}

// The pages of an extracted text (both readers end every page with a form feed), each
// without blanks, tabs, line feeds or form feeds: where a reader breaks lines or puts
// spaces between words is its own choice.
std::vector<std::string> PaginasSinBlancos(const std::string& texto) {
    std::vector<std::string> paginas(1);
    for (char c : texto) {
        if (c == '\f') {
            paginas.emplace_back();
        } else if (c != ' ' && c != '\t' && c != '\n') {
            paginas.back() += c;
        }
    }
    if (paginas.back().empty()) paginas.pop_back();
    return paginas;
}

// The characters (UTF-8 sequences) of a text in sorted order.
std::vector<std::string> CaracteresOrdenados(const std::string& texto) {
    std::vector<std::string> caracteres;
    for (unsigned char c : texto) {
        if ((c & 0xC0) == 0x80 && !caracteres.empty()) {
            caracteres.back() += static_cast<char>(c);
        } else {
            caracteres.emplace_back(1, static_cast<char>(c));
        }
    }
    std::sort(caracteres.begin(), caracteres.end());
    return caracteres;
}

// Where two texts part, with some characters of each from there.
std::string Diferencia(const std::string& a, const std::string& b) {
    const std::size_t i = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    const std::size_t desde = i < 20 ? 0 : i - 20;
    return "from byte " + std::to_string(i) + ": poppler \"" + a.substr(desde, 80) + "\" mupdf \"" +
           b.substr(desde, 80) + "\"";
}

class LectoresIndependientes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string plantilla = TempDirectory() + "/qv_lectores_XXXXXX";
        if (::mkdtemp(plantilla.data())) carpeta_ = plantilla;
    }
    static void TearDownTestSuite() {
        if (!carpeta_.empty()) std::filesystem::remove_all(carpeta_);
        carpeta_.clear();
        dibujados_.clear();
    }
    void SetUp() override {
        for (const char* programa : {"qpdf", "mutool", "pdftotext"}) {
            if (!Instalado(programa)) GTEST_SKIP() << programa << " is not installed";
        }
        ASSERT_FALSE(carpeta_.empty()) << "cannot create a temporary folder";
    }

    // The case's PDF, drawn by qvreport on first use; "" (and a failure) when it could
    // not be drawn.
    static std::string Pdf(const Caso& c) {
        auto it = dibujados_.find(c.nombre);
        if (it == dibujados_.end()) {
            const std::string pdf = carpeta_ + "/" + c.nombre + ".pdf";
            const CommandOutput r =
                RunQvreport("run template.json -d data.json --no-progress -o '" + pdf + "'" + c.opciones,
                            std::string(QV_SOURCE_DIR) + "/" + c.carpeta);
            Dibujo d;
            d.ok = r.code == 0 && FileExists(pdf);
            d.pdfOFallo = d.ok ? pdf : "qvreport exited " + std::to_string(r.code) + ": " + r.text;
            it = dibujados_.emplace(c.nombre, d).first;
        }
        if (!it->second.ok) {
            ADD_FAILURE() << c.nombre << ": " << it->second.pdfOFallo;
            return "";
        }
        return it->second.pdfOFallo;
    }

private:
    struct Dibujo {
        bool ok = false;
        std::string pdfOFallo;  // the PDF's path, or why qvreport did not draw it
    };
    static inline std::string carpeta_;
    static inline std::map<std::string, Dibujo> dibujados_;
};

TEST_F(LectoresIndependientes, QpdfNoEncuentraErrores) {
    for (const Caso& c : kCasos) {
        const std::string pdf = Pdf(c);
        if (pdf.empty()) continue;
        const Salida r = Ejecutar("qpdf --check '" + pdf + "'");
        // qpdf exits 2 on errors and 3 on warnings; either is also written to stderr.
        EXPECT_EQ(r.codigo, 0) << c.nombre << ":\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.nombre;
        EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos)
            << c.nombre << ":\n" << r.out;
    }
}

TEST_F(LectoresIndependientes, MupdfDibujaTodasLasPaginasSinAvisos) {
    for (const Caso& c : kCasos) {
        const std::string pdf = Pdf(c);
        if (pdf.empty()) continue;
        // -q leaves out the progress lines; -N because this mupdf build lacks colour
        // management and warns so on every run, before it opens any file.
        const Salida r = Ejecutar("mutool draw -q -N -F png -o /dev/null '" + pdf + "'");
        EXPECT_EQ(r.codigo, 0) << c.nombre << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.nombre;
    }
}

TEST_F(LectoresIndependientes, PopplerYMupdfExtraenElMismoTexto) {
    for (const Caso& c : kCasos) {
        const std::string pdf = Pdf(c);
        if (pdf.empty()) continue;
        const Salida mupdf = Ejecutar("mutool draw -q -N -F txt -o - '" + pdf + "'");
        // -raw: in the order the page draws it, as mupdf gives it; poppler's default
        // regroups the page into columns first (a footer at the left before a field at
        // the right of the header).
        const Salida crudo = Ejecutar("pdftotext -raw '" + pdf + "' -");
        const Salida columnas = Ejecutar("pdftotext '" + pdf + "' -");
        ASSERT_EQ(mupdf.codigo, 0) << c.nombre << ": " << mupdf.err;
        ASSERT_EQ(crudo.codigo, 0) << c.nombre << ": " << crudo.err;
        ASSERT_EQ(columnas.codigo, 0) << c.nombre << ": " << columnas.err;
        // poppler reports damage it reads past ("Syntax Error: ...") on stderr.
        EXPECT_EQ(crudo.err + columnas.err, "") << c.nombre;

        const std::vector<std::string> m = PaginasSinBlancos(mupdf.out);
        const std::vector<std::string> p = PaginasSinBlancos(crudo.out);
        const std::vector<std::string> pc = PaginasSinBlancos(columnas.out);
        ASSERT_EQ(p.size(), m.size()) << c.nombre << ": pages";
        ASSERT_EQ(pc.size(), m.size()) << c.nombre << ": pages";
        std::size_t caracteres = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            caracteres += m[i].size();
            EXPECT_EQ(p[i], m[i]) << c.nombre << " page " << i + 1 << " " << Diferencia(p[i], m[i]);
            // In columns the same characters, in another order.
            EXPECT_TRUE(CaracteresOrdenados(pc[i]) == CaracteresOrdenados(m[i]))
                << c.nombre << " page " << i + 1 << "\npoppler: " << pc[i] << "\nmupdf:   " << m[i];
        }
        // Every case draws text: two readers that both find none do not agree on it.
        EXPECT_GT(caracteres, 0u) << c.nombre;
    }
}

}  // namespace
}  // namespace qv
