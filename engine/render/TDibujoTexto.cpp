#include "engine/render/TDibujoTexto.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/render/CairoRecursos.h"
#include "engine/render/THtmlPango.h"
#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

constexpr double kMmPorPt = 0.352777777777778;
constexpr double kTolerancia = 1e-3;  // points
// Texts up to this many bytes may take the one-line path of the font's glyph cache.
constexpr std::size_t kLineaRapida = 64 * 1024;
// The least a laid-out piece of text holds, and the most paragraphs: pango's time on one
// layout grows with paragraphs times bytes.
constexpr std::size_t kPiezaMinima = 4096;
constexpr std::size_t kParrafosPorPieza = 128;
// An unwrapped line longer than this is measured by parts and only its parts in the box
// are laid out.
constexpr std::size_t kLineaLarga = 4096;
constexpr std::size_t kParte = 1024;   // bytes per measured part
constexpr std::size_t kGrupo = 16384;  // bytes of parts laid out together
// Rich texts up to this many bytes are laid out and drawn whole.
constexpr std::size_t kEnriquecidoEntero = 16384;
// The smallest size the engine draws (points): shrinking and condensing stop there and
// what still does not fit is clipped.
constexpr double kTamanoMinimo = 0.1;

// Bytes of one paragraph whose width pango can still add up: it sums widths as ints of
// 1/1024 point, and a character is taken as at most two ems wide.
std::size_t BytesSeguros(double puntosMax) {
    return static_cast<std::size_t>(INT_MAX / (2.0 * PANGO_SCALE * std::max(1.0, puntosMax)));
}

int AnchoPango(double puntos) {
    return static_cast<int>(std::clamp(puntos * PANGO_SCALE, 0.0, INT_MAX / 2.0));
}

