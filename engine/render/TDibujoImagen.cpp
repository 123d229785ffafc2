/*
 * Turns pictures given as data URIs into cairo surfaces and draws them in their boxes. Dibujar
 * asks Superficie, which answers from the cache or calls Decodificar; that one undoes the Base64
 * and picks the PNG or JPEG path by the first bytes. A failure travels back as a null surface with
 * an error text, and Dibujar counts it and draws a placeholder. Sizes are checked from the
 * picture's header before its pixels are allocated. The cache owns the surfaces, so a pointer from
 * Superficie holds just until its next call.
 */
#include "engine/render/TDibujoImagen.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

// Base64 with or without padding; white space is skipped; false on another character.
bool Base64(std::string_view s, std::string& out) {
    // Indexed by any byte value, with -1 for those outside the alphabet, so each character costs
    // one look-up.
    std::array<int, 256> tabla;
    tabla.fill(-1);
    const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) tabla[static_cast<unsigned char>(abc[i])] = i;
    out.clear();
    out.reserve(s.size() * 3 / 4);
    unsigned acum = 0;
    int bits = 0;
    for (char c : s) {
        // Padding ends the reading: what follows it is ignored, and leftover bits that do not fill
        // a byte are dropped.
        if (c == '=') break;
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int v = tabla[static_cast<unsigned char>(c)];
        if (v < 0) return false;
        // Old bits fall off the top of the accumulator, which does no harm since only the low ones
        // are still pending. 'T' (19) and 'W' (22) make 1238 in 12 bits; shifted right by 4 that
        // is 77, the letter M, and 4 bits wait for the next character.
        acum = (acum << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acum >> bits) & 0xFF);
        }
    }
    return true;
}

// A read position over bytes that belong to the caller, which must keep them alive while cairo
// reads.
struct Lectura {
    const std::string* datos;
    std::size_t pos;
};

cairo_status_t LeerPng(void* closure, unsigned char* data, unsigned int length) {
    auto* l = static_cast<Lectura*>(closure);
    // cairo expects exactly the length it asks for, so data that ends early is an error and not a
    // short read.
    if (l->pos + length > l->datos->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, l->datos->data() + l->pos, length);
    l->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// A decoded picture is held whole, four bytes a pixel: one may have at most this many
// pixels (256 MB, a 48-megapixel photograph fits), and the cache keeps at most twice that.
constexpr std::uint64_t kMaxPixeles = std::uint64_t(1) << 26;
constexpr std::uint64_t kMaxBytesCache = kMaxPixeles * 4 * 2;
// A progressive JPEG may repeat scans without end, each one a pass over the whole picture;
// real files have about ten.
constexpr int kMaxBarridos = 500;

std::uint64_t Bytes(cairo_surface_t* s) {
    // Failed pictures are cached as null and weigh nothing.
    if (!s) return 0;
    return static_cast<std::uint64_t>(cairo_image_surface_get_stride(s)) *
           static_cast<std::uint64_t>(cairo_image_surface_get_height(s));
}

// The size in a PNG's header, read before cairo allocates the picture for it.
bool TamanoPng(const std::string& b, std::uint64_t& ancho, std::uint64_t& alto) {
    // The signature takes 8 bytes and the chunk length 4, so the name is at 12, the width at 16
    // and the height at 20; hence the minimum of 24 bytes. Numbers have their high byte first: 0,
    // 0, 3, 32 is 800.
    if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) return false;
    const auto be32 = [&](std::size_t i) {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b[i + k]);
        return v;
    };
    ancho = be32(16);
    alto = be32(20);
    return true;
}

// The libjpeg part must stay the first member: the error handler gets a pointer to it and casts
// that back to the whole structure.
struct ErrorJpeg {
    jpeg_error_mgr mgr;
    std::jmp_buf salto;
};

// libjpeg does not expect this handler to return, and its default one ends the process; the jump
// goes back to the setjmp in DecodificarJpeg.
void SalirJpeg(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorJpeg*>(cinfo->err)->salto, 1);
}
void SilencioJpeg(j_common_ptr) {}
// libjpeg pads data that ends early and goes on: a few bytes claiming a large picture
// would still cost the decoding of every pixel. Other warnings leave a picture drawn.
void AvisoJpeg(j_common_ptr cinfo, int nivel) {
    if (nivel < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) SalirJpeg(cinfo);
}
void ProgresoJpeg(j_common_ptr cinfo) {
    // The common pointer may stand for a compressor too, so this test must come before the cast.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxBarridos)
        SalirJpeg(cinfo);
}

