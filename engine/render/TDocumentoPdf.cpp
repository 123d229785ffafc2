/*
 * Writes a PDF straight to an output stream, object by object, noting the byte offset of each for
 * the table that ends the file. A page's content goes to a compressor when Pagina is called and
 * comes back at the next call of Pagina, Segundo, Ordenar or Terminar, which writes it. Fonts,
 * opacities, gradients, masks and pictures are handed out as short names for the page content to
 * use, and equal ones are mostly given the same name. Pages and forms all point to one resource
 * dictionary, numbered at the start but written by Terminar, so Terminar has to come last. A small
 * number formatter with a cache for each thread serves the text of all this.
 */
#include "engine/render/TDocumentoPdf.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/render/TFuentePdf.h"

namespace qv::render {
namespace {

// Quick compression: page streams are many and alike, and the file is written once.
// libdeflate compresses a whole buffer at once: level 2 gives the size zlib gave at 3 in
// well under half its time (1 would save a little more time for a seventh more bytes).
constexpr int kNivelCompresion = 2;

// Owns the libdeflate handle, so a thread_local instance frees it when its thread ends. The handle
// is null when the allocation failed, and Comprimir then answers "".
struct Compresor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kNivelCompresion);
    ~Compresor() {
        if (c) libdeflate_free_compressor(c);
    }
};

// A zlib stream of `datos` (what /FlateDecode reads); "" when it cannot be made.
std::string Comprimir(std::string_view datos) {
    // One compressor a thread: pages are compressed on a thread of their own, the rest on
    // the drawing thread.
    thread_local Compresor compresor;
    if (!compresor.c) return std::string();
    // The buffer has libdeflate's worst-case size, so the stream fits in one go; resize then cuts
    // it to the bytes really made.
    std::string out(libdeflate_zlib_compress_bound(compresor.c, datos.size()), '\0');
    const std::size_t largo = libdeflate_zlib_compress(compresor.c, datos.data(), datos.size(), out.data(), out.size());
    if (largo == 0) return std::string();
    out.resize(largo);
    return out;
}

// The generation is a fixed 0, matching the "n 0 obj" that Empezar writes.
std::string Ref(int n) {
    return std::to_string(n) + " 0 R";
}

// The bytes of an ARGB32 or RGB24 picture as RGB (alpha undone) and, when any pixel is not
// opaque, its alpha channel.
void Pixeles(cairo_surface_t* s, std::string& rgb, std::string& alfa) {
    // Drawing cairo still holds back must reach the pixel memory before it is read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* datos = cairo_image_surface_get_data(s);
    const bool conAlfa = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    rgb.resize(static_cast<std::size_t>(w) * h * 3);
    // Every pixel starts opaque, so the loop stores only the others. RGB24 leaves this empty,
    // which is fine because its alpha is taken as 255 and never stored.
    alfa.assign(conAlfa ? static_cast<std::size_t>(w) * h : 0, '\xff');
    bool transparente = false;
    std::size_t k = 0;
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride, since cairo may pad them beyond w * 4 bytes.
        const auto* fila = reinterpret_cast<const std::uint32_t*>(datos + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x, ++k) {
            // The pixel is read as a native 32-bit word, with alpha in the top byte, so the shifts
            // hold on either byte order.
            const std::uint32_t p = fila[x];
            unsigned a = conAlfa ? (p >> 24) : 255;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a != 255) {
                transparente = true;
                alfa[k] = static_cast<char>(a);
                if (a > 0) {
                    // Cairo stores colours multiplied by alpha; this divides it out, rounding to
                    // nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The minimum guards
                    // against a channel larger than its alpha, and alpha 0 is left out because it
                    // would divide by zero.
                    r = std::min(255u, (r * 255 + a / 2) / a);
                    g = std::min(255u, (g * 255 + a / 2) / a);
                    b = std::min(255u, (b * 255 + a / 2) / a);
                }
            }
            rgb[k * 3] = static_cast<char>(r);
            rgb[k * 3 + 1] = static_cast<char>(g);
            rgb[k * 3 + 2] = static_cast<char>(b);
        }
    }
    // An empty alpha tells Imagen that the picture needs no /SMask.
    if (!transparente) alfa.clear();
}

}  // namespace

