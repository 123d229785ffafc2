#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/TRelevo.h"

namespace qv::render {

class TFuentePdf;

// Appends numbers and operators to a content stream through a buffer of its own, in one
// append each time it fills or the writer ends: a stream is mostly short numbers, and one
// append each cost more than writing them.
class TEscrituraPdf {
  public:
    explicit TEscrituraPdf(std::string& out) : out_(out) {}
    ~TEscrituraPdf() { Volcar(); }
    TEscrituraPdf(const TEscrituraPdf&) = delete;
    TEscrituraPdf& operator=(const TEscrituraPdf&) = delete;

    // A number as TDocumentoPdf::Numero writes it.
    TEscrituraPdf& Numero(double v) {
        if (!(std::fabs(v) < 1e12) || static_cast<std::size_t>(fin_ - p_) < kNumeroCorto)
            return NumeroLargo(v);
        p_ = NumeroCorto(p_, v);
        return *this;
    }
    // Numero followed by a space.
    TEscrituraPdf& NumeroYEspacio(double v) {
        Numero(v);
        return Caracter(' ');
    }
    TEscrituraPdf& Caracter(char c) {
        if (p_ == fin_) Volcar();
        *p_++ = c;
        return *this;
    }
    TEscrituraPdf& Texto(std::string_view t);
    // An operator the code names: copied in a known number of bytes.
    template <std::size_t N>
    TEscrituraPdf& Texto(const char (&t)[N]) {
        return Bytes<N - 1>(t);
    }
    // The first N bytes at t.
    template <std::size_t N>
    TEscrituraPdf& Bytes(const char* t) {
        static_assert(N <= kNumeroCorto);
        if (static_cast<std::size_t>(fin_ - p_) < N) Volcar();
        std::memcpy(p_, t, N);
        p_ += N;
        return *this;
    }
    // Writes what the buffer holds; later writes follow it.
    void Volcar() {
        out_.append(b_, static_cast<std::size_t>(p_ - b_));
        p_ = b_;
    }

  private:
    static constexpr std::size_t kNumeroCorto = 24;
    static char* NumeroCorto(char* p, double v);
    static char* Formatear(char* p, double v);
    TEscrituraPdf& NumeroLargo(double v);
    std::string& out_;
    char b_[512];
    char* p_ = b_;
    char* const fin_ = b_ + sizeof b_;
};

// A PDF file written as it is drawn: each page's content goes out when the page ends,
// pictures, gradients and groups when first used, fonts (subsets of the glyphs used) and
// the shared resources at the end. Pages share one page size and one resource dictionary.
// Content coordinates are points from the page's top-left corner, y down.
class TDocumentoPdf {
  public:
    TDocumentoPdf(std::ostream& out, double anchoPt, double altoPt, std::string creador);
    ~TDocumentoPdf();
    TDocumentoPdf(const TDocumentoPdf&) = delete;
    TDocumentoPdf& operator=(const TDocumentoPdf&) = delete;

    double Ancho() const { return ancho_; }
    double Alto() const { return alto_; }

    // Writes one page whose content stream is `contenido`; answers its number among the
    // pages written (0-based). Its compression runs on a second thread while the next page
    // is drawn. `conSegundo`: a second content stream, drawn over the first, comes later
    // (Segundo); the first is then enclosed in q/Q, so that the second starts from the
    // page's initial graphics state.
    int Pagina(std::string contenido, bool conSegundo = false);
    // Bytes of the content stream of the page written last (0 before the first).
    std::size_t TamanoUltimaPagina() const { return ultimaPagina_; }
    // The second content stream of page k, once. A page whose second stream never comes
    // ends with an empty one. False when k has no second stream to come.
    bool Segundo(int k, std::string_view contenido);
    // The order of the pages in the file: `orden` lists every page number (as Pagina gave
    // them) once. False, leaving the order alone, when it is not such a list.
    bool Ordenar(const std::vector<int>& orden);
    // Fonts, resources, page tree, trailer. False when the stream or the compressor failed.
    bool Terminar();
    bool Bien() const { return static_cast<bool>(out_) && error_.empty(); }
    // Why the file cannot be whole when the stream itself is fine; empty otherwise.
    const std::string& Error() const { return error_; }