// Decodes into a new image surface, or null; only plain C data lives across setjmp.
cairo_surface_t* DecodificarJpeg(const std::string& datos) {
    jpeg_decompress_struct cinfo;
    ErrorJpeg err;
    jpeg_progress_mgr progreso{};
    // Changed after setjmp and read after the jump: without volatile its value there would be
    // undefined, and the surface could leak or be destroyed through a stale pointer.
    cairo_surface_t* volatile superficie = nullptr;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = SalirJpeg;
    err.mgr.output_message = SilencioJpeg;
    err.mgr.emit_message = AvisoJpeg;
    // Reached a second time, with 1, when a libjpeg call below fails. The handlers must be in
    // place before, and a C++ object with a destructor must not be created between here and such a
    // call, as the jump would skip it.
    if (setjmp(err.salto)) {
        jpeg_destroy_decompress(&cinfo);
        if (superficie) cairo_surface_destroy(superficie);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    progreso.progress_monitor = ProgresoJpeg;
    cinfo.progress = &progreso;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(datos.data()),
                 static_cast<unsigned long>(datos.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Before the decoder allocates for the size the header claims.
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > 20000 ||
        cinfo.image_height > 20000 ||
        static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxPixeles) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-colour pictures come out as CMYK
    // and the row loop converts them.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int ancho = static_cast<int>(cinfo.output_width);
    const int alto = static_cast<int>(cinfo.output_height);
    const int comps = cinfo.output_components;
    if (ancho <= 0 || alto <= 0 || ancho > 20000 || alto > 20000 || (comps != 3 && comps != 4)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    superficie = cairo_image_surface_create(CAIRO_FORMAT_RGB24, ancho, alto);
    if (cairo_surface_status(superficie) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&cinfo);
        cairo_surface_destroy(superficie);
        return nullptr;
    }
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // otherwise it may go on using what it held before.
    cairo_surface_flush(superficie);
    unsigned char* pixeles = cairo_image_surface_get_data(superficie);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(superficie));
    // The row buffer belongs to the decoder, which frees it on every way out.
    JSAMPARRAY fila = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(ancho * comps), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, fila, 1);
        // Rows are found by the stride, in bytes, as cairo may pad them beyond the pixel width.
        auto* dst = reinterpret_cast<std::uint32_t*>(pixeles + y * stride);
        for (int x = 0; x < ancho; ++x) {
            const unsigned char* s = fila[0] + static_cast<std::size_t>(x) * comps;
            unsigned r = s[0], g = s[1], b = s[2];
            if (comps == 4) {  // Adobe CMYK is stored inverted
                // With inverted values 255 means no ink, so colour times black over 255 is already
                // the light left: 200 with a black of 128 gives 100.
                r = s[0] * s[3] / 255;
                g = s[1] * s[3] / 255;
                b = s[2] * s[3] / 255;
            }
            // RGB24 keeps each pixel in a 32-bit word with red above green above blue; writing
            // whole words makes this right for either byte order.
            dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    cairo_surface_mark_dirty(superficie);
    return superficie;
}

// cairo hands the copy back when the picture is gone.
void LiberarCopia(void* p) {
    // Takes the ownership back, and the copy is deleted when this variable goes out of scope.
    std::unique_ptr<std::string> copia(static_cast<std::string*>(p));
}

}  // namespace

SurfacePtr TDibujoImagen::Decodificar(std::string_view dataUri, std::string& error) {
    // Without a comma the header is left empty and refused, so the data below always starts after
    // a real comma.
    const std::size_t coma = dataUri.find(',');
    const std::string cabecera =
        TRegistro::Minusculas(dataUri.substr(0, coma == std::string_view::npos ? 0 : coma));
    if (cabecera.rfind("data:", 0) != 0 || cabecera.find(";base64") == std::string::npos) {
        error = "sin datos de imagen";
        return nullptr;
    }
    std::string bytes;
    if (!Base64(dataUri.substr(coma + 1), bytes) || bytes.empty()) {
        error = "Base64 no valido";
        return nullptr;
    }
    const auto empieza = [&](std::string_view firma) {
        return bytes.compare(0, firma.size(), firma) == 0;
    };
    if (empieza("\x89PNG\r\n\x1a\n")) {
        std::uint64_t ancho = 0, alto = 0;
        if (!TamanoPng(bytes, ancho, alto) || ancho * alto > kMaxPixeles) {
            // An unreadable header leaves both sizes at 0, so the product tells the two errors
            // apart. Two 32-bit sizes multiplied cannot overflow 64 bits.
            error = ancho * alto > kMaxPixeles ? "PNG demasiado grande" : "PNG no legible";
            return nullptr;
        }
        Lectura l{&bytes, 0};
        SurfacePtr s(cairo_image_surface_create_from_png_stream(LeerPng, &l));
        // cairo reports failure through the status of the surface it returns, not with a null
        // pointer.
        if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
            error = "PNG no legible";
            return nullptr;
        }
        return s;
    }
    if (empieza("\xFF\xD8\xFF")) {
        SurfacePtr s(DecodificarJpeg(bytes));
        if (!s) {
            error = "JPEG no legible";
            return nullptr;
        }
        // A PDF embeds the JPEG itself instead of its decoded pixels.
        auto copia = std::make_unique<std::string>(std::move(bytes));
        const auto* datos = reinterpret_cast<const unsigned char*>(copia->data());
        const unsigned long n = copia->size();
        // The surface keeps a pointer to these bytes, so they live on the heap until LiberarCopia
        // runs. Only when cairo accepts them does ownership pass to it; otherwise the unique_ptr
        // frees them and the decoded picture is still returned.
        if (cairo_surface_set_mime_data(s.get(), CAIRO_MIME_TYPE_JPEG, datos, n, LiberarCopia,
                                        copia.get()) == CAIRO_STATUS_SUCCESS)
            copia.release();
        return s;
    }
    error = "formato de imagen no soportado";
    return nullptr;
}