// Walks the JPEG segments, starting after the two-byte start marker, to the first frame header and
// answers its component count; 0 when there is none or a segment does not begin with 0xFF. The
// loop bound keeps d[i + 9] inside the data.
int TDocumentoPdf::ComponentesJpeg(const unsigned char* d, unsigned long n) {
    std::size_t i = 2;
    while (i + 9 < n) {
        if (d[i] != 0xFF) return 0;
        const unsigned char m = d[i + 1];
        const std::size_t largo = (static_cast<std::size_t>(d[i + 2]) << 8) | d[i + 3];
        // These are the frame headers; the skipped C4, C8 and CC are not frames. After the marker
        // (2 bytes) come length (2), precision (1), height (2) and width (2), which puts the
        // component count at i + 9.
        if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
            (m >= 0xCD && m <= 0xCF))
            return d[i + 9];
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        i += 2 + largo;
    }
    return 0;
}

void TDocumentoPdf::Numeros(std::string& out, std::initializer_list<double> vs) {
    TEscrituraPdf w(out);
    for (double v : vs) w.NumeroYEspacio(v);
}

void TDocumentoPdf::Numero(std::string& out, double v) {
    TEscrituraPdf(out).Numero(v);
}

namespace {

// The numbers a thread wrote lately, by their bits: a page repeats its columns' places,
// its lines' sizes and its colours over and over.
struct TNumerosEscritos {
    // Tied to the shift by 56 in NumeroCorto, which leaves 8 bits, 0 to 255; changing one means
    // changing the other.
    static constexpr std::size_t kLugares = 256;
    std::array<std::uint64_t, kLugares> bits{};
    std::array<std::uint8_t, kLugares> largo{};  // 0: nothing there yet
    std::array<std::array<char, 24>, kLugares> texto;
};

}  // namespace

// Looks the number up by its exact bits in a table with one place per hash value, and formats it
// only on a miss. It copies all kNumeroCorto bytes whatever the length, so `destino` needs that
// room even for "0"; the answer marks where the text really ends.
char* TEscrituraPdf::NumeroCorto(char* destino, double v) {
    static_assert(kNumeroCorto == 24);
    thread_local TNumerosEscritos escritos;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56);
    // The length has to be tested too: an unused place holds bits 0, which is also the pattern of
    // 0.0.
    if (escritos.largo[i] != 0 && escritos.bits[i] == bits) {
        std::memcpy(destino, escritos.texto[i].data(), kNumeroCorto);
        return destino + escritos.largo[i];
    }
    // A miss overwrites whatever number held this place.
    char* const fin = Formatear(escritos.texto[i].data(), v);
    escritos.bits[i] = bits;
    escritos.largo[i] = static_cast<std::uint8_t>(fin - escritos.texto[i].data());
    std::memcpy(destino, escritos.texto[i].data(), kNumeroCorto);
    return destino + escritos.largo[i];
}

