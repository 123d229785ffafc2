#include "engine/render/TMapaFuentes.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

// Metric-compatible faces for the families Windows templates name.
struct Alias {
    const char* nombre;
    const char* familia;
};
// Searched before fontconfig is asked, so these names give the listed face even where the named
// family is installed. Names must be lower-case, because Familia compares them with a lower-cased
// key.
constexpr std::array<Alias, 14> kAlias{{{"arial", "Liberation Sans"},
                                        {"helvetica", "Liberation Sans"},
                                        {"arial narrow", "Liberation Sans Narrow"},
                                        {"sans", "Liberation Sans"},
                                        {"sans-serif", "Liberation Sans"},
                                        {"times new roman", "Liberation Serif"},
                                        {"times", "Liberation Serif"},
                                        {"serif", "Liberation Serif"},
                                        {"courier new", "Liberation Mono"},
                                        {"courier", "Liberation Mono"},
                                        {"monospace", "Liberation Mono"},
                                        {"verdana", "DejaVu Sans"},
                                        {"tahoma", "DejaVu Sans"},
                                        {"segoe ui", "Liberation Sans"}}};
constexpr const char* kFamiliaPorDefecto = "Liberation Sans";

// Fonts loaded in one font map. Each size of a family is a font of its own, and pango
// keeps the pattern of every font a map ever loaded in a table that hashes sizes by their
// whole points, so a page in thousands of sizes would slow each new one down and hold
// them all. Past this many the map is replaced by a new, empty one.
constexpr std::size_t kMaxFuentes = 128;
// Keys of the fonts of the replaced map: kept (and valid for a caller still holding one)
// until the next replacement.
constexpr char kRetirada = '\x01';
// Families looked up, which fontconfig matches one at a time.
constexpr std::size_t kMaxFamilias = 4096;

