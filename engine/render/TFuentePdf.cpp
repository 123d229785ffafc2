/*
 * Turns the FreeType face behind a cairo font into the pieces a PDF font needs: a subset program,
 * widths, metrics and a map back to Unicode. The constructor does all the FreeType work and copies
 * the font's bytes, so later calls need only HarfBuzz. Drawing then fills usados_ through
 * UsarNuevo, and Partes reads it without changing it. Partes therefore has to run after the last
 * glyph is recorded, since a glyph added later would be missing from its result. If the
 * constructor returns early, face_ stays null and Partes answers empty parts.
 */
#include "engine/render/TFuentePdf.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/render/TDocumentoPdf.h"

namespace qv::render {
namespace {

void Hex4(std::string& out, unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    out += b;
}

// UTF-16 in hex, as a ToUnicode map writes a destination.
void Utf16(std::string& out, std::u32string_view texto) {
    for (char32_t c : texto) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // A character beyond the 16-bit range becomes a surrogate pair: U+1F600 leaves 0xF600,
            // whose upper bits give D83D and lower ten bits DE00.
            const unsigned v = static_cast<unsigned>(c) - 0x10000;
            Hex4(out, 0xD800 + (v >> 10));
            Hex4(out, 0xDC00 + (v & 0x3FF));
        } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
            // Lone surrogates and values above 0x10FFFF match neither branch and are dropped, so
            // the output can be empty even for a non-empty text.
            Hex4(out, static_cast<unsigned>(c));
        }
    }
}

}  // namespace

TFuentePdf::TFuentePdf(cairo_scaled_font_t* fuente, std::string recurso, int indice)
    : recurso_(std::move(recurso)), indice_(indice) {
    if (cairo_font_face_get_type(cairo_scaled_font_get_font_face(fuente)) != CAIRO_FONT_TYPE_FT)
        return;
    // cairo hands the face back without holding its lock, and FreeType faces are not safe
    // for two threads at once (the PostScript name is cached on first use): documents drawn
    // on several threads read their fonts one at a time.
    static std::mutex caras;
    std::lock_guard<std::mutex> cerrojo(caras);
    FT_Face ft = cairo_ft_scaled_font_lock_face(fuente);
    if (!ft) return;
    FT_ULong largo = 0;
    std::vector<unsigned char> datos;
    // Tag 0 asks for the whole font file: the first call, without a buffer, only obtains its
    // length, and the second copies the bytes.
    if (FT_IS_SFNT(ft) && FT_Load_Sfnt_Table(ft, 0, 0, nullptr, &largo) == 0 && largo > 0) {
        datos.resize(largo);
        if (FT_Load_Sfnt_Table(ft, 0, 0, datos.data(), &largo) != 0) datos.clear();
    }
    const unsigned indiceCara = static_cast<unsigned>(ft->face_index & 0xFFFF);
    if (const char* ps = FT_Get_Postscript_Name(ft)) psNombre_ = ps;
    cursiva_ = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // No return stands between the successful lock and this unlock; a failed read is only noted by
    // leaving datos empty and is acted on afterwards.
    cairo_ft_scaled_font_unlock_face(fuente);
    if (datos.empty()) return;
    // HarfBuzz duplicates the bytes because datos is destroyed when the constructor ends, while
    // blob_ lives as long as the object.
    blob_ = hb_blob_create_or_fail(reinterpret_cast<const char*>(datos.data()),
                                   static_cast<unsigned>(datos.size()), HB_MEMORY_MODE_DUPLICATE,
                                   nullptr, nullptr);
    if (!blob_) return;
    face_ = hb_face_create(blob_, indiceCara);
    upem_ = hb_face_get_upem(face_);
    if (upem_ == 0) upem_ = 1000;
    font_ = hb_font_create(face_);
    // With the scale equal to the units per em, HarfBuzz answers in font units, which the factor
    // 1000 / upem_ turns into thousandths: 1024 in a 2048-unit font is 500.
    hb_font_set_scale(font_, static_cast<int>(upem_), static_cast<int>(upem_));
    // Only the characters PDF names allow, so the name needs no escapes.
    std::string limpio;
    for (char c : psNombre_) {
        if (c > ' ' && c < 127 && !std::strchr("()<>[]{}/%#", c)) limpio += c;
    }
    psNombre_ = limpio.empty() ? "Fuente" : limpio;
}

TFuentePdf::~TFuentePdf() {
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
}

double TFuentePdf::UsarNuevo(unsigned glifo, std::u32string_view texto) {
    TUso* uso = glifo < porGlifo_.size() ? porGlifo_[glifo] : nullptr;
    if (!uso) {
        auto [it, nuevo] = usados_.try_emplace(glifo);
        if (nuevo && font_) {
            it->second.ancho = hb_font_get_glyph_h_advance(font_, glifo) * 1000.0 / upem_;
        }
        uso = &it->second;
        if (glifo < kPorGlifo) {
            if (glifo >= porGlifo_.size()) porGlifo_.resize(glifo + 1, nullptr);
            // The pointer stays good while usados_ grows, because inserting into a std::map does
            // not move its nodes. Glyphs from kPorGlifo up go through the map each time.
            porGlifo_[glifo] = uso;
        }
    }
    // The first non-empty text recorded for a glyph wins; a later, different one is ignored.
    if (uso->texto.empty() && !texto.empty()) uso->texto = texto;
    return uso->ancho;
}