// At `destino`, which has room for kNumeroCorto bytes, a number below 1e12 in magnitude,
// or what is no number (written 0); answers the end of what it wrote.
char* TEscrituraPdf::Formatear(char* destino, double v) {
    // Besides printing 0, this keeps NaN and infinity away from the integer cast below, which is
    // undefined for them. The 1e12 limit keeps v * 10000 near 1e16 at most, well inside long long.
    if (!std::isfinite(v)) v = 0;
    // llround without its call: half away from zero. Below 2^52 the fraction of a double is
    // exact, and above it there is none.
    const double x = v * 10000;
    // The cast cuts towards zero and the remainder decides the rounding: -1.23456 gives x =
    // -12345.6, q = -12345, remainder -0.6, so q becomes -12346 and the text "-1.2346".
    long long q = static_cast<long long>(x);
    const double resto = x - static_cast<double>(q);
    if (resto >= 0.5)
        ++q;
    else if (resto <= -0.5)
        --q;
    static constexpr char kPares[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Straight into place, the whole part from its end: bytes stored one by one and read
    // back at once would wait for each other.
    const bool negativo = q < 0;
    const unsigned long long u =
        negativo ? 0ull - static_cast<unsigned long long>(q) : static_cast<unsigned long long>(q);
    unsigned long long ent = u / 10000;
    const unsigned frac = static_cast<unsigned>(u % 10000);
    char* p = destino;
    // The sign comes from the rounded value, so -0.00001 is written "0" and not "-0".
    if (negativo) *p++ = '-';
    int cifras = 1;
    // Counting the digits first fixes where the whole part ends, so it can be filled in backwards.
    // The limit of 19 stops `tope` before it would overflow.
    for (unsigned long long tope = 10; cifras < 19 && ent >= tope; tope *= 10) ++cifras;
    p += cifras;
    char* d = p;
    // Two digits at a time from the right: 12345 stores "45", then "23", and leaves 1 for the
    // single-digit case below.
    while (ent >= 100) {
        d -= 2;
        std::memcpy(d, kPares + ent % 100 * 2, 2);
        ent /= 100;
    }
    if (ent >= 10)
        std::memcpy(d - 2, kPares + ent * 2, 2);
    else
        d[-1] = static_cast<char>('0' + ent);
    if (frac) {
        *p++ = '.';
        // Always four decimals, then the trailing zeros are dropped: a fraction of 50 is laid down
        // as "0050" and kept as "005". The trimming stops by itself because the fraction is not
        // zero.
        std::memcpy(p, kPares + frac / 100 * 2, 2);
        std::memcpy(p + 2, kPares + frac % 100 * 2, 2);
        int n = 4;
        while (p[n - 1] == '0') --n;
        p += n;
    }
    return p;
}

TEscrituraPdf& TEscrituraPdf::NumeroLargo(double v) {
    // What is already buffered must come before a number appended straight to out_, and
    // NumeroCorto needs its full kNumeroCorto bytes free.
    Volcar();
    if (std::isfinite(v) && std::fabs(v) >= 1e12) {
        char b[40];
        std::snprintf(b, sizeof b, "%.0f", v);
        out_ += b;
    } else {
        p_ = NumeroCorto(p_, v);
    }
    return *this;
}

TEscrituraPdf& TEscrituraPdf::Texto(std::string_view t) {
    // Text that does not fit empties the buffer first, which keeps the order. Only text larger
    // than the whole buffer bypasses it.
    if (static_cast<std::size_t>(fin_ - p_) < t.size()) {
        Volcar();
        if (t.size() > sizeof b_) {
            out_.append(t);
            return *this;
        }
    }
    std::memcpy(p_, t.data(), t.size());
    p_ += t.size();
    return *this;
}

TDocumentoPdf::TDocumentoPdf(std::ostream& out, double anchoPt, double altoPt, std::string creador)
    : out_(out), ancho_(anchoPt), alto_(altoPt), creador_(std::move(creador)),
      compresor_([](std::string& datos) {
          std::string z = Comprimir(datos);
          // An empty answer (compression failed) keeps the stream as it was.
          const bool comprimido = !z.empty();
          return Comprimida{comprimido ? std::move(z) : std::move(datos), comprimido};
      }) {
    // Place 0 stands for the free entry that opens the xref table, so an object's number is its
    // index here. The shared objects take numbers 1 to 4 now, because pages and forms name the
    // tree and the resources long before Terminar writes them.
    offsets_.push_back(0);
    catalogo_ = Reservar();
    arbol_ = Reservar();
    recursos_ = Reservar();
    info_ = Reservar();
    mediaBox_ = "[0 0 ";
    Numero(mediaBox_, ancho_);
    mediaBox_ += ' ';
    Numero(mediaBox_, alto_);
    mediaBox_ += ']';
    // The four bytes above 127 mark the file as binary for tools that would treat it as text.
    Escribir("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

TDocumentoPdf::~TDocumentoPdf() {
    // Gives back the reference Fuente took on each face.
    for (const auto& [cara, fuente] : porCara_) cairo_font_face_destroy(cara);
}

// Takes back the stream the last Pagina sent and writes it with its page object; with nothing
// pending it does nothing. If compression failed with an error, that goes to error_ and the page
// does not enter paginas_.
void TDocumentoPdf::EscribirPendiente() {
    auto r = compresor_.Recibir();
    if (!r) return;
    if (!r->valor) {
        error_ = "no se pudo comprimir una pagina: " + r->error;
        return;
    }
    const int c = Reservar(), p = Reservar();
    FlujoListo(c, "", r->valor->datos, r->valor->comprimido ? "/FlateDecode" : "");
    std::string contenidos = Ref(c);
    // The page lists two streams, such as "[12 0 R 14 0 R]", though the second has only a number
    // yet. It is filed under the page's index, which is the size of paginas_ before the page is
    // added.
    if (pendienteConSegundo_) {
        const int s = Reservar();
        segundos_[static_cast<int>(paginas_.size())] = s;
        contenidos = '[' + contenidos + ' ' + Ref(s) + ']';
    }
    Objeto(p, "<< /Type /Page /Parent " + Ref(arbol_) + " /MediaBox " + mediaBox_ +
                  " /Resources " + Ref(recursos_) + " /Contents " + contenidos + " >>");
    paginas_.push_back(p);
}

bool TDocumentoPdf::Segundo(int k, std::string_view contenido) {
    // Page k may be the one still pending, and its place in segundos_ is made only when it is
    // written.
    EscribirPendiente();
    const auto it = segundos_.find(k);
    if (it == segundos_.end()) return false;
    Flujo(it->second, "", contenido, true);
    // Forgetting the entry means a second call answers false instead of writing the same object
    // twice, and Terminar will not fill it in.
    segundos_.erase(it);
    return true;
}

// `orden` lists present page indexes in their new order: {2, 0, 1} puts the third page first. It
// must name each page exactly once; otherwise the answer is false and the order stays as it was.
// The keys of segundos_ are not moved, so Segundo goes on counting pages as they were written.
bool TDocumentoPdf::Ordenar(const std::vector<int>& orden) {
    EscribirPendiente();
    if (orden.size() != paginas_.size()) return false;
    std::vector<char> visto(orden.size(), 0);
    std::vector<int> nuevas;
    nuevas.reserve(orden.size());
    for (int k : orden) {
        if (k < 0 || static_cast<std::size_t>(k) >= paginas_.size() || visto[static_cast<std::size_t>(k)]) return false;
        visto[static_cast<std::size_t>(k)] = 1;
        nuevas.push_back(paginas_[static_cast<std::size_t>(k)]);
    }
    paginas_ = std::move(nuevas);
    return true;
}

// Hands out a number before the object exists, so others can refer to it; its offset stays 0 until
// Empezar sets it.
int TDocumentoPdf::Reservar() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

// All output has to pass through here: pos_ is the only source of the offsets in the xref table.
void TDocumentoPdf::Escribir(std::string_view s) {
    out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    pos_ += s.size();
}

// Objects may be written in any order of their numbers, but not inside one another: whatever an
// object needs written must be finished before this is called for it.
void TDocumentoPdf::Empezar(int n) {
    offsets_[static_cast<std::size_t>(n)] = pos_;
    Escribir(std::to_string(n) + " 0 obj\n");
}

void TDocumentoPdf::Objeto(int n, std::string_view cuerpo) {
    Empezar(n);
    Escribir(cuerpo);
    Escribir("\nendobj\n");
}

void TDocumentoPdf::Flujo(int n, std::string_view dic, std::string_view datos, bool comprimir) {
    std::string comprimido;
    if (comprimir) comprimido = Comprimir(datos);
    // When compression fails the bytes go out as they are, and without a filter name, so the
    // stream can still be read.
    const bool z = comprimir && !comprimido.empty();
    FlujoListo(n, dic, z ? std::string_view(comprimido) : datos, z ? "/FlateDecode" : "");
}

// `cuerpo` is written as given, so /Length is its size as stored, after any compression. `dic` is
// empty or starts with a blank, and an empty `filtro` means plain bytes.
void TDocumentoPdf::FlujoListo(int n, std::string_view dic, std::string_view cuerpo,
                               std::string_view filtro) {
    Empezar(n);
    Escribir("<<");
    Escribir(dic);
    if (!filtro.empty()) {
        Escribir(" /Filter ");
        Escribir(filtro);
    }
    Escribir(" /Length ");
    Escribir(std::to_string(cuerpo.size()));
    Escribir(" >>\nstream\n");
    Escribir(cuerpo);
    Escribir("\nendstream\nendobj\n");
}

int TDocumentoPdf::Pagina(std::string contenido, bool conSegundo) {
    // The previous page is written first, so at most one is in flight and pages enter paginas_ in
    // the order of the calls.
    EscribirPendiente();
    ultimaPagina_ = contenido.size();
    if (conSegundo) {
        // Readers run the streams of a page as one, so the first is wrapped in q and Q: the second
        // then starts with the graphics state the page began with.
        contenido.insert(0, "q\n");
        contenido += "\nQ\n";
    }
    pendienteConSegundo_ = conSegundo;
    std::string error;
    if (error_.empty() && !compresor_.Enviar(std::move(contenido), error))
        error_ = "no se pudo iniciar la compresion de paginas: " + error;
    return nPaginas_++;
}

TFuentePdf& TDocumentoPdf::Fuente(cairo_scaled_font_t* fuente) {
    cairo_font_face_t* cara = cairo_scaled_font_get_font_face(fuente);
    // Texts in a row are mostly in one face; faces named here stay referenced, so the
    // address of the last one still names it.
    if (cara == ultimaCara_) return *ultimaFuente_;
    if (auto it = porCara_.find(cara); it != porCara_.end()) {
        ultimaCara_ = cara;
        ultimaFuente_ = it->second;
        return *it->second;
    }
    const int i = static_cast<int>(fuentes_.size());
    // The fonts are held by pointer, so the references handed out and the pointers in porCara_
    // stay good when the vector grows.
    fuentes_.push_back(std::make_unique<TFuentePdf>(fuente, "/F" + std::to_string(i + 1), i));
    // The face stays referenced so that its address names it for the whole file.
    cairo_font_face_reference(cara);
    ultimaCara_ = cara;
    ultimaFuente_ = fuentes_.back().get();
    return *porCara_.emplace(cara, fuentes_.back().get()).first->second;
}

std::string TDocumentoPdf::Alfa(double alfa) {
    // Opacity is kept in thousandths, so 0.5 and 0.5004 both become 500 and share one state;
    // Terminar divides it back.
    const long long mil = std::llround(std::clamp(alfa, 0.0, 1.0) * 1000);
    auto it = alfas_.find(mil);
    if (it == alfas_.end()) it = alfas_.emplace(mil, "/G" + std::to_string(alfas_.size() + 1)).first;
    return it->second;
}

// Answers the text of an axial shading without writing any object. `paradas` is flat, each stop
// being its position and then its components: with 3 components, 12 numbers are 3 stops. At least
// one stop is needed, and a single one gives a flat colour.
std::string TDocumentoPdf::Sombreado(double x0, double y0, double x1, double y1,
                                     const std::vector<double>& paradas, int componentes) {
    const std::size_t paso = static_cast<std::size_t>(componentes) + 1;
    const std::size_t n = paradas.size() / paso;
    auto color = [&](std::size_t i) {
        std::string c = "[";
        for (std::size_t k = 1; k < paso; ++k) {
            Numero(c, paradas[i * paso + k]);
            c += k + 1 < paso ? " " : "]";
        }
        return c;
    };
    std::string f;
    if (n <= 2) {
        f = "<< /FunctionType 2 /Domain [0 1] /C0 " + color(0) + " /C1 " + color(n - 1) + " /N 1 >>";
    } else {
        std::string funciones, limites, codificar;
        // Each pair of neighbouring stops gets its own function, and only the inner positions
        // become bounds; the outer stops stand at 0 and 1. Stops at 0, 0.3 and 1 give two
        // functions, the bound 0.3 and the encoding "0 1" twice.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            funciones += "<< /FunctionType 2 /Domain [0 1] /C0 " + color(i) + " /C1 " +
                         color(i + 1) + " /N 1 >> ";
            if (i > 0) {
                Numero(limites, paradas[i * paso]);
                limites += ' ';
            }
            codificar += "0 1 ";
        }
        f = "<< /FunctionType 3 /Domain [0 1] /Functions [" + funciones + "] /Bounds [" + limites +
            "] /Encode [" + codificar + "] >>";
    }
    std::string d = "<< /ShadingType 2 /ColorSpace ";
    d += componentes == 1 ? "/DeviceGray" : "/DeviceRGB";
    d += " /Coords [";
    Numeros(d, {x0, y0, x1, y1});
    d += "] /Function " + f + " /Extend [true true] >>";
    return d;
}

std::string TDocumentoPdf::Degradado(double x0, double y0, double x1, double y1,
                                     const cairo_matrix_t& m, const std::vector<double>& paradas) {
    std::string d = "<< /PatternType 2 /Matrix [";
    // This is the order of a PDF matrix, a b c d e f, in cairo's field names.
    Numeros(d, {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0});
    d += "] /Shading " + Sombreado(x0, y0, x1, y1, paradas, 3) + " >>";
    // The whole dictionary is the key, so a gradient asked for again with the same matrix and
    // stops gets its old name and writes nothing. Entries are not removed, which keeps names made
    // from the size unique.
    auto it = degradados_.find(d);
    if (it != degradados_.end()) return it->second;
    const int obj = Reservar();
    Objeto(obj, d);
    std::string nombre = "/P" + std::to_string(degradados_.size() + 1);
    patrones_ += nombre + ' ' + Ref(obj) + ' ';
    return degradados_.emplace(std::move(d), nombre).first->second;
}

// Builds a mask whose opacity is the brightness of a grey gradient: 1 shows and 0 hides. It takes
// three objects, the shading, a form that paints it and the graphics state that uses the form,
// each naming the one before.
std::string TDocumentoPdf::MascaraDegradado(double x0, double y0, double x1, double y1,
                                            const cairo_matrix_t& m,
                                            const std::vector<double>& paradas) {
    std::string contenido = "q ";
    Numeros(contenido, {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0});
    const std::string sombreado = Sombreado(x0, y0, x1, y1, paradas, 1);
    const std::string clave = contenido + sombreado;
    if (auto it = mascarasPorClave_.find(clave); it != mascarasPorClave_.end()) return it->second;
    const int sh = Reservar();
    Objeto(sh, sombreado);
    // The map does not grow until the end, so the shading and the state share a number, as /S2 and
    // /M2 do.
    const std::string nombreSh = "/S" + std::to_string(mascarasPorClave_.size() + 1);
    sombreados_ += nombreSh + ' ' + Ref(sh) + ' ';
    contenido += "cm " + nombreSh + " sh Q\n";
    // The mask is painted in page points, y down, as the page content runs when it is set.
    const int forma = Forma(contenido, "/DeviceGray");
    const int gs = Reservar();
    Objeto(gs, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " + Ref(forma) +
                   " >> >>");
    std::string nombre = "/M" + std::to_string(mascarasPorClave_.size() + 1);
    mascaras_ += nombre + ' ' + Ref(gs) + ' ';
    return mascarasPorClave_.emplace(clave, std::move(nombre)).first->second;
}

std::string TDocumentoPdf::Imagen(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* jpeg = nullptr;
    unsigned long largoJpeg = 0;
    cairo_surface_get_mime_data(s, CAIRO_MIME_TYPE_JPEG, &jpeg, &largoJpeg);
    const int componentes = jpeg ? ComponentesJpeg(jpeg, largoJpeg) : 0;
    // A JPEG attached to the surface goes into the file as it is when it has one or three
    // components. Anything else, four components included, is written from the pixels.
    const bool esJpeg = componentes == 1 || componentes == 3;
    std::string rgb, alfa;
    if (!esJpeg) Pixeles(s, rgb, alfa);
    // Only a view, into the surface's JPEG data or into `rgb`; it must not be read once `rgb` has
    // been moved.
    const std::string_view datos =
        esJpeg ? std::string_view(reinterpret_cast<const char*>(jpeg), largoJpeg) : std::string_view(rgb);
    std::uint64_t clave = hashImagen_(datos) * 31 + hashImagen_(alfa);
    clave = clave * 1000003 + static_cast<std::uint64_t>(w) * 7919 + static_cast<std::uint64_t>(h);
    // A matching hash names the same picture only when its bytes say so too.
    std::vector<TImagenEscrita>& mismas = imagenes_[clave];
    for (const TImagenEscrita& e : mismas) {
        if (e.guardada && e.ancho == w && e.alto == h && e.jpeg == esJpeg && e.datos == datos && e.alfa == alfa)
            return e.nombre;
    }
    const std::string tam = " /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                            " /BitsPerComponent 8 /Interpolate true";
    const int obj = Reservar();
    if (componentes == 1 || componentes == 3) {
        FlujoListo(obj,
                   " /Type /XObject /Subtype /Image" + tam + " /ColorSpace " +
                       (componentes == 1 ? "/DeviceGray" : "/DeviceRGB"),
                   std::string_view(reinterpret_cast<const char*>(jpeg), largoJpeg), "/DCTDecode");
    } else {
        std::string mascara;
        if (!alfa.empty()) {
            // The mask is a complete object of its own, written before the picture that names it,
            // even though the picture's number was reserved earlier.
            const int m = Reservar();
            Flujo(m, " /Type /XObject /Subtype /Image" + tam + " /ColorSpace /DeviceGray", alfa,
                  true);
            mascara = " /SMask " + Ref(m);
        }
        Flujo(obj, " /Type /XObject /Subtype /Image" + tam + " /ColorSpace /DeviceRGB" + mascara,
              rgb, true);
    }
    // The counter is shared with Grupo, since pictures and groups live in the same /XObject
    // dictionary and their names must not clash.
    std::string nombre = "/X" + std::to_string(++nXObjetos_);
    xobjetos_ += nombre + ' ' + Ref(obj) + ' ';
    TImagenEscrita escrita{w, h, esJpeg, {}, {}, false, nombre};
    // Past this budget a picture is remembered without its bytes. The comparison above then skips
    // it, so the same picture is written again rather than matched by its hash alone.
    if (bytesImagenes_ + datos.size() + alfa.size() <= kMaxBytesImagenes) {
        bytesImagenes_ += datos.size() + alfa.size();
        escrita.datos = esJpeg ? std::string(datos) : std::move(rgb);
        escrita.alfa = std::move(alfa);
        escrita.guardada = true;
    }
    mismas.push_back(std::move(escrita));
    return nombre;
}

// Writes a page-sized transparency group. It refers to the shared resources, so its content can
// use names handed out at any time before Terminar.
int TDocumentoPdf::Forma(std::string_view contenido, std::string_view espacio) {
    const int obj = Reservar();
    std::string dic = " /Type /XObject /Subtype /Form /BBox [0 0 ";
    Numero(dic, ancho_);
    dic += ' ';
    Numero(dic, alto_);
    dic += "] /Group << /S /Transparency /CS " + std::string(espacio) + " >> /Resources " +
           Ref(recursos_);
    Flujo(obj, dic, contenido, true);
    return obj;
}

// Unlike pictures, groups are not compared: each call writes a new object under a new name.
std::string TDocumentoPdf::Grupo(std::string_view contenido) {
    const int obj = Forma(contenido, "/DeviceRGB");
    std::string nombre = "/X" + std::to_string(++nXObjetos_);
    xobjetos_ += nombre + ' ' + Ref(obj) + ' ';
    return nombre;
}

// The order matters: the pending page and second streams first, then fonts and resources, then the
// tree and catalogue that refer to them, and the xref table once every reserved object has its
// offset.
bool TDocumentoPdf::Terminar() {
    EscribirPendiente();
    // Pages named a second stream: the file must hold one even when it never came.
    for (const auto& [pagina, objeto] : segundos_) Flujo(objeto, "", "", false);
    segundos_.clear();
    std::string fuentes;
    for (const auto& f : fuentes_) {
        // A font that is not valid gets no objects and no entry in the resources.
        if (!f->Valida()) continue;
        const TFuentePdf::TPartes p = f->Partes();
        // Five objects for a font: its program, descriptor, CID font, Unicode map and the Type0
        // font that the page content names.
        const int programa = Reservar(), descriptor = Reservar(), cid = Reservar(),
                  mapa = Reservar(), tipo0 = Reservar();
        // /Length1 is the size of a TrueType program before compression; an OpenType one with CFF
        // outlines carries a subtype instead and goes under /FontFile3.
        Flujo(programa, p.cff ? " /Subtype /OpenType" : " /Length1 " + std::to_string(p.programa.size()),
              p.programa, true);
        std::string d = "<< /Type /FontDescriptor /FontName /" + p.nombre + " /Flags " +
                        std::to_string(p.flags) + " /FontBBox " + p.bbox + " /ItalicAngle ";
        Numero(d, p.angulo);
        d += " /Ascent ";
        Numero(d, p.ascenso);
        d += " /Descent ";
        Numero(d, p.descenso);
        d += " /CapHeight ";
        Numero(d, p.capHeight);
        d += " /StemV 80 " + std::string(p.cff ? "/FontFile3 " : "/FontFile2 ") + Ref(programa) + " >>";
        Objeto(descriptor, d);
        Objeto(cid, "<< /Type /Font /Subtype " + std::string(p.cff ? "/CIDFontType0" : "/CIDFontType2") +
                        " /BaseFont /" + p.nombre +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                        " /FontDescriptor " + Ref(descriptor) + " /W " + p.anchos +
                        (p.cff ? "" : " /CIDToGIDMap /Identity") + " >>");
        Flujo(mapa, "", p.toUnicode, true);
        // With Identity-H each two-byte code in the text is the CID itself; for TrueType the
        // identity map above makes that the glyph number as well.
        Objeto(tipo0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + p.nombre +
                          " /Encoding /Identity-H /DescendantFonts [" + Ref(cid) + "] /ToUnicode " +
                          Ref(mapa) + " >>");
        fuentes += f->Recurso() + ' ' + Ref(tipo0) + ' ';
    }
    std::string estados;
    for (const auto& [mil, nombre] : alfas_) {
        std::string a;
        Numero(a, static_cast<double>(mil) / 1000.0);
        estados += nombre + " << /Type /ExtGState /ca " + a + " /CA " + a + " >> ";
    }
    // Written only now because names were still being added to these lists until the last page.
    Objeto(recursos_, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fuentes +
                          ">> /ExtGState << " + estados + mascaras_ + ">> /Pattern << " + patrones_ +
                          ">> /Shading << " + sombreados_ + ">> /XObject << " + xobjetos_ + ">> >>");
    std::string kids;
    kids.reserve(paginas_.size() * 10);
    for (int p : paginas_) kids += Ref(p) + ' ';
    Objeto(arbol_, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(paginas_.size()) +
                       " >>");
    Objeto(catalogo_, "<< /Type /Catalog /Pages " + Ref(arbol_) + " >>");
    std::string creador;
    for (char c : creador_) {
        // Parentheses and backslashes delimit or escape a PDF string, so they get a backslash of
        // their own: "a(b" becomes "a\(b".
        if (c == '(' || c == ')' || c == '\\') creador += '\\';
        creador += c;
    }
    Objeto(info_, "<< /Creator (" + creador + ") /Producer (" + creador + ") >>");
    // Taken before the table is written, since startxref must give where the table begins.
    const std::uint64_t xref = pos_;
    std::string t = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char linea[24];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
        // An entry must be exactly 20 bytes, counting the blank and the line end, because readers
        // reach entry n by multiplication.
        std::snprintf(linea, sizeof linea, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets_[i]));
        t += linea;
    }
    t += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " + Ref(catalogo_) +
         " /Info " + Ref(info_) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Escribir(t);
    out_.flush();
    return Bien();
}

}  // namespace qv::render