bool Continuacion(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A character that joins the one before it: cutting before it would change the shaping.
bool SeUne(gunichar c) {
    return g_unichar_ismark(c) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// Where to cut `t` in (desde, hasta], hasta < t.size(): after the last blank or line feed
// of the range's upper quarter, else between two characters that do not join.
std::size_t Frontera(std::string_view t, std::size_t desde, std::size_t hasta) {
    const std::size_t piso = hasta - (hasta - desde) / 4;
    for (std::size_t i = hasta; i > piso; --i) {
        const char c = t[i - 1];
        if (c == ' ' || c == '\n' || c == '\t') return i;
    }
    std::size_t i = hasta;
    for (int intentos = 0; intentos < 16 && i > desde; ++intentos) {
        while (i > desde + 1 && Continuacion(t[i])) --i;
        if (Continuacion(t[i])) break;
        const gunichar c =
            g_utf8_get_char_validated(t.data() + i, static_cast<gssize>(t.size() - i));
        const bool valido = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
        if (!(valido && SeUne(c)) && !(t[i] == '\n' && t[i - 1] == '\r')) return i;
        --i;
    }
    // Nothing better near: the next character start.
    i = hasta;
    while (i < t.size() && Continuacion(t[i])) ++i;
    return i;
}

// Horizontal place of a line `ancho` wide in a box `disponible` wide.
double Desplazamiento(char alinear, double disponible, double ancho) {
    // A line wider than the box gives a negative offset: it sticks out on the left when
    // right-aligned and on both sides when centred.
    if (alinear == 'r') return disponible - ancho;
    if (alinear == 'c') return (disponible - ancho) / 2;
    return 0;
}

// Text beyond a box's top that no page reaches (the renderer takes pages up to 100 m long,
// 10 m wide), points.
constexpr double kPaginaMaxima = 101000 / kMmPorPt;

}  // namespace

// The attributes of a text in their list's order, to hand each piece its own: pango goes
// through a layout's whole list more than once, and filters it in quadratic time.
struct TDibujoTexto::TIndiceAtributos {
    struct TAtributo {
        PangoAttribute* a;
        std::size_t orden;
    };
    // Those that span more than kLargo bytes are few: always looked at. The others by
    // start, with the greatest end up to each one, so that a piece looks only near itself.
    static constexpr guint kLargo = 65536;
    std::vector<TAtributo> largos, cortos;
    std::vector<guint> finMaximo;

    explicit TIndiceAtributos(PangoAttrList* lista) {
        if (!lista) return;
        PangoAttrList* quitados = pango_attr_list_filter(
            lista,
            [](PangoAttribute* a, gpointer p) -> gboolean {
                auto& self = *static_cast<TIndiceAtributos*>(p);
                const std::size_t orden = self.largos.size() + self.cortos.size();
                if (a->end_index - a->start_index > kLargo || a->end_index < a->start_index) {
                    self.largos.push_back({a, orden});
                } else {
                    self.cortos.push_back({a, orden});
                    self.finMaximo.push_back(std::max(
                        self.finMaximo.empty() ? 0u : self.finMaximo.back(), a->end_index));
                }
                return FALSE;
            },
            this);
        if (quitados) pango_attr_list_unref(quitados);
    }

    // The attributes over t[ini, fin), with indices into that piece.
    AttrListPtr De(std::size_t ini, std::size_t fin) const {
        const auto i0 = static_cast<guint>(ini), i1 = static_cast<guint>(fin);
        std::vector<TAtributo> elegidos;
        for (const TAtributo& t : largos) {
            if (t.a->end_index > i0 && t.a->start_index < i1) elegidos.push_back(t);
        }
        const std::size_t desde = static_cast<std::size_t>(
            std::upper_bound(finMaximo.begin(), finMaximo.end(), i0) - finMaximo.begin());
        for (std::size_t k = desde; k < cortos.size() && cortos[k].a->start_index < i1; ++k) {
            if (cortos[k].a->end_index > i0) elegidos.push_back(cortos[k]);
        }
        std::sort(elegidos.begin(), elegidos.end(),
                  [](const TAtributo& x, const TAtributo& y) { return x.orden < y.orden; });
        AttrListPtr out(pango_attr_list_new());
        for (const TAtributo& t : elegidos) {
            PangoAttribute* c = pango_attribute_copy(t.a);
            c->start_index = std::max(t.a->start_index, i0) - i0;
            if (t.a->end_index != PANGO_ATTR_INDEX_TO_TEXT_END)
                c->end_index = std::min(t.a->end_index, i1) - i0;
            pango_attr_list_insert(out.get(), c);
        }
        return out;
    }
};

TDibujoTexto::TComposicion::TComposicion() = default;
TDibujoTexto::TComposicion::~TComposicion() = default;

namespace {

char Alineacion(const TRegistro& r) {
    return r.Opcion("alineacion", [](std::string_view a) {
        if (a == "right" || a == "derecha" || a == "r") return 'r';
        if (a == "center" || a == "centro" || a == "centre" || a == "c") return 'c';
        if (a == "justify" || a == "justificado" || a == "justified" || a == "j") return 'j';
        return 'l';
    });
}

char AlineacionVertical(const TRegistro& r) {
    return r.Opcion("alineacionVertical", [](std::string_view a) {
        if (a == "center" || a == "middle" || a == "centro") return 'c';
        if (a == "bottom" || a == "inferior") return 'b';
        return 't';
    });
}

// 'w'rap, 't'runcate, 's'hrink, 'c'ondense, or 0 for none of them.
char ModoAjuste(const TRegistro& r) {
    return r.Opcion("modoAjusteTexto", [](std::string_view m) {
        if (m == "wrap") return 'w';
        if (m == "truncate") return 't';
        if (m == "shrink") return 's';
        if (m == "condense") return 'c';
        return '\0';
    });
}

// Text too tall starts at the top whatever the alignment, so its first lines stay visible. For 40
// in a box of 100, 'b' gives 60 and 'c' gives 30.
double Vertical(char v, double disponible, double alto) {
    if (alto > disponible + kTolerancia) return 0;  // what overflows is cut at the bottom
    if (v == 'b') return disponible - alto;
    if (v == 'c') return (disponible - alto) / 2;
    return 0;
}

// First value among `claves` of a run.
const Value* Clave(const Hash& run, std::initializer_list<std::string_view> claves) {
    // The order of the names is their precedence; a nil value counts as absent and the next name
    // is tried.
    for (std::string_view k : claves) {
        if (const Value* v = run.Find(k); v && !v->IsNil()) return v;
    }
    return nullptr;
}

// Pango colours have 16 bits per channel: 0.5 becomes 32767, and values outside 0 to 1 are
// clamped.
guint16 Canal(double v) {
    return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535);
}

// Styles of the runs of a formatted text as attributes over the record's text: the runs
// spell the text, apart from line feeds the paginator adds or removes.
// `puntosMax` grows to the largest size a run asks for.
AttrListPtr AtributosRuns(const Array& runs, std::string_view texto, double& puntosMax) {
    AttrListPtr attrs(pango_attr_list_new());
    std::size_t pos = 0;
    for (const Value& v : runs) {
        const Hash* run = v.HashPtr();
        if (!run) continue;
        const std::string_view t = run->Get("cText").AsStringView();
        std::size_t ini = pos;
        for (char b : t) {
            while (pos < texto.size() && texto[pos] == '\n' && b != '\n') ++pos;
            if (pos < texto.size() && texto[pos] == b) ++pos;
        }
        while (ini < pos && (static_cast<unsigned char>(texto[ini]) & 0xC0) == 0x80) ++ini;
        std::size_t fin = pos;
        while (fin < texto.size() && (static_cast<unsigned char>(texto[fin]) & 0xC0) == 0x80) ++fin;
        if (fin <= ini) continue;
        auto poner = [&](PangoAttribute* a) {
            a->start_index = static_cast<guint>(ini);
            a->end_index = static_cast<guint>(fin);
            pango_attr_list_insert(attrs.get(), a);
        };
        auto logico = [&](std::initializer_list<std::string_view> k) {
            const Value* x = Clave(*run, k);
            return x ? std::optional<bool>(TRegistro(Hash{{"v", *x}}).Bool("v")) : std::nullopt;
        };
        if (auto b = logico({"lBold", "lFontBold", "negrita", "bold"}))
            poner(pango_attr_weight_new(*b ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
        if (auto b = logico({"lItalic", "lFontItalic", "cursiva", "italic"}))
            poner(pango_attr_style_new(*b ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
        if (auto b = logico({"lUnderline", "lFontUnderline", "subrayado", "underline"}))
            poner(pango_attr_underline_new(*b ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE));
        if (auto b = logico({"lStrikeout", "lStrike", "lFontStrikeout", "tachado", "strike"}))
            poner(pango_attr_strikethrough_new(*b));
        if (const Value* c = Clave(*run, {"cColor", "cTextColor", "color"})) {
            if (auto col = TRegistro::LeerColor(c->AsStringView()))
                poner(pango_attr_foreground_new(Canal(col->r), Canal(col->g), Canal(col->b)));
        }
        if (const Value* c = Clave(*run, {"cBackgroundColor", "colorFondo", "background"})) {
            if (auto col = TRegistro::LeerColor(c->AsStringView()))
                poner(pango_attr_background_new(Canal(col->r), Canal(col->g), Canal(col->b)));
        }
        if (const Value* s = Clave(*run, {"nFontSize", "nSize", "tamano", "size"})) {
            const double pt = TRegistro(Hash{{"v", *s}}).Num("v");
            if (pt > 0 && pt < 2000) {
                poner(pango_attr_size_new(static_cast<int>(pt * PANGO_SCALE)));
                puntosMax = std::max(puntosMax, pt);
            }
        }
        if (const Value* f = Clave(*run, {"cFontFamily", "cFontName", "fuente", "font"})) {
            const std::string fam(f->AsStringView());
            if (!fam.empty()) poner(pango_attr_family_new(fam.c_str()));
        }
    }
    return attrs;
}

}  // namespace

int TDibujoTexto::LineasEstimadas(std::string_view texto, double anchoMm, double puntos,
                                  bool ajuste, int tope) {
    const double car = std::max(0.1, puntos) * kMmPorPt * 0.52;
    const long long porLinea =
        anchoMm > 0 ? std::max(1LL, static_cast<long long>(std::min(anchoMm / car, 1e15))) : 0;
    int lineas = 0;
    std::size_t ini = 0;
    while (true) {
        std::size_t fin = texto.find('\n', ini);
        if (fin == std::string_view::npos) fin = texto.size();
        if (!ajuste || porLinea == 0) {
            ++lineas;
        } else {
            // Characters, not bytes; a line ends after its last blank, or is cut in a word.
            std::size_t b = ini;
            while (true) {
                if (++lineas > tope) return lineas;
                long long k = 0;
                std::size_t c = b, trasBlanco = 0;
                while (k < porLinea && c < fin) {
                    const char ch = texto[c];
                    for (++c; c < fin && Continuacion(texto[c]);) ++c;
                    ++k;
                    if (ch == ' ' || ch == '\t') trasBlanco = c;
                }
                if (c >= fin) break;  // the rest fits on this line
                b = trasBlanco ? trasBlanco : c;
            }
        }
        if (lineas > tope) return lineas;
        if (fin == texto.size()) break;
        ini = fin + 1;
    }
    return lineas;
}

PangoLayout* TDibujoTexto::Pieza(const TComposicion& c, std::size_t ini, std::size_t fin,
                                 bool ajuste) {
    PangoLayout* l = piezas_.emplace_back(pango_layout_new(fuentes_.Contexto())).get();
    pango_layout_set_font_description(l, c.fuente);
    AttrListPtr attrs;
    if (ini == 0 && fin == c.texto.size() && c.atributos) {
        attrs.reset(pango_attr_list_ref(c.atributos));
    } else {
        if (!c.indice) c.indice = std::make_unique<TIndiceAtributos>(c.atributos);
        attrs = c.indice->De(ini, fin);
    }
    pango_layout_set_attributes(l, attrs.get());
    pango_layout_set_text(l, c.texto.data() + ini, static_cast<int>(fin - ini));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_justify(l, c.justificar);
    pango_layout_set_width(l, ajuste ? AnchoPango(c.ancho) : -1);
    return l;
}

bool TDibujoTexto::Componer(const TComposicion& c, double tope, double& alto) {
    lineas_.clear();
    partes_.clear();
    medidas_.clear();
    piezas_.clear();
    alto = 0;
    const std::string_view t = c.texto;
    const std::size_t n = t.size();
    const bool ajuste = c.ancho >= 0;
    const std::size_t seguro = BytesSeguros(c.puntosMax);
    const std::size_t largo = std::min(kLineaLarga, seguro);
    // A line's least height and most bytes, to size the pieces: a piece that falls short
    // is followed by a larger one.
    const double hMin = std::max(0.05, c.altosPango ? 0.5 * c.puntos : std::min(c.medio, c.fin));
    const double porLinea = c.ancho / (0.2 * c.puntos) + 8;
    std::size_t presupuesto = 0;
    std::size_t pos = 0;
    std::size_t pieza = 0, contado = 0;  // line feeds in t[0, contado)
    bool lineaFinal = false;             // pango's empty line after a long line's final line feed
    auto contar = [&](std::size_t hasta) {
        for (; contado < hasta; ++contado) pieza += t[contado] == '\n';
    };
    auto altura = [&](bool finParrafo, bool haySiguiente) {
        // A line feed the paginator put in at a wrap does not end a paragraph.
        if (finParrafo && c.finales && pieza < c.finales->size())
            finParrafo = (*c.finales)[pieza].AsBool() || !haySiguiente;
        return finParrafo ? c.fin : c.medio;
    };
    while (pos < n || lineaFinal) {
        if (alto > tope) return false;
        const double faltan = std::min(1e6, std::ceil((tope - alto) / hMin) + 1);
        const std::size_t maxParrafos =
            std::min(kParrafosPorPieza, static_cast<std::size_t>(faltan) + 1);
        std::size_t fin = n;
        if (lineaFinal) {
            lineaFinal = false;
        } else if (!ajuste) {
            std::size_t e = t.find('\n', pos);
            if (e == std::string_view::npos) e = n;
            if (e - pos > largo) {
                contar(pos);
                TLinea li{nullptr, 0, altura(true, e < n)};
                li.inicio = pos;
                li.fin = e < n && t[e - 1] == '\r' ? e - 1 : e;
                lineas_.push_back(li);
                alto += li.alto;
                pos = e < n ? e + 1 : n;
                lineaFinal = e + 1 == n;
                continue;
            }
            // Whole short paragraphs.
            fin = pos;
            for (std::size_t k = 0; fin < n && k < maxParrafos; ++k) {
                std::size_t f = t.find('\n', fin);
                if (f == std::string_view::npos) f = n;
                if (f - fin > largo || (k > 0 && f - pos > piezaMaxima_)) break;
                fin = f < n ? f + 1 : n;
            }
        } else {
            const double maximo = double(std::min(seguro, piezaMaxima_));
            const double necesario =
                std::clamp(faltan * porLinea * 2, std::min(double(kPiezaMinima), maximo), maximo);
            presupuesto = std::max(presupuesto, static_cast<std::size_t>(necesario));
            fin = std::min(n, pos + presupuesto);
            // No more paragraphs than lines to fill.
            std::size_t q = pos;
            for (std::size_t k = 0; k < maxParrafos; ++k) {
                const void* p = std::memchr(t.data() + q, '\n', fin - q);
                if (!p) break;
                q = static_cast<std::size_t>(static_cast<const char*>(p) - t.data()) + 1;
                if (k + 1 == maxParrafos) fin = q;
            }
            if (fin < n && t[fin - 1] != '\n') fin = std::min(n, Frontera(t, pos, fin));
        }
        PangoLayout* l = Pieza(c, pos, fin, ajuste);
        // The piece's last line may go on past its end: it starts the next piece instead,
        // unless the piece ends the text.
        const bool final = fin == n;
        std::size_t tomadas = 0;
        PangoLayoutLine* ultima = nullptr;
        auto tomar = [&](PangoLayoutLine* linea, PangoLayoutLine* sig, bool finParrafo) {
            contar(pos + static_cast<std::size_t>(linea->start_index));
            TLinea li{linea, 0, 0};
            PangoRectangle logico;
            pango_layout_line_get_extents(linea, nullptr, &logico);
            li.ancho = (logico.x + logico.width) / double(PANGO_SCALE);
            if (c.altosPango) {
                // Placed as pango places a layout's lines (a layout iterator would count
                // characters from the layout's start for every line): stacked by their
                // logical heights, right-to-left lines at the right edge.
                const bool rtl = linea->resolved_dir == PANGO_DIRECTION_RTL;
                li.x = (logico.x + (rtl ? AnchoPango(c.ancho) - logico.width : 0)) /
                       double(PANGO_SCALE);
                li.base = -logico.y / double(PANGO_SCALE);
                li.alto = logico.height / double(PANGO_SCALE);
            } else {
                li.alto = altura(finParrafo, sig != nullptr);
            }
            li.inicio = pos + static_cast<std::size_t>(linea->start_index);
            lineas_.push_back(li);
            alto += li.alto;
            ++tomadas;
        };
        for (GSList* p = pango_layout_get_lines_readonly(l); p; p = p->next) {
            auto* linea = static_cast<PangoLayoutLine*>(p->data);
            auto* sig = p->next ? static_cast<PangoLayoutLine*>(p->next->data) : nullptr;
            if (!final && !sig) {
                ultima = linea;
                break;
            }
            tomar(linea, sig, !sig || sig->is_paragraph_start);
            if (alto > tope && (sig || !final)) return false;
        }
        if (final) break;
        if (tomadas == 0) {
            // One line longer than the piece: a larger piece, up to what pango can measure;
            // past that the line is drawn as far as the piece reaches.
            if (ajuste && presupuesto < seguro) {
                presupuesto = std::min(2 * presupuesto, seguro);
                piezas_.pop_back();
                continue;
            }
            tomar(ultima, ultima, t[fin - 1] == '\n');
            pos = fin;
            continue;
        }
        pos += static_cast<std::size_t>(ultima->start_index);
        if (ajuste) presupuesto = std::min({2 * presupuesto, seguro, piezaMaxima_});
    }
    return true;
}

double TDibujoTexto::AnchoParte(const TComposicion& c, std::size_t ini, std::size_t fin) {
    double ancho = 0;
    if (c.glifos &&
        fuentes_.Glifos(*c.glifos, c.texto.substr(ini, fin - ini), glifos_, caracteres_, ancho))
        return ancho;
    PangoLayout* l = Pieza(c, ini, fin, false);
    PangoRectangle logico;
    pango_layout_get_extents(l, nullptr, &logico);
    piezas_.pop_back();
    return (logico.x + logico.width) / double(PANGO_SCALE);
}

double TDibujoTexto::MedirLarga(const TComposicion& c, TLinea& li, bool desdeFin, double hasta) {
    const std::string_view t = c.texto;
    const std::size_t parte =
        std::max<std::size_t>(8, std::min(kParte, BytesSeguros(c.puntosMax) / 2));
    li.desdeFin = desdeFin;
    li.primeraMedida = medidas_.size();
    double ancho = 0;
    if (!desdeFin) {
        for (std::size_t a = li.inicio; a < li.fin && ancho < hasta;) {
            const std::size_t b =
                li.fin - a > parte ? std::min(li.fin, Frontera(t, a, a + parte)) : li.fin;
            const double w = AnchoParte(c, a, b);
            medidas_.push_back({a, b, ancho, w});
            ancho += w;
            a = b;
        }
    } else {
        for (std::size_t b = li.fin; b > li.inicio && ancho < hasta;) {
            const std::size_t a =
                b - li.inicio > parte
                    ? Frontera(t, b - li.inicio > 2 * parte ? b - 2 * parte : li.inicio, b - parte)
                    : li.inicio;
            const double w = AnchoParte(c, a, b);
            ancho += w;
            medidas_.push_back({a, b, -ancho, w});
            b = a;
        }
    }
    li.medidas = medidas_.size() - li.primeraMedida;
    return ancho;
}

void TDibujoTexto::PartesVisibles(const TComposicion& c, TLinea& li, double u0, double u1) {
    li.primeraParte = partes_.size();
    // The measured parts that reach into the range, in the text's order.
    std::vector<const TMedida*> vistas;
    for (std::size_t i = 0; i < li.medidas; ++i) {
        const TMedida& m = medidas_[li.primeraMedida + i];
        if (m.x + m.ancho >= u0 && m.x <= u1) vistas.push_back(&m);
    }
    if (li.desdeFin) std::reverse(vistas.begin(), vistas.end());
    const std::size_t grupo = std::max<std::size_t>(8, std::min(kGrupo, BytesSeguros(c.puntosMax)));
    for (std::size_t i = 0; i < vistas.size();) {
        std::size_t j = i + 1;
        while (j < vistas.size() && vistas[j]->ini == vistas[j - 1]->fin &&
               vistas[j]->fin - vistas[i]->ini <= grupo)
            ++j;
        PangoLayout* l = Pieza(c, vistas[i]->ini, vistas[j - 1]->fin, false);
        partes_.push_back({pango_layout_get_line_readonly(l, 0), vistas[i]->x});
        i = j;
    }
    li.partes = partes_.size() - li.primeraParte;
}

void TDibujoTexto::AvisarSinFuente(PangoLayoutLine* linea) {
    if (!linea) return;
    std::string faltan;
    int n = 0;
    for (GSList* run = linea->runs; run && n < 8; run = run->next) {
        const auto* item = static_cast<const PangoGlyphItem*>(run->data);
        if (!item || !item->glyphs) continue;
        for (int i = 0; i < item->glyphs->num_glyphs && n < 8; ++i) {
            const PangoGlyph g = item->glyphs->glyphs[i].glyph;
            if (g == PANGO_GLYPH_EMPTY || !(g & PANGO_GLYPH_UNKNOWN_FLAG)) continue;
            char cp[16];
            std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(g & ~PANGO_GLYPH_UNKNOWN_FLAG));
            if (faltan.find(cp) != std::string::npos) continue;
            faltan += (faltan.empty() ? "" : ", ") + std::string(cp);
            ++n;
        }
    }
    if (!faltan.empty()) diag_.Avisar("Caracteres sin fuente en " + idActual_ + ", dibujados como recuadro: " + faltan);
}

void TDibujoTexto::Identificar(const TRegistro& r) {
    // Assigned in place: a text's id is longer than a string holds without allocating.
    const Value& id = r.Get("id");
    if (id.IsString())
        idActual_.assign(id.AsStringView());
    else
        idActual_ = r.Texto("id");
}

void TDibujoTexto::AvisarSinFuente(PangoLayout* layout) {
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
        AvisarSinFuente(static_cast<PangoLayoutLine*>(l->data));
}

void TDibujoTexto::Texto(const TLienzo& l, const TRegistro& r) {
    Identificar(r);
    TLienzo::Objeto o(l, r, true);
    TSuperficie& s = l.s();
    const double radio = TLienzo::Radio(r, o.w, o.h);
    const auto fondo = r.Color("colorFondo");
    if (fondo && !(fondo->r == 1 && fondo->g == 1 && fondo->b == 1))
        l.Sombra(r, [&] { l.RutaCaja(o.x, o.y, o.w, o.h, radio); });
    l.Fondo(r, o.x, o.y, o.w, o.h, radio, true);
    l.Bordes(r, o.x, o.y, o.w, o.h, radio);

    // The record's own text when it is one: no copy.
    std::string convertido;
    const Value& valorTexto = r.Get("texto");
    const std::string_view texto = valorTexto.IsString()
                                       ? valorTexto.AsStringView()
                                       : std::string_view(convertido = r.Texto("texto"));
    if (texto.empty()) return;
    const TLienzo::Caja interior = o.Interior(r);
    const double cwMm = interior.w, chMm = interior.h;
    if (cwMm <= 0 || chMm <= 0) {
        ++diag_.nTextosRecortados;
        return;
    }
    const double anchoDisp = cwMm / kMmPorPt, altoDisp = chMm / kMmPorPt;
    const double puntos = std::clamp(r.Num("tamano", 10), 0.1, 2000.0);
    const bool negrita = r.Bool("negrita"), cursiva = r.Bool("cursiva");
    const bool subrayado = r.Bool("subrayado"), tachado = r.Bool("tachado");
    TMapaFuentes::TFuente& f = fuentes_.Fuente(r.Vista("fuente"), puntos, negrita, cursiva);
    const TColor color = r.Color("color").value_or(TColor{});
    const double alfa = std::clamp(r.Num("opacidadTexto", 1), 0.0, 1.0);
    char alinear = Alineacion(r);
    if (r.Bool("ajustado")) alinear = 'j';
    const char vertical = AlineacionVertical(r);
    char modo = ModoAjuste(r);
    if (!modo) modo = r.Bool("ajusteLinea", true) ? 'w' : 't';
    const bool formateado = r.Vista("tipo") == "texto_formateado";
    const double interlineado = r.Num("interlineado", 0);
    const double parrafo = r.Tiene("espaciadoParrafo") ? r.Num("espaciadoParrafo") : interlineado;
    const double altoLinea = std::max(0.1 / kMmPorPt, puntos + parrafo);
    const double base = (altoLinea - (f.ascenso + f.descenso)) / 2 + f.ascenso;

    TGuardado guardado(s);
    s.Trasladar(interior.x, interior.y);
    s.Escalar(kMmPorPt, kMmPorPt);
    l.Color(color, alfa);

    // One line in one font that fits: glyphs straight from the font's cache, no layout.
    double ancho = 0;
    if (!formateado && !subrayado && !tachado && alinear != 'j' && texto.size() <= kLineaRapida &&
        texto.find_first_of("\n\r\t") == std::string_view::npos &&
        fuentes_.Glifos(f, texto, glifos_, caracteres_, ancho) &&
        ancho <= anchoDisp + kTolerancia) {
        if (altoLinea > altoDisp + kTolerancia) {
            s.Rectangulo(0, 0, anchoDisp, altoDisp);
            s.Recortar();
            ++diag_.nTextosRecortados;
        }
        const double dx = Desplazamiento(alinear, anchoDisp, ancho);
        const double dy = Vertical(vertical, altoDisp, altoLinea) + base;
        for (cairo_glyph_t& g : glifos_) {
            g.x += dx;
            g.y = dy;
        }
        s.Glifos(f.scaled, glifos_.data(), static_cast<int>(glifos_.size()), caracteres_.data());
        return;
    }

    double puntosMax = puntos;
    AttrListPtr attrs = formateado ? AtributosRuns(r.Get("runs").AsArray(), texto, puntosMax)
                                   : AttrListPtr(pango_attr_list_new());
    if (subrayado)
        pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (tachado) pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    const double minimo = 0.1 / kMmPorPt;
    TComposicion c;
    c.texto = texto;
    c.fuente = f.desc.get();
    c.atributos = attrs.get();
    c.glifos = formateado ? nullptr : &f;
    c.justificar = alinear == 'j';
    c.ancho = modo == 'w' ? anchoDisp : -1;
    c.puntos = puntos;
    c.puntosMax = puntosMax;
    c.medio = std::max(minimo, puntos + interlineado);
    c.fin = std::max(minimo, puntos + parrafo);
    c.finales = r.Get("finalesParrafo").ArrayPtr();
    // Ink reaches about a size past a line's box: lines that far beyond the box still show.
    const double margen = puntosMax;
    const double escalaMin = std::min(1.0, kTamanoMinimo / puntos);

    double alto = 0;
    double anchoMax = 0;
    double sx = 1, sy = 1;
    bool recortar = false;
    if (modo == 'w') {
        const double tope = altoDisp + margen;
        Componer(c, tope, alto);
        for (const TLinea& li : lineas_) anchoMax = std::max(anchoMax, li.ancho);
        if (alto > altoDisp + kTolerancia) {
            // The engine thought the text fits: condense until the real lines fit as well.
            const double h = std::min(puntos + interlineado, altoLinea);
            const int topeLineas =
                h > 0 ? static_cast<int>(std::min(1e9, (altoDisp + kTolerancia) / h)) + 1
                      : std::numeric_limits<int>::max();
            const int estimadas = LineasEstimadas(texto, cwMm, puntos, true, topeLineas);
            const bool cabiaSegunMotor = estimadas * h <= altoDisp + kTolerancia;
            bool cabe = false;
            for (double k = 0.95; cabiaSegunMotor && k >= 0.6 - 1e-9; k -= 0.05) {
                c.ancho = anchoDisp / k;
                Componer(c, tope, alto);
                if (alto <= altoDisp + kTolerancia) {
                    sx = k;
                    cabe = true;
                    break;
                }
            }
            if (cabe) {
                ++diag_.nTextosAjustados;
            } else {
                c.ancho = anchoDisp;
                Componer(c, tope, alto);
                recortar = true;
            }
            anchoMax = 0;
            for (const TLinea& li : lineas_) anchoMax = std::max(anchoMax, li.ancho * sx);
        }
        if (!recortar && anchoMax * sx > anchoDisp + kTolerancia) recortar = true;
    } else {
        const bool encoger = modo == 's', condensar = modo == 'c';
        // Shrunk, the lines that show at the smallest size are laid out; long lines are
        // measured as far as they could show.
        Componer(c, encoger ? (altoDisp + margen) / escalaMin : altoDisp + margen, alto);
        const double hasta =
            alinear == 'c' ? HUGE_VAL
                           : anchoDisp / (encoger || condensar ? escalaMin : 1.0) + 2 * margen;
        for (TLinea& li : lineas_) {
            if (!li.linea) li.ancho = MedirLarga(c, li, alinear == 'r', hasta);
            anchoMax = std::max(anchoMax, li.ancho);
        }
        if (encoger) {
            sx = sy = std::max(escalaMin, std::min({1.0, anchoMax > 0 ? anchoDisp / anchoMax : 1.0,
                                                    alto > 0 ? altoDisp / alto : 1.0}));
            recortar =
                anchoMax * sx > anchoDisp + kTolerancia || alto * sy > altoDisp + kTolerancia;
        } else if (condensar) {
            sx = anchoMax > anchoDisp ? std::max(escalaMin, anchoDisp / anchoMax) : 1.0;
            recortar = alto > altoDisp + kTolerancia || anchoMax * sx > anchoDisp + kTolerancia;
        } else if (alto > altoDisp + kTolerancia) {
            recortar = true;
        } else if (anchoMax > anchoDisp + kTolerancia) {
            // Cutting long lines is what the mode asks; only a height overflow is counted.
            s.Rectangulo(0, 0, anchoDisp, altoDisp);
            s.Recortar();
        }
        // Of a long line only the parts that cross the box.
        for (TLinea& li : lineas_) {
            if (li.linea) continue;
            const double dx =
                alinear == 'j' ? 0 : Desplazamiento(alinear, anchoDisp, li.ancho * sx);
            if (li.desdeFin)
                PartesVisibles(c, li, -anchoDisp / sx - margen, margen);
            else
                PartesVisibles(c, li, -dx / sx - margen, (anchoDisp - dx) / sx + margen);
        }
    }
    if (recortar) {
        s.Rectangulo(0, 0, anchoDisp, altoDisp);
        s.Recortar();
        ++diag_.nTextosRecortados;
    }
    double y = Vertical(vertical, altoDisp, alto * sy);
    auto dibujar = [&](PangoLayoutLine* linea, double x, double baseLinea) {
        s.Guardar();
        s.Trasladar(x, y + baseLinea * sy);
        s.Escalar(sx, sy);
        AvisarSinFuente(linea);
        s.LineaPango(linea, 0, 0);
        s.Restaurar();
    };
    for (const TLinea& li : lineas_) {
        const double dx = alinear == 'j' ? 0 : Desplazamiento(alinear, anchoDisp, li.ancho * sx);
        const double baseLinea = (li.alto - (f.ascenso + f.descenso)) / 2 + f.ascenso;
        if (li.linea) dibujar(li.linea, dx, baseLinea);
        for (std::size_t i = 0; i < li.partes; ++i) {
            const TParte& p = partes_[li.primeraParte + i];
            dibujar(p.linea, (li.desdeFin ? anchoDisp : dx) + p.x * sx, baseLinea);
        }
        y += li.alto * sy;
    }
    lineas_.clear();
    piezas_.clear();
}

void TDibujoTexto::TextoEnriquecido(const TLienzo& l, const TRegistro& r) {
    Identificar(r);
    TLienzo::Objeto o(l, r);
    TSuperficie& s = l.s();
    const double radio = l.SombraYFondo(r, o);
    l.Bordes(r, o.x, o.y, o.w, o.h, radio);
    const TLienzo::Caja interior = o.Interior(r);
    const double cwMm = interior.w, chMm = interior.h;
    if (cwMm <= 0 || chMm <= 0) return;
    const double puntos = std::clamp(r.Num("tamano", 10), 0.1, 2000.0);
    TMapaFuentes::TFuente& f =
        fuentes_.Fuente(r.Tiene("fuente") ? r.Vista("fuente") : "Arial", puntos, false, false);
    const std::string formato = r.Palabra("contentFormat");
    THtmlPango::TResultado contenido;
    if (formato == "html") {
        contenido = THtmlPango::Convertir(r.Vista("content"), puntos);
    } else {
        contenido.texto = r.Tiene("plainContent") ? r.Texto("plainContent") : r.Texto("content");
        contenido.atributos.reset(pango_attr_list_new());
    }
    if (contenido.texto.empty()) return;
    const double anchoDisp = cwMm / kMmPorPt, altoDisp = chMm / kMmPorPt;
    const bool visible = r.Palabra("overflow") == "visible";
    TGuardado guardado(s);
    s.Trasladar(interior.x, interior.y);
    s.Escalar(kMmPorPt, kMmPorPt);
    if (contenido.texto.size() <= kEnriquecidoEntero) {
        PangoLayout* layout = fuentes_.LayoutLibre();
        pango_layout_set_font_description(layout, f.desc.get());
        pango_layout_set_attributes(layout, contenido.atributos.get());
        pango_layout_set_text(layout, contenido.texto.data(),
                              static_cast<int>(contenido.texto.size()));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_justify(layout, FALSE);
        pango_layout_set_width(layout, AnchoPango(anchoDisp));
        PangoRectangle logico;
        pango_layout_get_extents(layout, nullptr, &logico);
        const double alto = logico.height / double(PANGO_SCALE);
        if (alto > altoDisp + kTolerancia && !visible) {
            s.Rectangulo(0, 0, anchoDisp, altoDisp);
            s.Recortar();
            ++diag_.nTextosRecortados;
        }
        l.Color(r.Color("color").value_or(TColor{}));
        AvisarSinFuente(layout);
        s.LayoutPango(layout, 0, Vertical(AlineacionVertical(r), altoDisp, alto));
        pango_layout_set_attributes(layout, nullptr);
        return;
    }
    // A long content: laid out piece by piece, as far as the box shows it.
    TComposicion c;
    c.texto = contenido.texto;
    c.fuente = f.desc.get();
    c.atributos = contenido.atributos.get();
    c.ancho = anchoDisp;
    c.puntos = puntos;
    c.puntosMax = std::max(puntos, contenido.tamanoMaximo);
    c.altosPango = true;
    double alto = 0;
    Componer(c, altoDisp + (visible ? kPaginaMaxima : c.puntosMax), alto);
    if (alto > altoDisp + kTolerancia && !visible) {
        s.Rectangulo(0, 0, anchoDisp, altoDisp);
        s.Recortar();
        ++diag_.nTextosRecortados;
    }
    l.Color(r.Color("color").value_or(TColor{}));
    double y = Vertical(AlineacionVertical(r), altoDisp, alto);
    for (const TLinea& li : lineas_) {
        AvisarSinFuente(li.linea);
        s.LineaPango(li.linea, li.x, y + li.base);
        y += li.alto;
    }
    lineas_.clear();
    piezas_.clear();
}

void TDibujoTexto::Rotulo(const TLienzo& l, std::string_view texto, double x, double y, double w,
                          double h, std::string_view familia, double puntos, bool negrita,
                          const TColor& color, char alinear) {
    if (texto.empty() || w <= 0 || h <= 0) return;
    // A caption is one line shrunk into a small box: a few thousand characters make it a
    // hairline already, so only its start is laid out.
    if (const std::size_t largo = std::min(kLineaLarga, BytesSeguros(puntos)); texto.size() > largo)
        texto = texto.substr(0, Frontera(texto, 0, largo));
    TSuperficie& s = l.s();
    TMapaFuentes::TFuente& f = fuentes_.Fuente(familia, puntos, negrita, false);
    PangoLayout* layout = f.layout.get();
    pango_layout_set_attributes(layout, nullptr);
    pango_layout_set_justify(layout, FALSE);
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, texto.data(), static_cast<int>(texto.size()));
    PangoRectangle logico;
    pango_layout_get_extents(layout, nullptr, &logico);
    const double anchoDisp = w / kMmPorPt, altoDisp = h / kMmPorPt;
    const double ancho = logico.width / double(PANGO_SCALE),
                 alto = logico.height / double(PANGO_SCALE);
    const double k =
        std::min({1.0, ancho > 0 ? anchoDisp / ancho : 1.0, alto > 0 ? altoDisp / alto : 1.0});
    TGuardado guardado(s);
    s.Trasladar(x, y);
    s.Escalar(kMmPorPt, kMmPorPt);
    s.Rectangulo(0, 0, anchoDisp, altoDisp);
    s.Recortar();
    s.Trasladar(Desplazamiento(alinear, anchoDisp, ancho * k), (altoDisp - alto * k) / 2);
    s.Escalar(k, k);
    l.Color(color);
    s.LayoutPango(layout, 0, 0);
}

}  // namespace qv::render
