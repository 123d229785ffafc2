#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Value.h"

namespace qv::render {

// A colour with its alpha, each 0 to 1.
struct TColor {
    double r = 0, g = 0, b = 0, a = 1;
};

// The keys painters ask every record for: a key named in code among them is looked up by
// its place here, not by its text.
inline constexpr std::array<std::string_view, 56> kClavesConocidas{
    "tipo", "id", "x", "y", "ancho", "alto", "rotacion", "opacidad", "zIndex", "texto", "fuente",
    "tamano", "negrita", "cursiva", "subrayado", "tachado", "color", "opacidadTexto", "alineacion",
    "alineacionVertical", "ajustado", "modoAjusteTexto", "ajusteLinea", "interlineado",
    "espaciadoParrafo", "runs", "finalesParrafo", "colorFondo", "opacidadRelleno", "estiloRelleno",
    "colorRelleno2", "colorRelleno3", "factorGradienteRelleno", "colorBorde", "grosorBorde",
    "bordeSuperior", "bordeDerecho", "bordeInferior", "bordeIzquierdo", "redondeo", "redondeoMm",
    "sombraTamano", "sombraColor", "sombraTransparencia", "paddingSuperior", "paddingInferior",
    "paddingIzquierdo", "paddingDerecho", "grosor", "orientacion", "estilo", "puntos", "celdas",
    "filas", "error", "content"};
static_assert(kClavesConocidas.size() < 0xFF);

// A key of a record: its text, and for a string literal its hash and its place in
// kClavesConocidas, worked out at compile time. Two words, so that it goes in registers.
class TClave {
  public:
    static constexpr std::uint8_t kSinLugar = 0xFF;
    template <std::size_t N>
    consteval TClave(const char (&s)[N])
        : datos_(s),
          meta_(std::uint64_t{Str::HashBytes(std::string_view(s, N - 1))} << 32 |
                std::uint64_t{Lugar(std::string_view(s, N - 1))} << 24 | (N - 1) << 1) {
        static_assert(N - 1 < (1u << 23), "a key named in code is short");
    }
    TClave(std::string_view s) : datos_(s.data()), meta_(s.size() << 1 | kEnEjecucion) {}
    TClave(const std::string& s) : TClave(std::string_view(s)) {}

    std::string_view view() const {
        return {datos_, static_cast<std::size_t>(meta_ & kEnEjecucion ? meta_ >> 1
                                                                      : (meta_ & 0xFFFFFF) >> 1)};
    }
    std::uint32_t hash() const {
        return meta_ & kEnEjecucion ? Str::HashBytes(view())
                                    : static_cast<std::uint32_t>(meta_ >> 32);
    }
    std::uint8_t lugar() const {
        return meta_ & kEnEjecucion ? kSinLugar : static_cast<std::uint8_t>(meta_ >> 24);
    }

  private:
    // Bit 0 of meta_: a key made at run time, whose other bits are its length (its hash is
    // worked out when needed). Else bits 1-23 are the length, 24-31 the place, 32-63 the hash.
    static constexpr std::uint64_t kEnEjecucion = 1;
    static consteval std::uint8_t Lugar(std::string_view s) {
        for (std::size_t i = 0; i < kClavesConocidas.size(); ++i) {
            if (kClavesConocidas[i] == s) return static_cast<std::uint8_t>(i);
        }
        return kSinLugar;
    }
    const char* datos_;
    std::uint64_t meta_;
};

// Read access to one renderable record: numbers, logicals, texts and colours with the
// lenient rules the engine's records need (a number may arrive as text). A view is used on
// the thread that made it, while its record lives.
class TRegistro {
  public:
    explicit TRegistro(const Hash& h);
    ~TRegistro();
    TRegistro(const TRegistro&) = delete;
    TRegistro& operator=(const TRegistro&) = delete;