// Unhinted metrics at 72 units per inch: layouts measure in points whatever the target's
// resolution, so a PDF and a PNG of a page break lines alike.
void Configurar(PangoContext* contexto) {
    pango_cairo_context_set_resolution(contexto, 72.0);
    FontOptionsPtr opciones(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(opciones.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opciones.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opciones.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(contexto, opciones.get());
    pango_context_set_round_glyph_positions(contexto, FALSE);
}

// The family fontconfig really gives for `nombre`, or "" when it only offers a fallback.
std::string FamiliaInstalada(const std::string& nombre) {
    FcPattern* patron = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    if (!patron) return "";
    // Added as a plain string: FcNameParse would read '-' and ':' inside a name as pattern syntax.
    FcPatternAddString(patron, FC_FAMILY, reinterpret_cast<const FcChar8*>(nombre.c_str()));
    FcConfigSubstitute(nullptr, patron, FcMatchPattern);
    FcDefaultSubstitute(patron);
    FcResult res = FcResultNoMatch;
    FcPattern* hallado = FcFontMatch(nullptr, patron, &res);
    std::string out;
    FcChar8* familia = nullptr;
    if (hallado && FcPatternGetString(hallado, FC_FAMILY, 0, &familia) == FcResultMatch) {
        // The string belongs to hallado, so it is copied before the pattern is destroyed.
        out = reinterpret_cast<const char*>(familia);
    }
    if (hallado) FcPatternDestroy(hallado);
    FcPatternDestroy(patron);
    // FcFontMatch offers its nearest font even for an unknown name, so only an equal family name,
    // ignoring case, counts as installed.
    return TRegistro::Minusculas(out) == TRegistro::Minusculas(nombre) ? out : "";
}

// Next code point of UTF-8 text; invalid bytes read as U+FFFD.
char32_t SiguienteUtf8(std::string_view s, std::size_t& i) {
    // Needs i < s.size(); each path below moves i forward, so a caller's loop ends.
    const auto b = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte announces, or -1 when it cannot start a
    // character.
    const int n = b < 0x80             ? 0
                  : (b & 0xE0) == 0xC0 ? 1
                  : (b & 0xF0) == 0xE0 ? 2
                  : (b & 0xF8) == 0xF0 ? 3
                                       : -1;
    if (n == 0) {
        ++i;
        return b;
    }
    // A sequence cut off by the end of the text uses up one byte only, so decoding resumes at the
    // very next one.
    if (n < 0 || i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n = 1, 2 or 3. E2
    // 82 AC starts with 0x2, grows to 0x82 and ends as U+20AC.
    char32_t c = b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    i += n + 1;
    return c;
}

}  // namespace

TMapaFuentes::TMapaFuentes()
    : mapa_(pango_cairo_font_map_new()),
      contexto_(pango_font_map_create_context(mapa_.get())),
      trabajo_(pango_glyph_string_new()) {
    Configurar(contexto_.get());
    libre_.reset(pango_layout_new(contexto_.get()));
}

TMapaFuentes::~TMapaFuentes() = default;

const std::string& TMapaFuentes::Familia(std::string_view nombre) {
    const std::string clave = TRegistro::Minusculas(nombre);
    if (auto it = familias_.find(clave); it != familias_.end()) return it->second;
    std::string familia;
    for (const Alias& a : kAlias) {
        if (clave == a.nombre) familia = a.familia;
    }
    if (familia.empty() && !clave.empty()) familia = FamiliaInstalada(std::string(nombre));
    if (familia.empty()) familia = kFamiliaPorDefecto;
    if (familias_.size() >= kMaxFamilias) familias_.clear();
    return familias_.emplace(clave, familia).first->second;
}

TMapaFuentes::TFuente& TMapaFuentes::Fuente(std::string_view familia, double puntos, bool negrita,
                                            bool cursiva) {
    puntos = std::isfinite(puntos) ? std::clamp(puntos, 0.1, 2000.0) : 10.0;
    if (ultima_.fuente && ultima_.puntos == puntos && ultima_.negrita == negrita && ultima_.cursiva == cursiva &&
        ultima_.familia == familia) {
        return *ultima_.fuente;
    }
    TFuente& f = BuscarFuente(familia, puntos, negrita, cursiva);
    ultima_ = {std::string(familia), puntos, negrita, cursiva, &f};
    return f;
}

TMapaFuentes::TFuente& TMapaFuentes::BuscarFuente(std::string_view familia, double puntos, bool negrita,
                                                  bool cursiva) {
    const std::string& real = Familia(familia);
    char clave[64];
    std::snprintf(clave, sizeof clave, "|%.3f|%d%d", puntos, negrita ? 1 : 0, cursiva ? 1 : 0);
    std::string k = real + clave;
    if (auto it = fuentes_.find(k); it != fuentes_.end()) return *it->second;

    std::size_t vivas = 0;
    for (const auto& e : fuentes_) vivas += e.first.front() != kRetirada;
    if (vivas >= kMaxFuentes) {
        // The fonts and the free layout of the old map stay until the next replacement;
        // they hold the old map themselves.
        std::erase_if(fuentes_, [](const auto& e) { return e.first.front() == kRetirada; });
        std::vector<std::string> claves;
        claves.reserve(fuentes_.size());
        for (const auto& e : fuentes_) claves.push_back(e.first);
        for (const std::string& c : claves) {
            auto nodo = fuentes_.extract(c);
            nodo.key().insert(0, 1, kRetirada);
            fuentes_.insert(std::move(nodo));
        }
        auto libre = std::make_unique<TFuente>();
        libre->layout = std::move(libre_);
        fuentes_.emplace(std::string(1, kRetirada), std::move(libre));
        mapa_.reset(pango_cairo_font_map_new());
        contexto_.reset(pango_font_map_create_context(mapa_.get()));
        Configurar(contexto_.get());
        libre_.reset(pango_layout_new(contexto_.get()));
    }

    auto f = std::make_unique<TFuente>();
    f->desc.reset(pango_font_description_new());
    pango_font_description_set_family(f->desc.get(), real.c_str());
    pango_font_description_set_weight(f->desc.get(),
                                      negrita ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(f->desc.get(),
                                     cursiva ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_size(f->desc.get(),
                                    static_cast<int>(std::lround(puntos * PANGO_SCALE)));
    f->font.reset(pango_context_load_font(contexto_.get(), f->desc.get()));
    if (f->font) {
        f->scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f->font.get()));
        FontMetricsPtr m(pango_font_get_metrics(f->font.get(), nullptr));
        f->ascenso = pango_font_metrics_get_ascent(m.get()) / double(PANGO_SCALE);
        f->descenso = pango_font_metrics_get_descent(m.get()) / double(PANGO_SCALE);
    }
    if (f->ascenso <= 0 && f->descenso <= 0) {
        f->ascenso = 0.905 * puntos;
        f->descenso = 0.212 * puntos;
    }
    f->layout.reset(pango_layout_new(contexto_.get()));
    pango_layout_set_font_description(f->layout.get(), f->desc.get());
    return *fuentes_.emplace(std::move(k), std::move(f)).first->second;
}

// Each call returns the same layout, so text and attributes set by one user remain until the next
// replaces them.
PangoLayout* TMapaFuentes::LayoutLibre() {
    return libre_.get();
}

const TMapaFuentes::TGlifo& TMapaFuentes::Glifo(TFuente& f, char32_t c) {
    if (c < f.ascii.size() && f.ascii[c]) return *f.ascii[c];
    if (auto it = f.glifos.find(c); it != f.glifos.end()) return it->second;
    TGlifo g;
    if (f.font && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c != 0xFFFD) {
        char buf[8];
        const int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
        PangoAnalysis a{};
        a.font = f.font.get();
        a.language = pango_language_get_default();
        a.gravity = PANGO_GRAVITY_SOUTH;
        a.script = static_cast<guint8>(g_unichar_get_script(static_cast<gunichar>(c)));
        pango_shape(buf, n, &a, trabajo_.get());
        // One glyph that the font really has: anything else (clusters, fallbacks) is
        // left to a full layout.
        if (trabajo_->num_glyphs == 1) {
            const PangoGlyphInfo& gi = trabajo_->glyphs[0];
            if (!(gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && gi.glyph != PANGO_GLYPH_EMPTY &&
                gi.geometry.x_offset == 0 && gi.geometry.y_offset == 0) {
                g.glyph = gi.glyph;
                g.avance = gi.geometry.width / double(PANGO_SCALE);
                g.valido = true;
            }
        }
    }
    const TGlifo& hecho = f.glifos.emplace(c, g).first->second;
    if (c < f.ascii.size()) f.ascii[c] = &hecho;
    return hecho;
}

bool TMapaFuentes::Glifos(TFuente& f, std::string_view texto, std::vector<cairo_glyph_t>& out,
                          std::vector<char32_t>& caracteres, double& ancho) {
    out.clear();
    caracteres.clear();
    ancho = 0;
    if (!f.scaled) return false;
    for (std::size_t i = 0; i < texto.size();) {
        const auto b = static_cast<unsigned char>(texto[i]);
        const char32_t c = b < 0x80 ? (++i, b) : SiguienteUtf8(texto, i);
        if (c >= 0x300 && c < 0x370) return false;  // combining marks need shaping
        const TGlifo& g = c < f.ascii.size() && f.ascii[c] ? *f.ascii[c] : Glifo(f, c);
        if (!g.valido) return false;
        out.push_back(cairo_glyph_t{g.glyph, ancho, 0});
        caracteres.push_back(c);
        ancho += g.avance;
    }
    return true;
}

}  // namespace qv::render
