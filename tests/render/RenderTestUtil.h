#pragma once

// Looking at drawn pages as a person would: the text poppler reads from a PDF, the pixels
// of a rasterised page, a directory of output files.
#include <cairo.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/render/TRenderizador.h"

namespace qv::testing_render {

// Runs a shell command; its standard output, and the exit code in `code`.
inline std::string Shell(const std::string& cmd, int* code = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// A fresh directory removed at scope end.
class TempDir {
  public:
    TempDir() {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "qvrender_XXXXXX").string();
        path_ = ::mkdtemp(plantilla.data()) ? plantilla : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // The names of the files in the directory, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::string path_;
};

// A document of the given pages (each an array of records) on paper w x h mm.
inline std::unique_ptr<TDocumentoRenderizable> Documento(const std::vector<Array>& paginas,
                                                         double w = 210, double h = 297) {
    auto doc = std::make_unique<TDocumentoRenderizable>(Value(w), Value(h));
    for (const Array& p : paginas) doc->AddPagina(p);
    return doc;
}

inline Hash Rect(double x, double y, double w, double h, const std::string& fondo,
                 bool bordes = false) {
    return Hash{{"tipo", "rectangulo"},
                {"x", x},
                {"y", y},
                {"ancho", w},
                {"alto", h},
                {"colorFondo", fondo},
                {"colorBorde", "#000000"},
                {"grosorBorde", 0.3},
                {"bordeSuperior", bordes},
                {"bordeDerecho", bordes},
                {"bordeInferior", bordes},
                {"bordeIzquierdo", bordes},
                {"opacidadRelleno", 1},
                {"zIndex", 1}};
}

inline Hash Texto(double x, double y, double w, double h, const std::string& texto,
                  double tamano = 10) {
    return Hash{{"tipo", "texto"},
                {"x", x},
                {"y", y},
                {"ancho", w},
                {"alto", h},
                {"texto", texto},
                {"fuente", "Arial"},
                {"tamano", tamano},
                {"color", "#000000"},
                {"colorFondo", "#ffffff"},
                {"modoAjusteTexto", "wrap"},
                {"ajusteLinea", true},
                {"zIndex", 2}};
}

// A PNG read back; pixels as 0xRRGGBB.
class Imagen {
  public:
    explicit Imagen(const std::string& ruta)
        : s_(cairo_image_surface_create_from_png(ruta.c_str())) {}
    ~Imagen() { cairo_surface_destroy(s_); }
    Imagen(const Imagen&) = delete;
    Imagen& operator=(const Imagen&) = delete;
    bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
    int w() const { return cairo_image_surface_get_width(s_); }
    int h() const { return cairo_image_surface_get_height(s_); }
    std::uint32_t Px(int x, int y) const {
        const unsigned char* d = cairo_image_surface_get_data(s_);
        const auto* fila = reinterpret_cast<const std::uint32_t*>(
            d + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s_));
        return fila[x] & 0xFFFFFF;
    }
    // The pixel at a point given in mm on a page drawn at `dpi`.
    std::uint32_t Mm(double x, double y, double dpi) const {
        return Px(static_cast<int>(x * dpi / 25.4), static_cast<int>(y * dpi / 25.4));
    }
    // Pixels that are not white in the rectangle of pixels [x0, x1) x [y0, y1).
    int Tinta(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h(), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w(), x1); ++x) n += Px(x, y) != 0xFFFFFF;
        return n;
    }
    cairo_surface_t* surface() const { return s_; }

  private:
    cairo_surface_t* s_;
};

// Page `pagina` of a PDF rasterised by poppler at `dpi` into `dir`; the PNG's path.
inline std::string Rasterizar(const std::string& pdf, int pagina, int dpi, const std::string& dir) {
    const std::string base = dir + "/ppm" + std::to_string(pagina);
    Shell("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile -f " + std::to_string(pagina) +
          " -l " + std::to_string(pagina) + " '" + pdf + "' '" + base + "'");
    return base + ".png";
}

// The text poppler reads on page `pagina` of a PDF.
inline std::string TextoPdf(const std::string& pdf, int pagina) {
    return Shell("pdftotext -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) + " '" +
                 pdf + "' -");
}

}  // namespace qv::testing_render
