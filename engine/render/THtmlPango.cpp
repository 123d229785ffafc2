/*
 * Turns HTML into plain text plus pango attributes over its byte ranges, in one pass and without
 * building a tree. Convertir cuts the input into text runs, comments and tags, handing the runs to
 * Texto and the tags to Etiqueta in document order. Etiqueta keeps a stack of open elements with
 * their inherited styles, while Texto decodes entities and collapses blanks. What both produce
 * goes through Anadir, which styles it by the top of the stack, so the stack must be right before
 * text is added. Fin comes last, since it moves the result out.
 */
#include "engine/render/THtmlPango.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

// The complete style of an element, inheritance included: Etiqueta copies the parent's and changes
// the copy. Closing an element therefore undoes nothing; its entry is popped and the parent's is
// on top again.
struct Estilo {
    bool negrita = false, cursiva = false, subrayado = false, tachado = false;
    int indice = 0;  // >0 superscript, <0 subscript
    std::optional<TColor> color, fondo;
    std::string familia;
    double tamano = 0;  // 0: the base size
};

// The result is a view into `s` and lives no longer than the text behind it.
std::string_view Recortar(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

void Utf8(std::string& out, unsigned long c) {
    // Surrogates and values past 0x10FFFF have no valid UTF-8 form, and a zero would end the text
    // early for C functions.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    char buf[8];
    // g_unichar_to_utf8 writes at most six bytes and no terminator, so its returned length decides
    // what is appended.
    out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buf)));
}

// The value of attribute `nombre` in a tag's text ("" when absent).
std::string Atributo(std::string_view tag, std::string_view nombre) {
    // The search runs on a lower-case copy but the value is cut from `tag`, which keeps its case;
    // this needs Minusculas to leave every byte at its position.
    const std::string t = TRegistro::Minusculas(tag);
    std::size_t pos = 0;
    while ((pos = t.find(nombre, pos)) != std::string::npos) {
        const bool inicio = pos == 0 || std::isspace(static_cast<unsigned char>(t[pos - 1]));
        std::size_t i = pos + nombre.size();
        while (i < t.size() && t[i] == ' ') ++i;
        // A hit counts only as a whole name followed by '='. In `font data-color=red color=blue`
        // the first "color" follows a '-', so the search moves on and returns blue.
        if (!inicio || i >= t.size() || t[i] != '=') {
            pos += nombre.size();
            continue;
        }
        ++i;
        while (i < t.size() && t[i] == ' ') ++i;
        if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
            // Without a closing quote the value runs to the end of the tag.
            const std::size_t fin = t.find(t[i], i + 1);
            return std::string(
                tag.substr(i + 1, (fin == std::string::npos ? t.size() : fin) - i - 1));
        }
        std::size_t fin = i;
        while (fin < t.size() && !std::isspace(static_cast<unsigned char>(t[fin])) && t[fin] != '>')
            ++fin;
        return std::string(tag.substr(i, fin - i));
    }
    return "";
}

// Points of a CSS size: pt, px (0.75 pt), em/rem (times the enclosing size), % of it.
double TamanoCss(std::string_view v, double actual) {
    const std::string s = TRegistro::Minusculas(Recortar(v));
    char* fin = nullptr;
    // strtod stops at the unit: "12px" leaves "px" and gives 9 points, and "1.5em" inside 10
    // points gives 15. A result of 0 means no usable size, and AplicarCss then keeps the one it
    // has.
    const double n = std::strtod(s.c_str(), &fin);
    if (fin == s.c_str() || n <= 0) return 0;
    const std::string unidad(Recortar(fin));
    if (unidad == "px") return n * 0.75;
    if (unidad == "em" || unidad == "rem") return n * actual;
    if (unidad == "%") return n * actual / 100;
    // pt, a bare number and any unit not listed above count as points.
    return n;
}