cairo_surface_t* TDibujoImagen::Superficie(std::string_view dataUri, std::string& error) {
    std::string clave(dataUri);
    // Failures are cached too, so a broken picture repeated on many pages is decoded once; later
    // requests get this general text instead of the first error.
    if (auto it = cache_.find(clave); it != cache_.end()) {
        if (!it->second) error = "imagen no legible";
        return it->second.get();
    }
    // Room for one more picture of the largest size.
    std::uint64_t guardados = 0;
    for (const auto& [uri, imagen] : cache_) guardados += Bytes(imagen.get());
    // The whole cache goes at 64 entries or above 256 MB held, which leaves 256 MB for the next
    // picture within the 512 MB limit. This destroys surfaces handed out earlier.
    if (cache_.size() >= 64 || guardados > kMaxBytesCache - kMaxPixeles * 4) cache_.clear();
    SurfacePtr s = Decodificar(dataUri, error);
    // Taken before the move, which empties s. The key was just found missing, or the cache was
    // cleared, so the insertion succeeds and the map keeps the surface alive.
    cairo_surface_t* p = s.get();
    cache_.emplace(std::move(clave), std::move(s));
    return p;
}

void TDibujoImagen::Dibujar(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    TSuperficie& lienzo = l.s();
    const double radio = l.SombraYFondo(r, o);
    const auto [x, y, w, h] = o.Interior(r);
    std::string error = r.Texto("error");
    cairo_surface_t* s = nullptr;
    // A record that already brings an error is not decoded, and its own text goes into the
    // warning.
    if (error.empty()) s = Superficie(r.Vista("dataUri"), error);
    if (!s && w > 0 && h > 0) {
        ++diag_.nImagenesNoDibujadas;
        diag_.Avisar("Imagen no dibujada en " + r.Texto("id") + ": " + error);
        // A light crossed box shows where the picture belongs.
        lienzo.Guardar();
        lienzo.Color(0.75, 0.75, 0.75);
        lienzo.Grosor(l.Grosor(0.2));
        lienzo.Rectangulo(x, y, w, h);
        lienzo.MoverA(x, y);
        lienzo.LineaA(x + w, y + h);
        lienzo.MoverA(x + w, y);
        lienzo.LineaA(x, y + h);
        lienzo.Trazar();
        lienzo.Restaurar();
    }
    if (s && w > 0 && h > 0) {
        const double iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
        std::string ajuste = r.Palabra("ajuste");
        const bool proporcion = r.Bool("mantenerProporcion", true);
        // Natural size: 96 pixels per inch.
        const double natW = iw * 25.4 / 96;
        // A picture of 200 by 100 in a box of 50 by 50 gives 0.25 and 0.5. The default takes the
        // smaller and draws 50 by 25; "cover" takes the larger and draws 100 by 50, cut to the
        // box. Natural size is tested first, so it holds even when proportions need not be kept.
        double sx = w / iw, sy = h / ih;
        if (ajuste == "none" || ajuste == "original") {
            sx = sy = 25.4 / 96;
        } else if (ajuste == "fill" || ajuste == "stretch" || ajuste == "estirar" || !proporcion) {
            // both scales as they are
        } else if (ajuste == "cover" || ajuste == "llenar") {
            sx = sy = std::max(sx, sy);
        } else if (ajuste == "scale-down") {
            // The natural scale joins the minimum, so a small picture is not enlarged beyond its
            // own size.
            sx = sy = std::min({sx, sy, natW / iw});
        } else {
            sx = sy = std::min(sx, sy);
        }
        // Clipping to the box is needed for "cover" and natural size, which may stick out, and for
        // rounded corners. The move comes before the scaling so that its offset is in page units;
        // it is negative for a picture larger than its box.
        lienzo.Guardar();
        l.RutaCaja(x, y, w, h, radio);
        lienzo.Recortar();
        lienzo.Trasladar(x + (w - iw * sx) / 2, y + (h - ih * sy) / 2);
        lienzo.Escalar(sx, sy);
        lienzo.Imagen(s);
        lienzo.Restaurar();
    }
    // Drawn after the clip is undone, so that the borders lie whole over the edges of the picture
    // or of the placeholder.
    l.Bordes(r, o.x, o.y, o.w, o.h, radio);
}

}  // namespace qv::render