    // Resource names for content streams ("/F3", "/G1", ...).
    TFuentePdf& Fuente(cairo_scaled_font_t* fuente);
    // Fill and stroke opacity.
    std::string Alfa(double alfa);
    // An axial shading pattern; `matriz` maps its space to the page's default space.
    // `paradas`: position, red, green, blue per stop.
    std::string Degradado(double x0, double y0, double x1, double y1, const cairo_matrix_t& matriz,
                          const std::vector<double>& paradas);
    // A graphics state whose soft mask is the opacity of a gradient: `paradas` holds
    // position and opacity per stop, `ctm` maps its space to page points (y down).
    std::string MascaraDegradado(double x0, double y0, double x1, double y1,
                                 const cairo_matrix_t& ctm, const std::vector<double>& paradas);
    // A picture as an image XObject (one per distinct picture: the same size and bytes).
    std::string Imagen(cairo_surface_t* imagen);
    // The hash that finds a picture drawn before; a test makes every picture collide.
    using HashImagen = std::uint64_t (*)(std::string_view bytes);
    void SetHashImagen(HashImagen h) { hashImagen_ = h; }
    // Bytes of distinct pictures kept to confirm a hash match; past it a picture whose
    // hash matches is written again rather than taken for another unchecked.
    static constexpr std::size_t kMaxBytesImagenes = std::size_t{64} << 20;
    // A transparency group drawn from `contenido` (page coordinates).
    std::string Grupo(std::string_view contenido);

    // A number as PDF writes it: up to four decimals, no exponent.
    static void Numero(std::string& out, double v);
    // Numbers as Numero writes them, each followed by a space.
    static void Numeros(std::string& out, std::initializer_list<double> vs);
    // Components of a JPEG from its frame header (a baseline or progressive frame); 0 when
    // the header cannot be read.
    static int ComponentesJpeg(const unsigned char* datos, unsigned long n);

  private:
    int Reservar();
    void Empezar(int n);
    void Objeto(int n, std::string_view cuerpo);
    // `dic` is the dictionary's inside without /Length and /Filter.
    void Flujo(int n, std::string_view dic, std::string_view datos, bool comprimir);
    // A stream object whose body is ready, encoded by `filtro` ("" for none).
    void FlujoListo(int n, std::string_view dic, std::string_view cuerpo, std::string_view filtro);
    void Escribir(std::string_view s);
    // A transparency group over the whole page, blended in `espacio`; its object number.
    int Forma(std::string_view contenido, std::string_view espacio);
    // An axial shading dictionary over `componentes` colour components per stop.
    static std::string Sombreado(double x0, double y0, double x1, double y1,
                                 const std::vector<double>& paradas, int componentes);
    // Writes the page the compressor holds, once it is done.
    void EscribirPendiente();

    std::ostream& out_;
    std::uint64_t pos_ = 0;
    double ancho_, alto_;
    std::string creador_;
    std::vector<std::uint64_t> offsets_;  // by object number; 0: not written
    std::vector<int> paginas_;
    int nPaginas_ = 0;                     // pages handed to Pagina
    std::size_t ultimaPagina_ = 0;
    bool pendienteConSegundo_ = false;     // the page being compressed gets a second stream
    std::map<int, int> segundos_;          // page number -> its second stream's object, still to come
    int catalogo_, arbol_, recursos_, info_;
    std::string mediaBox_;

    std::vector<std::unique_ptr<TFuentePdf>> fuentes_;
    std::unordered_map<cairo_font_face_t*, TFuentePdf*> porCara_;
    cairo_font_face_t* ultimaCara_ = nullptr;  // the face Fuente named last, and its font
    TFuentePdf* ultimaFuente_ = nullptr;
    std::map<long long, std::string> alfas_;               // thousandths -> name
    std::unordered_map<std::string, std::string> degradados_;  // shading dict -> name
    // A picture written: its name and the bytes that identify it (empty when not kept).
    struct TImagenEscrita {
        int ancho = 0, alto = 0;
        bool jpeg = false;
        std::string datos, alfa;
        bool guardada = false;
        std::string nombre;
    };
    std::unordered_map<std::uint64_t, std::vector<TImagenEscrita>> imagenes_;  // by content hash
    std::size_t bytesImagenes_ = 0;
    static std::uint64_t HashBytes(std::string_view b) { return std::hash<std::string_view>{}(b); }
    HashImagen hashImagen_ = &HashBytes;
    std::string xobjetos_, patrones_, sombreados_, mascaras_;  // resource entries
    std::unordered_map<std::string, std::string> mascarasPorClave_;
    int nXObjetos_ = 0;

    // One page in flight: compressed on a second thread while the next one is drawn.
    struct Comprimida {
        std::string datos;
        bool comprimido = false;
    };
    std::string error_;
    TRelevo<std::string, Comprimida> compresor_;
};

}  // namespace qv::render