// Declarations apply in order, so a later one overrides an earlier one. A piece without a colon is
// skipped, and a colour or size that cannot be read leaves the inherited one in place.
void AplicarCss(Estilo& e, std::string_view css, double base) {
    std::size_t i = 0;
    while (i < css.size()) {
        std::size_t fin = css.find(';', i);
        if (fin == std::string_view::npos) fin = css.size();
        const std::string_view decl = css.substr(i, fin - i);
        i = fin + 1;
        const std::size_t dos = decl.find(':');
        if (dos == std::string_view::npos) continue;
        const std::string prop = TRegistro::Minusculas(Recortar(decl.substr(0, dos)));
        // `valor` keeps its case for the family name; the lower-case `v` serves the comparisons.
        const std::string_view valor = Recortar(decl.substr(dos + 1));
        const std::string v = TRegistro::Minusculas(valor);
        if (prop == "color") {
            if (auto c = TRegistro::LeerColor(v)) e.color = c;
        } else if (prop == "background-color" || prop == "background") {
            if (auto c = TRegistro::LeerColor(v)) e.fondo = c;
        } else if (prop == "font-family") {
            // Only the first family of the list is used, without its quotes: "'Courier New',
            // monospace" gives Courier New.
            std::string f(valor.substr(0, valor.find(',')));
            f.erase(
                std::remove_if(f.begin(), f.end(), [](char c) { return c == '"' || c == '\''; }),
                f.end());
            if (!Recortar(f).empty()) e.familia = std::string(Recortar(f));
        } else if (prop == "font-size") {
            // Relative sizes refer to the size already in `e`: in an h1 of 20 points, 0.5em gives
            // 10.
            if (double t = TamanoCss(v, e.tamano > 0 ? e.tamano : base); t > 0) e.tamano = t;
        } else if (prop == "font-weight") {
            // atoi gives 0 for words, so "normal" turns off an inherited bold, as does a number
            // under 600.
            e.negrita = v == "bold" || v == "bolder" || std::atoi(v.c_str()) >= 600;
        } else if (prop == "font-style") {
            e.cursiva = v == "italic" || v == "oblique";
        } else if (prop == "text-decoration" || prop == "text-decoration-line") {
            // Lines add to the inherited ones; it takes the exact value "none" to remove them.
            if (v.find("underline") != std::string::npos) e.subrayado = true;
            if (v.find("line-through") != std::string::npos) e.tachado = true;
            if (v == "none") e.subrayado = e.tachado = false;
        }
    }
}

bool EsBloque(const std::string& n) {
    static constexpr std::array<const char*, 14> kBloques{"p",  "div", "h1",    "h2",        "h3",
                                                          "h4", "h5",  "h6",    "li",        "ul",
                                                          "ol", "tr",  "table", "blockquote"};
    return std::find_if(kBloques.begin(), kBloques.end(), [&](const char* b) { return n == b; }) !=
           kBloques.end();
}

class Convertidor {
  public:
    explicit Convertidor(double base) : base_(base > 0 ? base : 10), attrs_(pango_attr_list_new()) {
        // The root entry holds the default style and is never popped, so pila_.back() is valid for
        // text outside any element and after stray end tags.
        pila_.push_back({"", Estilo{}});
    }

    void Texto(std::string_view crudo) {
        // Convertir has already cut out the tags, so a decoded &lt; is plain text here and cannot
        // open one.
        std::string t = THtmlPango::DecodificarEntidades(crudo);
        // HTML white space: runs collapse to one blank, none at the start of a line.
        std::string limpio;
        for (char c : t) {
            const bool blanco = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            if (blanco) {
                // The previous character may come from an earlier call, so blanks collapse across
                // tags too: "a <b> b" gives "a b". An empty output counts as the start of a line.
                const char prev =
                    limpio.empty() ? (out_.empty() ? '\n' : out_.back()) : limpio.back();
                if (prev != ' ' && prev != '\n') limpio += ' ';
            } else {
                limpio += c;
            }
        }
        Anadir(limpio);
    }

