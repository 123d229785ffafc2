#include "engine/render/TRegistro.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/ValueConvert.h"

namespace qv::render {
namespace {

// Returns -1 for a character that is no hex digit, which LeerColor takes as an unreadable colour.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The blanks std::isspace takes in the "C" locale, which the renderer runs in.
bool Blanco(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Recortado(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && Blanco(s[a])) ++a;
    while (b > a && Blanco(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

// What a thread keeps of one prototype: the positions of the keys painters name, and the
// colours and keywords of its values, read once for all the records derived from it. It is
// held here, so that its identity cannot pass to another hash while it is kept. The engine
// makes a new prototype rather than change one it derived records from; one changed since
// it was kept is read again only when it is no longer frozen or its size changed (Vigente).
struct TRegistro::TPlantilla {
    static constexpr std::int32_t kSinBuscar = -2;
    explicit TPlantilla(Hash p) : prototipo(std::move(p)), tamano(prototipo.size()) {
        posiciones.fill(kSinBuscar);
        colores.resize(tamano);
        palabras.resize(tamano);
    }
    std::ptrdiff_t Posicion(TClave k) {
        if (k.lugar() == TClave::kSinLugar) return prototipo.IndexOf(k.view());
        std::int32_t& p = posiciones[k.lugar()];
        if (p == kSinBuscar) p = static_cast<std::int32_t>(prototipo.IndexOf(k.view()));
        return p;
    }
    // Whether the prototype still is as it was when kept.
    bool Vigente() const { return prototipo.Congelado() && prototipo.size() == tamano; }

    Hash prototipo;
    std::size_t tamano;
    std::array<std::int32_t, kClavesConocidas.size()> posiciones;
    std::vector<std::optional<std::optional<TColor>>> colores;  // by position, once read
    std::vector<std::optional<std::string>> palabras;           // the same for keywords
    struct TOpcion {
        std::ptrdiff_t posicion;  // -1: a key the prototype lacks
        TLectorOpcion lector;
        char valor;
    };
    std::vector<TOpcion> opciones;  // what Opcion read, a few per prototype
    unsigned enUso = 0;             // views reading through it: it is not let go of meanwhile
    std::uint64_t usada = 0;        // when last asked for, to let go of the older first
};

// A page of a table draws records of a few dozen prototypes in turns (each cell of each
// line of a header, the detail and the footers has its own), so prototypes are kept in
// sets of four by their identity: a lookup compares four identities, and a new prototype
// takes the place of the least recently used of its set.
struct TRegistro::TPlantillas {
    static constexpr std::size_t kConjuntos = 16, kVias = 4;
    struct TVia {
        const void* id = nullptr;
        std::unique_ptr<TPlantilla> p;
    };
    std::array<TVia, kConjuntos * kVias> vias;
    std::uint64_t reloj = 0;
    static std::size_t Conjunto(const void* id) {
        static_assert(kConjuntos == 16, "the top four bits of the product");
        return static_cast<std::size_t>(
            (reinterpret_cast<std::uintptr_t>(id) >> 4) * 0x9E3779B97F4A7C15ull >> 60);
    }
};

TRegistro::TPlantillas& TRegistro::Plantillas() {
    thread_local TPlantillas plantillas;
    return plantillas;
}

TRegistro::TRegistro(const Hash& h) : h_(h) {
    if (const void* id = h.PrototipoId()) {
        TPlantillas& c = Plantillas();
        TPlantillas::TVia* vias = &c.vias[TPlantillas::Conjunto(id) * TPlantillas::kVias];
        TPlantilla* hallada = nullptr;
        TPlantillas::TVia* libre = nullptr;
        for (std::size_t k = 0; k < TPlantillas::kVias; ++k) {
            TPlantillas::TVia& v = vias[k];
            if (v.id == id && v.p->Vigente()) {
                hallada = v.p.get();
                break;
            }
            // A way free, else the least recently used of those not read from.
            if (!v.p || (v.p->enUso == 0 && (!libre || (libre->p && libre->p->usada > v.p->usada))))
                libre = &v;
        }
        if (!hallada && libre) {
            std::optional<Hash> prototipo = h.Prototipo();
            if (prototipo && prototipo->Congelado()) {
                libre->p = std::make_unique<TPlantilla>(std::move(*prototipo));
                libre->id = id;
                hallada = libre->p.get();
            }
        }
        if (hallada) {
            hallada->usada = ++c.reloj;
            ++hallada->enUso;
            plantilla_ = hallada;
            prototipo_ = &hallada->prototipo;
            posiciones_ = hallada->posiciones.data();
            h.PorCadaPropio([this](std::size_t p) {
                if (p < 64)
                    propios_ |= std::uint64_t{1} << p;
                else
                    propiosLejos_ = true;
            });
            return;
        }
    }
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

TRegistro::~TRegistro() {
    if (plantilla_) --plantilla_->enUso;
}

void TRegistro::OlvidarPlantillas() {
    for (TPlantillas::TVia& v : Plantillas().vias) {
        if (v.p && v.p->enUso == 0) v = TPlantillas::TVia();
    }
}

std::ptrdiff_t TRegistro::Posicion(TClave key) const {
    if (plantilla_) return plantilla_->Posicion(key);
    if (!conTabla_) return h_.IndexOf(key.view());
    const std::uint32_t hash = key.hash();
    for (std::size_t slot = hash & (kTabla - 1); tabla_[slot] != 0; slot = (slot + 1) & (kTabla - 1)) {
        const Hash::Entry& e = h_.EntryAt(tabla_[slot] - 1u);
        if (e.hash == hash && e.key.view() == key.view()) return tabla_[slot] - 1;
    }
    return -1;
}

const Value* TRegistro::Buscar(TClave key) const {
    const std::ptrdiff_t p = Posicion(key);
    return p < 0 ? nullptr : &h_.EntryAt(static_cast<std::size_t>(p)).value;
}

std::string TRegistro::Minusculas(std::string_view s) {
    std::string out(Recortado(s));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<TColor> TRegistro::Color(TClave key) const {
    const std::ptrdiff_t p = Posicion(key);
    if (p < 0) return std::nullopt;
    const auto pos = static_cast<std::size_t>(p);
    if (!plantilla_ || Propio(pos)) return LeerColor(h_.EntryAt(pos).value.AsStringView());
    std::optional<std::optional<TColor>>& c = plantilla_->colores[pos];
    if (!c) c = LeerColor(plantilla_->prototipo.EntryAt(pos).value.AsStringView());
    return *c;
}

std::string TRegistro::Palabra(TClave key) const {
    const std::ptrdiff_t p = Posicion(key);
    if (p < 0) return std::string();
    const auto pos = static_cast<std::size_t>(p);
    if (!plantilla_ || Propio(pos)) return Minusculas(Texto(key));
    std::optional<std::string>& w = plantilla_->palabras[pos];
    if (!w) w = Minusculas(Texto(key));
    return *w;
}

char TRegistro::Opcion(TClave key, TLectorOpcion leer) const {
    const std::ptrdiff_t p = Posicion(key);
    if (!plantilla_ || (p >= 0 && Propio(static_cast<std::size_t>(p)))) return leer(Palabra(key));
    for (const TPlantilla::TOpcion& o : plantilla_->opciones) {
        if (o.posicion == p && o.lector == leer) return o.valor;
    }
    const char valor = leer(Palabra(key));
    plantilla_->opciones.push_back({p, leer, valor});
    return valor;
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

// Splits 0xRRGGBB into channels: 0xffa500 gives 1, 165/255 and 0.
TColor DeRgb(unsigned rgb, double a = 1) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

}  // namespace

double TRegistro::NumDe(const Value& v) {
    return ValueToDouble(v);
}

bool TRegistro::BoolDe(const Value& v) {
    return ValueToBool(v);
}

std::string TRegistro::Texto(TClave key) const {
    const Value& v = Get(key);
    if (v.IsString()) return std::string(v.AsStringView());
    return ValueToText(v);
}

std::optional<TColor> TRegistro::LeerColor(std::string_view text) {
    const std::string_view t = Recortado(text);
    if (!t.empty() && t[0] == '#') {
        // Hex digits read in either case: no lower-cased copy.
        std::array<int, 8> d{};
        const std::size_t n = t.size() - 1;
        if (n != 3 && n != 6 && n != 8) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = Hex(t[i + 1]);
            if (d[i] < 0) return std::nullopt;
        }
        if (n == 3) return TColor{d[0] * 17 / 255.0, d[1] * 17 / 255.0, d[2] * 17 / 255.0, 1};
        TColor c{(d[0] * 16 + d[1]) / 255.0, (d[2] * 16 + d[3]) / 255.0, (d[4] * 16 + d[5]) / 255.0,
                 1};
        if (n == 8) c.a = (d[6] * 16 + d[7]) / 255.0;
        if (c.a <= 0) return std::nullopt;
        return c;
    }
    const std::string s = Minusculas(t);
    if (s.empty() || s == "transparent" || s == "none") return std::nullopt;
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