TFuentePdf::TPartes TFuentePdf::Partes() const {
    TPartes p;
    if (!face_) return p;
    // A face without this table yields an empty blob, so the length tells CFF outlines apart; the
    // reference is released either way.
    hb_blob_t* cff = hb_face_reference_table(face_, HB_TAG('C', 'F', 'F', ' '));
    p.cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);

    // The subset keeps glyph numbers, so content streams can name glyphs directly.
    hb_blob_t* programa = nullptr;
    if (hb_subset_input_t* in = hb_subset_input_create_or_fail()) {
        hb_set_t* glifos = hb_subset_input_glyph_set(in);
        hb_set_add(glifos, 0);
        for (const auto& [g, uso] : usados_) hb_set_add(glifos, g);
        // The .notdef outline stays: it is the box drawn for a character no font has.
        hb_subset_input_set_flags(in, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                          HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
        if (hb_face_t* sub = hb_subset_or_fail(face_, in)) {
            programa = hb_face_reference_blob(sub);
            hb_face_destroy(sub);
        }
        hb_subset_input_destroy(in);
    }
    // When subsetting fails or gives nothing, the whole font goes in; its glyph numbers are the
    // ones the content streams already use.
    if (!programa || hb_blob_get_length(programa) == 0) {
        if (programa) hb_blob_destroy(programa);
        programa = hb_face_reference_blob(face_);
    }
    unsigned largo = 0;
    const char* datos = hb_blob_get_data(programa, &largo);
    p.programa.assign(datos, largo);
    hb_blob_destroy(programa);

    // A tag of six capitals marks a subset; each font of the file has its own.
    std::string tag;
    // The index is written in base 26, lowest digit first: 27 gives BBAAAA.
    for (int i = 0, v = indice_; i < 6; ++i, v /= 26) tag += static_cast<char>('A' + v % 26);
    p.nombre = tag + "+" + psNombre_;

    auto mil = [&](double v) { return v * 1000.0 / upem_; };
    hb_font_extents_t ext{};
    hb_font_get_h_extents(font_, &ext);
    p.ascenso = mil(ext.ascender);
    p.descenso = mil(ext.descender);
    hb_position_t cap = 0;
    p.capHeight = hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)
                      ? mil(cap)
                      : p.ascenso;
    p.angulo = cursiva_ ? -12 : 0;
    p.flags = 32 | (cursiva_ ? 64 : 0);
    hb_glyph_extents_t e{};
    // The box starts from the ascent, the descent and one em of width, and glyphs can only widen
    // it.
    double x0 = 0, y0 = p.descenso, x1 = 1000, y1 = p.ascenso;
    for (const auto& [g, uso] : usados_) {
        if (!hb_font_get_glyph_extents(font_, g, &e)) continue;
        x0 = std::min(x0, mil(e.x_bearing));
        x1 = std::max(x1, mil(e.x_bearing + e.width));
        y1 = std::max(y1, mil(e.y_bearing));
        // HarfBuzz measures height downwards from the top bearing, as a negative number, so this
        // sum is the glyph's bottom edge.
        y0 = std::min(y0, mil(e.y_bearing + e.height));
    }
    p.bbox = "[";
    for (double v : {x0, y0, x1, y1}) {
        TDocumentoPdf::Numero(p.bbox, std::floor(v));
        p.bbox += ' ';
    }
    p.bbox.back() = ']';

    // Widths: runs of consecutive glyph numbers share one array.
    p.anchos = "[";
    // Starting at -2 keeps glyph 0 from passing for the continuation of a run, which would leave
    // its array unopened. The map's ascending order makes runs visible: glyphs 3, 4 and 9 with
    // widths 500, 600 and 250 give [3[500 600]9[250]].
    long anterior = -2;
    for (const auto& [g, uso] : usados_) {
        if (static_cast<long>(g) != anterior + 1) {
            if (anterior >= 0) p.anchos += "]";
            p.anchos += std::to_string(g) + "[";
        } else {
            p.anchos += ' ';
        }
        TDocumentoPdf::Numero(p.anchos, uso.ancho);
        anterior = static_cast<long>(g);
    }
    if (anterior >= 0) p.anchos += "]";
    p.anchos += "]";

    std::string& m = p.toUnicode;
    m = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Pairs are gathered first because each block states its count up front, and glyphs without
    // usable text get no pair.
    std::vector<std::string> pares;
    for (const auto& [g, uso] : usados_) {
        std::string destino;
        Utf16(destino, uso.texto);
        if (destino.empty()) continue;
        std::string par = "<";
        Hex4(par, g);
        pares.push_back(par + "> <" + destino + ">\n");
    }
    // A bfchar block may hold at most 100 entries, so 250 pairs go out as 100, 100 and 50.
    for (std::size_t i = 0; i < pares.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, pares.size() - i);
        m += std::to_string(n) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) m += pares[k];
        m += "endbfchar\n";
    }
    m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return p;
}

}  // namespace qv::render
