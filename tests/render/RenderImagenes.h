/*
 * Encodes small pictures in memory and packs their bytes into a record as a base64 data URI. Cairo
 * or libjpeg fills a std::string, which RegistroImagen passes through Base64. It does not compare
 * the bytes with the MIME type, so the caller must give a matching pair.
 */
#pragma once

// Pictures for drawing tests, made on the spot: a PNG of two colours, a JPEG of one, and the
// image record that shows either.
#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/render/CairoRecursos.h"

namespace qv::testing_render {

// Three bytes form a 24-bit number that is cut into four 6-bit indexes; missing bytes count as
// zero and their characters become "=". For the single byte "M", 0x4D0000 gives indexes 19 and 16,
// hence "TQ==". Empty input gives an empty string.
inline std::string Base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast matters where char is signed: a byte such as 0xFF would otherwise widen to a
        // negative number and set bits outside its place.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return out;
}

// Cairo may deliver the PNG in several pieces, so each is appended. `closure` must point to a
// std::string.
inline cairo_status_t Acumular(void* closure, const unsigned char* data, unsigned int n) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
    return CAIRO_STATUS_SUCCESS;
}

// A 40 x 20 PNG: red on the left half, blue on the right.
inline std::string PngDosColores() {
    render::SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20));
    render::CairoPtr cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), 1, 0, 0);
    cairo_rectangle(cr.get(), 0, 0, 20, 20);
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 1);
    // The halves meet on a whole pixel edge, so no column mixes the two colours.
    cairo_rectangle(cr.get(), 20, 0, 20, 20);
    cairo_fill(cr.get());
    std::string png;
    cairo_surface_write_to_png_stream(s.get(), Acumular, &png);
    return png;
}

// A 40 x 20 PNG with alpha: opaque red on the left half, half-transparent blue on the right.
inline std::string PngTranslucido() {
    render::SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20));
    render::CairoPtr cr(cairo_create(s.get()));
    cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
    cairo_rectangle(cr.get(), 0, 0, 20, 20);
    cairo_fill(cr.get());
    // The surface starts fully transparent, so this paint leaves the right half with half alpha
    // instead of blending it into a backdrop.
    cairo_set_source_rgba(cr.get(), 0, 0, 1, 0.5);
    cairo_rectangle(cr.get(), 20, 0, 20, 20);
    cairo_fill(cr.get());
    std::string png;
    cairo_surface_write_to_png_stream(s.get(), Acumular, &png);
    return png;
}

// A 16 x 16 JPEG of one green.
inline std::string JpegVerde() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler must be in place before the compressor is created, since creation may
    // already report through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long n = 0;
    jpeg_mem_dest(&c, &buf, &n);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality comes
    // after, or the defaults would replace it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> fila(16 * 3);
    for (int x = 0; x < 16; ++x) {
        fila[x * 3] = 0;
        fila[x * 3 + 1] = 160;
        fila[x * 3 + 2] = 0;
    }
    while (c.next_scanline < 16) {
        unsigned char* p = fila.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // With a null buffer libjpeg allocates its own, and the final pointer and size are valid only
    // after finishing. The bytes are copied before the buffer, which the caller owns, is freed.
    std::string out(reinterpret_cast<char*>(buf), n);
    std::free(buf);
    return out;
}

inline Hash RegistroImagen(double x, double y, double w, double h, const std::string& mime,
            const std::string& bytes, const std::string& ajuste, bool proporcion = true) {
    return Hash{{"tipo", "imagen"},
                {"x", x},
                {"y", y},
                {"ancho", w},
                {"alto", h},
                {"dataUri", "data:" + mime + ";base64," + Base64(bytes)},
                {"mime", mime},
                {"error", ""},
                {"ajuste", ajuste},
                {"mantenerProporcion", proporcion},
                {"colorFondo", "#ffffff"},
                {"zIndex", 1}};
}

}  // namespace qv::testing_render