    const Hash& hash() const { return h_; }
    bool Tiene(TClave key) const { return Buscar(key) != nullptr; }
    const Value& Get(TClave key) const {
        if (posiciones_ && key.lugar() != TClave::kSinLugar) {
            const std::int32_t p = posiciones_[key.lugar()];
            if (p >= 0) return ValorEn(static_cast<std::size_t>(p));
            if (p == -1) return kNilValor;
        }
        const Value* v = Buscar(key);
        return v ? *v : kNilValor;
    }
    double Num(TClave key, double def = 0) const {
        const Value& v = Get(key);
        if (v.IsNil()) return def;
        const double d = v.IsNumber() ? v.AsDouble() : NumDe(v);
        return std::isfinite(d) ? std::clamp(d, -kMaxNum, kMaxNum) : def;
    }
    // Num raised to at least 0.
    double NumNoNeg(TClave key, double def = 0) const {
        const double d = Num(key, def);
        return std::isfinite(d) && d > 0 ? d : 0.0;
    }
    bool Bool(TClave key, bool def = false) const {
        const Value& v = Get(key);
        if (v.IsNil()) return def;
        return v.IsLogical() ? v.AsBool() : BoolDe(v);
    }
    // The text under key ("" when missing; numbers in their text form).
    std::string Texto(TClave key) const;
    std::string_view Vista(TClave key) const { return Get(key).AsStringView(); }
    // The colour under key; nullopt for "transparent", a missing key or an unreadable text.
    std::optional<TColor> Color(TClave key) const;
    // Minusculas of Texto(key): how a keyword of the record reads.
    std::string Palabra(TClave key) const;
    // What `leer` makes of Palabra(key), read once per prototype for a value the record
    // does not hold itself: `leer` must answer from the keyword alone.
    using TLectorOpcion = char (*)(std::string_view palabra);
    char Opcion(TClave key, TLectorOpcion leer) const;

    // "#rrggbb", "#rgb", "#rrggbbaa", rgb()/rgba() and the named CSS colours the engine
    // knows; nullopt for "transparent", a fully transparent colour or anything else.
    static std::optional<TColor> LeerColor(std::string_view text);
    // The text trimmed and lower-cased (ASCII): how keywords of records compare.
    static std::string Minusculas(std::string_view text);
    // Lets go of what this thread keeps of the prototypes of records it read (and of the
    // prototypes with it), but for records being read.
    static void OlvidarPlantillas();

  private:
    struct TPlantilla;
    struct TPlantillas;
    static TPlantillas& Plantillas();
    // Records measure in millimetres, points and degrees: past 100 metres (the tallest paper
    // taken) no value means what it says, and cairo does not cope with such geometry (an arc
    // of a radius near the largest double takes without end to flatten).
    static constexpr double kMaxNum = 1e5;
    static double NumDe(const Value& v);
    static bool BoolDe(const Value& v);

    // Position of the key in the record, or -1.
    std::ptrdiff_t Posicion(TClave key) const;
    const Value* Buscar(TClave key) const;
    // Whether a derived record holds position p itself (else its prototype's value shows).
    bool Propio(std::size_t p) const {
        return p < 64 ? ((propios_ >> p) & 1u) != 0 : propiosLejos_;
    }
    const Value& ValorEn(std::size_t p) const {
        return Propio(p) ? h_.EntryAt(p).value : prototipo_->EntryAt(p).value;
    }

    const Hash& h_;
    // A derived record: what this thread keeps of its prototype (key positions, values
    // read), shared by every record derived from it.
    TPlantilla* plantilla_ = nullptr;
    const Hash* prototipo_ = nullptr;
    const std::int32_t* posiciones_ =
        nullptr;                 // by place in kClavesConocidas; -2: not looked up yet
    std::uint64_t propios_ = 0;  // own positions below 64
    bool propiosLejos_ = false;  // some own position at 64 or past
    // Another record: entry positions + 1 by the entries' own hashes. Painters ask a record
    // for thirty-odd keys, most of them absent, and a scan per key cost more than drawing it.
    static constexpr std::size_t kTabla = 128;
    bool conTabla_ = false;
    std::array<std::uint8_t, kTabla> tabla_;
};

}  // namespace qv::render
