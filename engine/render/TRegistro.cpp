#include "engine/render/TRegistro.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/core/ValueConvert.h"

namespace qv::render {
namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TRegistro::TRegistro(const Hash& h) : h_(h) {
    const Hash& entradas = h_;
    // Small records scan as fast; a table at most half full keeps probes short.
    if (entradas.size() < 8 || entradas.size() > kTabla / 2) return;
    tabla_.fill(0);
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        std::size_t slot = entradas.EntryAt(i).hash & (kTabla - 1);
        while (tabla_[slot] != 0) slot = (slot + 1) & (kTabla - 1);
        tabla_[slot] = static_cast<std::uint8_t>(i + 1);
    }
    conTabla_ = true;
}

const Value* TRegistro::Buscar(std::string_view key) const {
    if (!conTabla_) return h_.Find(key);
    const std::uint32_t hash = Str::HashBytes(key);
    for (std::size_t slot = hash & (kTabla - 1); tabla_[slot] != 0; slot = (slot + 1) & (kTabla - 1)) {
        const Hash::Entry& e = h_.EntryAt(tabla_[slot] - 1u);
        if (e.hash == hash && e.key.view() == key) return &e.value;
    }
    return nullptr;
}

const Value& TRegistro::Get(std::string_view key) const {
    static const Value kNada;
    const Value* v = Buscar(key);
    return v ? *v : kNada;
}

std::string TRegistro::Minusculas(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    std::string out(s.substr(a, b - a));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

struct Nombrado {
    const char* nombre;
    unsigned rgb;
};
constexpr std::array<Nombrado, 18> kNombrados{{{"black", 0x000000},
                                               {"silver", 0xc0c0c0},
                                               {"gray", 0x808080},
                                               {"grey", 0x808080},
                                               {"white", 0xffffff},
                                               {"maroon", 0x800000},
                                               {"red", 0xff0000},
                                               {"purple", 0x800080},
                                               {"fuchsia", 0xff00ff},
                                               {"green", 0x008000},
                                               {"lime", 0x00ff00},
                                               {"olive", 0x808000},
                                               {"yellow", 0xffff00},
                                               {"navy", 0x000080},
                                               {"blue", 0x0000ff},
                                               {"teal", 0x008080},
                                               {"aqua", 0x00ffff},
                                               {"orange", 0xffa500}}};

TColor DeRgb(unsigned rgb, double a = 1) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

}  // namespace

// Records measure in millimetres, points and degrees: past 100 metres (the tallest paper
// taken) no value means what it says, and cairo does not cope with such geometry (an arc
// of a radius near the largest double takes without end to flatten).
constexpr double kMaxNum = 1e5;

double TRegistro::Num(std::string_view key, double def) const {
    const Value& v = Get(key);
    if (v.IsNil()) return def;
    const double d = v.IsNumber() ? v.AsDouble() : ValueToDouble(v);
    return std::isfinite(d) ? std::clamp(d, -kMaxNum, kMaxNum) : def;
}

double TRegistro::NumNoNeg(std::string_view key, double def) const {
    const double d = Num(key, def);
    return std::isfinite(d) && d > 0 ? d : 0.0;
}

bool TRegistro::Bool(std::string_view key, bool def) const {
    const Value& v = Get(key);
    if (v.IsNil()) return def;
    return ValueToBool(v);
}

std::string TRegistro::Texto(std::string_view key) const {
    const Value& v = Get(key);
    if (v.IsString()) return std::string(v.AsStringView());
    return ValueToText(v);
}

std::optional<TColor> TRegistro::LeerColor(std::string_view text) {
    const std::string s = Minusculas(text);
    if (s.empty() || s == "transparent" || s == "none") return std::nullopt;
    if (s[0] == '#') {
        std::array<int, 8> d{};
        const std::size_t n = s.size() - 1;
        if (n != 3 && n != 6 && n != 8) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = Hex(s[i + 1]);
            if (d[i] < 0) return std::nullopt;
        }
        if (n == 3) return TColor{d[0] * 17 / 255.0, d[1] * 17 / 255.0, d[2] * 17 / 255.0, 1};
        TColor c{(d[0] * 16 + d[1]) / 255.0, (d[2] * 16 + d[3]) / 255.0, (d[4] * 16 + d[5]) / 255.0,
                 1};
        if (n == 8) c.a = (d[6] * 16 + d[7]) / 255.0;
        if (c.a <= 0) return std::nullopt;
        return c;
    }
    if (s.rfind("rgb", 0) == 0) {
        const std::size_t open = s.find('('), close = s.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return std::nullopt;
        double v[4] = {0, 0, 0, 1};
        int k = 0;
        const char* p = s.c_str() + open + 1;
        const char* end = s.c_str() + close;
        while (k < 4 && p < end) {
            char* next = nullptr;
            v[k++] = std::strtod(p, &next);
            if (next == p) return std::nullopt;
            p = next;
            while (p < end && (*p == ',' || *p == ' ')) ++p;
        }
        if (k < 3) return std::nullopt;
        auto canal = [](double x) { return std::clamp(std::trunc(x), 0.0, 255.0) / 255.0; };
        TColor c{canal(v[0]), canal(v[1]), canal(v[2]), std::clamp(v[3], 0.0, 1.0)};
        if (c.a <= 0) return std::nullopt;
        return c;
    }
    for (const Nombrado& n : kNombrados) {
        if (s == n.nombre) return DeRgb(n.rgb);
    }
    return std::nullopt;
}

}  // namespace qv::render