    void Etiqueta(std::string_view tag) {
        std::string_view cuerpo = Recortar(tag);
        const bool cierre = !cuerpo.empty() && cuerpo.front() == '/';
        if (cierre) cuerpo.remove_prefix(1);
        // The name ends at the first character that is no letter or digit, so "br/" reads as br. A
        // doctype has no name by this rule and is dropped.
        std::size_t n = 0;
        while (n < cuerpo.size() && (std::isalnum(static_cast<unsigned char>(cuerpo[n])))) ++n;
        const std::string nombre = TRegistro::Minusculas(cuerpo.substr(0, n));
        if (nombre.empty()) return;
        if (nombre == "br") {
            Anadir("\n");
            return;
        }
        if (nombre == "script" || nombre == "style") {
            // Only the switch changes here; Anadir drops whatever arrives until the end tag clears
            // it.
            omitir_ = !cierre;
            return;
        }
        if (cierre) {
            // Closes the innermost open element of that name and everything inside it; the
            // open count spares a search through the stack when none is open.
            for (std::size_t i = abiertos_[nombre] ? pila_.size() : 0; i-- > 1;) {
                if (pila_[i].nombre == nombre) {
                    while (pila_.size() > i) {
                        --abiertos_[pila_.back().nombre];
                        pila_.pop_back();
                    }
                    if ((nombre == "ul" || nombre == "ol") && !listas_.empty()) listas_.pop_back();
                    break;
                }
            }
            // The break comes after the pop, so the newline takes the enclosing style and not,
            // say, the size of the heading just closed.
            if (EsBloque(nombre)) SaltoDeBloque();
            return;
        }
        // A self-closed element has no content to style and no end tag to pop it, so it is not
        // pushed below.
        const bool vacio = !cuerpo.empty() && cuerpo.back() == '/';
        if (EsBloque(nombre)) SaltoDeBloque();
        Estilo e = pila_.back().estilo;
        const double actual = e.tamano > 0 ? e.tamano : base_;
        if (nombre == "b" || nombre == "strong") e.negrita = true;
        if (nombre == "i" || nombre == "em") e.cursiva = true;
        if (nombre == "u" || nombre == "ins") e.subrayado = true;
        if (nombre == "s" || nombre == "strike" || nombre == "del") e.tachado = true;
        if (nombre == "sup") e.indice = 1;
        if (nombre == "sub") e.indice = -1;
        // Headings scale the base size, not the enclosing one: with a base of 10, h2 is 15 points
        // wherever it stands.
        if (nombre.size() == 2 && nombre[0] == 'h' && nombre[1] >= '1' && nombre[1] <= '6') {
            static constexpr double kEscala[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
            e.negrita = true;
            e.tamano = base_ * kEscala[nombre[1] - '1'];
        }
        if (nombre == "font") {
            if (auto c = TRegistro::LeerColor(Atributo(cuerpo, "color"))) e.color = c;
            if (std::string f = Atributo(cuerpo, "face"); !f.empty())
                e.familia = f.substr(0, f.find(','));
            if (const std::string s = Atributo(cuerpo, "size"); !s.empty()) {
                static constexpr double kTamanos[] = {7.5, 10, 12, 13.5, 18, 24, 36};
                // The table is for a base of 12 points, where size 3 is the base itself; with a
                // base of 10, size 3 gives 10 and size 5 gives 15. Numbers outside 1 to 7 go to
                // the nearest end, and text without a number reads as 1.
                const int k = std::clamp(std::atoi(s.c_str()), 1, 7);
                e.tamano = kTamanos[k - 1] * base_ / 12.0;
            }
        }
        // Applied after the tag's own effects and the font attributes, so the style attribute wins
        // over them.
        AplicarCss(e, Atributo(cuerpo, "style"), actual);
        if (nombre == "ul" || nombre == "ol") listas_.push_back({nombre == "ol", 0});
        if (!vacio) {
            pila_.push_back({nombre, e});
            ++abiertos_[nombre];
        }
        if (nombre == "li") {
            // Two blanks for each list around the innermost one: the second item of an ol inside a
            // ul starts with "  2. ". The marker goes straight to Anadir because Texto would drop
            // its leading blanks. Its final blank makes Texto skip the blanks that open the item's
            // text.
            std::string marca(listas_.empty() ? 0 : 2 * (listas_.size() - 1), ' ');
            if (!listas_.empty() && listas_.back().numerada) {
                marca += std::to_string(++listas_.back().cuenta) + ". ";
            } else {
                marca += "\xE2\x80\xA2 ";
            }
            Anadir(marca);
        }
    }

    // Trailing breaks and blanks would add empty lines. The attributes keep their indices, so a
    // range may reach past the trimmed end.
    THtmlPango::TResultado Fin() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        return {std::move(out_), std::move(attrs_), tamanoMaximo_};
    }

  private:
    struct Abierto {
        std::string nombre;
        Estilo estilo;
    };
    struct Lista {
        bool numerada;
        int cuenta;
    };

    // Adds a break only when the line has content, so an end tag followed by a start tag, as in
    // `</p><p>`, breaks once. Repeated br tags still give empty lines, since they call Anadir
    // directly.
    void SaltoDeBloque() {
        if (!out_.empty() && out_.back() != '\n') Anadir("\n");
    }

    void Anadir(const std::string& t) {
        if (t.empty() || omitir_) return;
        // Pango counts attribute ranges in bytes, end excluded, which is what size() gives before
        // and after the append.
        const auto ini = static_cast<guint>(out_.size());
        out_ += t;
        const auto fin = static_cast<guint>(out_.size());
        const Estilo& e = pila_.back().estilo;
        auto poner = [&](PangoAttribute* a) {
            a->start_index = ini;
            a->end_index = fin;
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(attrs_.get(), a);
        };
        if (e.negrita) poner(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (e.cursiva) poner(pango_attr_style_new(PANGO_STYLE_ITALIC));
        if (e.subrayado) poner(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (e.tachado) poner(pango_attr_strikethrough_new(TRUE));
        // Pango colour channels are 16-bit; the clamp keeps a value outside 0 to 1 from
        // overflowing the cast.
        auto canal = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
        if (e.color)
            poner(
                pango_attr_foreground_new(canal(e.color->r), canal(e.color->g), canal(e.color->b)));
        if (e.fondo)
            poner(
                pango_attr_background_new(canal(e.fondo->r), canal(e.fondo->g), canal(e.fondo->b)));
        if (!e.familia.empty()) poner(pango_attr_family_new(e.familia.c_str()));
        // Sizes as the engine takes them: at most 2000 points.
        const double tam = std::min(e.tamano > 0 ? e.tamano : base_, 2000.0);
        // Text at the base size gets no size attribute and does not count towards tamanoMaximo_,
        // which stays 0 if no element sets a size.
        if (e.tamano > 0) {
            poner(pango_attr_size_new(static_cast<int>(tam * PANGO_SCALE)));
            tamanoMaximo_ = std::max(tamanoMaximo_, tam);
        }
        // The shift is taken from the full size, before the 0.7 scale: at 10 points a superscript
        // rises 3.5 points and a subscript drops 1.5. Nested ones do not add up, because `indice`
        // holds only a direction.
        if (e.indice != 0) {
            poner(pango_attr_scale_new(0.7));
            poner(pango_attr_rise_new(
                static_cast<int>((e.indice > 0 ? 0.35 : -0.15) * tam * PANGO_SCALE)));
        }
    }

    double base_;
    AttrListPtr attrs_;
    std::string out_;
    // The root entry, then the open elements from the outermost to the innermost.
    std::vector<Abierto> pila_;
    std::vector<Lista> listas_;
    // Must match the names in pila_: each push adds one and each pop takes one away, or end tags
    // would be missed.
    std::unordered_map<std::string, std::size_t> abiertos_;  // open elements by name
    double tamanoMaximo_ = 0;
    bool omitir_ = false;
};

}  // namespace

std::string THtmlPango::DecodificarEntidades(std::string_view t) {
    static constexpr std::array<std::pair<const char*, unsigned>, 12> kNombres{{{"nbsp", 0xA0},
                                                                                {"amp", '&'},
                                                                                {"lt", '<'},
                                                                                {"gt", '>'},
                                                                                {"quot", '"'},
                                                                                {"apos", '\''},
                                                                                {"euro", 0x20AC},
                                                                                {"copy", 0xA9},
                                                                                {"reg", 0xAE},
                                                                                {"middot", 0xB7},
                                                                                {"emsp", 0x2003},
                                                                                {"bull", 0x2022}}};
    std::string out;
    // No entity is shorter than the UTF-8 it stands for, so the output fits in this reservation.
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&') {
            out += t[i];
            continue;
        }
        // An entity is short: the search for its end stays near.
        const std::size_t cerca = t.substr(i, 11).find(';');
        const std::size_t fin = cerca == std::string_view::npos ? cerca : i + cerca;
        if (fin == std::string_view::npos) {
            out += '&';
            continue;
        }
        const std::string_view nombre = t.substr(i + 1, fin - i - 1);
        unsigned long c = 0;
        if (!nombre.empty() && nombre[0] == '#') {
            const bool hex = nombre.size() > 1 && (nombre[1] == 'x' || nombre[1] == 'X');
            const std::string digitos(nombre.substr(hex ? 2 : 1));
            char* fin2 = nullptr;
            c = std::strtoul(digitos.c_str(), &fin2, hex ? 16 : 10);
            // The digits must fill the whole name: "&#65;" gives A, while "&#65x;" is left as
            // written.
            if (digitos.empty() || *fin2 != '\0') c = 0;
        } else {
            for (const auto& [n, cp] : kNombres) {
                if (nombre == n) c = cp;
            }
        }
        // Zero marks an entity that was not recognised. Only its '&' is written and the scan goes
        // on with the next character, so "&foo;" comes out unchanged.
        if (c == 0) {
            out += '&';
            continue;
        }
        // A no-break space draws as a blank.
        Utf8(out, c == 0xA0 ? ' ' : c);
        // Lands on the ';', which the loop's own increment then passes.
        i = fin;
    }
    return out;
}

THtmlPango::TResultado THtmlPango::Convertir(std::string_view html, double tamanoBase) {
    Convertidor c(tamanoBase);
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            c.Texto(html.substr(i));
            break;
        }
        c.Texto(html.substr(i, lt - i));
        // Tested before the search for '>', because a comment may contain tags. One that is never
        // closed swallows the rest of the input.
        if (html.compare(lt, 4, "<!--") == 0) {
            const std::size_t fin = html.find("-->", lt + 4);
            i = fin == std::string_view::npos ? html.size() : fin + 3;
            continue;
        }
        const std::size_t gt = html.find('>', lt);
        // An unclosed tag ends the content, as the engine's plain text does.
        if (gt == std::string_view::npos) break;
        c.Etiqueta(html.substr(lt + 1, gt - lt - 1));
        i = gt + 1;
    }
    return c.Fin();
}

}  // namespace qv::render
