/*
 * Converts rich text between RTF, HTML and plain text, and replaces the "{{ }}" placeholders of a
 * template with evaluated values. Input is read by position from string views, and the inner
 * helpers append to a string the caller owns, so one output buffer grows through a whole
 * conversion. RTF becomes HTML through a formatting state that braces save and restore; HTML
 * becomes RTF in two passes, the first gathering fonts and colours because the RTF tables stand
 * before the text. Plain text of RTF is taken by way of HTML. The only data at file level is
 * constant, so calls share no state.
 */
#include "engine/objects/QvRichText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/Number.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"

namespace qv {

namespace {

// A font name longer than this is not a name: every run in that font would repeat it, so a
// huge one would make the HTML grow with the square of the input.
constexpr std::size_t kMaxNombreFuente = 255;
// Control-word parameters saturate here, which keeps every later sum and product in range.
constexpr std::int64_t kMaxParametro = 2147483647;

constexpr std::string_view kCabeceraRtfTexto =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\viewkind4\\uc1\\pard\\f0\\fs24 ";

// ASCII letters alone, whatever the locale: RTF control words are made of these, and a byte from
// 0x80 up must end a word.
constexpr bool EsLetra(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool EsDigito(char c) noexcept {
    return c >= '0' && c <= '9';
}
// Gives 0 to 15, or -1 for a character that is not a hex digit; a caller has to rule out -1 before
// it combines two digits.
constexpr int ValorHex(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// First position at or after `desde` of `aguja` (given in lower case), ignoring ASCII case.
// The needles are short words, so the scan stays linear in the text.
std::size_t BuscarSinCaso(std::string_view s, std::string_view aguja, std::size_t desde) noexcept {
    // An empty needle finds nothing. The size test also keeps the loop from running on a text
    // shorter than the needle.
    if (aguja.empty() || aguja.size() > s.size()) return std::string_view::npos;
    const char primera = aguja[0];
    // Lower and upper case differ by 32 in ASCII: "c" is 99 and "C" is 67. A needle that starts
    // with "{" or "\" has no second form, so the same character serves for both tests.
    const char primeraMayus =
        primera >= 'a' && primera <= 'z' ? static_cast<char>(primera - 32) : primera;
    for (std::size_t i = desde; i + aguja.size() <= s.size(); ++i) {
        if ((s[i] == primera || s[i] == primeraMayus) && EmpiezaSinCaso(s.substr(i), aguja))
            return i;
    }
    return std::string_view::npos;
}

// Without a leading byte-order mark and trailing NULs.
std::string_view SinMarcaNiNulos(std::string_view s) noexcept {
    // The mark is three bytes in UTF-8 and one is removed at most. The result is a view into the
    // same characters, so it lasts as long as they do.
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.remove_prefix(3);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return s;
}

// NUL counts as a blank here, along with tab, line feed, carriage return and space. Callers that
// also drop a byte-order mark must do that first, since the mark would stop this scan at position
// 0.
std::string_view SinInicio(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size() &&
           (s[i] == '\0' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == ' '))
        ++i;
    return s.substr(i);
}

// Copies the stretches between special characters whole: `desde` marks the first character not yet
// copied, and each substitution appends what lies before it. All five characters are replaced,
// both quotes among them, so the result fits in element text and in a quoted attribute.
void AgregarEscapadoHtml(std::string_view s, std::string& out) {
    std::size_t desde = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* sustituto;
        switch (s[i]) {
            case '&':
                sustituto = "&amp;";
                break;
            case '<':
                sustituto = "&lt;";
                break;
            case '>':
                sustituto = "&gt;";
                break;
            case '"':
                sustituto = "&quot;";
                break;
            case '\'':
                sustituto = "&#039;";
                break;
            default:
                // Goes on with the next character of the loop, so the code after the switch runs
                // just when `sustituto` has been set.
                continue;
        }
        out.append(s, desde, i - desde);
        out += sustituto;
        desde = i + 1;
    }
    // The tail after the last special character; for a text with none of them this is the whole
    // text.
    out.append(s, desde, std::string_view::npos);
}

// The entity that a "&" produced by decoding "&amp;" forms with the text after it: the
// entities decoded after "&amp;" in the ordered replacement (so "&amp;lt;" reads "<").
struct Entidad {
    // Without the "&", because the scan has already stepped over it when it compares.
    std::string_view nombre;  // after "&"
    std::string_view texto;
};
// "nbsp;" is missing on purpose from this list: it is replaced before "&amp;", so "&amp;nbsp;"
// decodes to the characters "&nbsp;" and stays that way.
constexpr Entidad kEntidadesTrasAmp[] = {
    {"lt;", "<"},   {"gt;", ">"},   {"quot;", "\""},
    {"apos;", "'"}, {"#039;", "'"}, {"euro;", "\xE2\x82\xAC"},
};

// One pass with exactly the result of the ordered replacements of entity decoding.
void AgregarDecodificado(std::string_view s, std::string& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(s, i, std::string_view::npos);
            return;
        }
        out.append(s, i, amp - i);
        const std::string_view resto = s.substr(amp + 1);
        i = amp + 1;
        // Comes before the test for "amp;" and gives an ordinary space, not U+00A0.
        if (resto.starts_with("nbsp;")) {
            out += ' ';
            i += 5;
            continue;
        }
        std::string_view tras = resto;
        // After "&amp;" the entity name may follow directly, so the names are compared four
        // characters further on. "&amp;lt;" gives "<", while "&amp;amp;" gives "&amp;", since
        // "amp;" is not in the table and is copied as plain text on the next turn.
        if (resto.starts_with("amp;")) {
            tras = resto.substr(4);
            i += 4;
        }
        bool hecho = false;
        for (const Entidad& e : kEntidadesTrasAmp) {
            if (tras.starts_with(e.nombre)) {
                out += e.texto;
                i += e.nombre.size();
                hecho = true;
                break;
            }
        }
        // No known entity: the "&" stands for itself, and `i` is already past it (and past "amp;"
        // if that was there), so the loop moves forward in every case.
        if (!hecho) out += '&';
    }
}

void AgregarNumero(std::string& out, std::int64_t n) {
    // The longest 64-bit number takes 20 characters with its sign, plus the NUL, so 24 bytes hold
    // any value.
    char buf[24];
    const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    out.append(buf, static_cast<std::size_t>(len));
}

void AgregarEscapeUnicode(std::string& out, std::uint32_t unidad) {
    std::int64_t n = unidad & 0xFFFF;
    if (n > 32767) n -= 65536;
    out += "\\u";
    AgregarNumero(out, n);
    out += '?';
}

// Takes code points below 0x80. Braces and backslashes get a backslash, or they would open groups
// and control words in the output.
void AgregarRtfAscii(std::uint32_t c, std::string& out) {
    switch (c) {
        case '{':
            out += "\\{";
            break;
        case '}':
            out += "\\}";
            break;
        case '\\':
            out += "\\\\";
            break;
        // Dropped so that "\r\n" makes one line break, which the "\n" writes.
        case '\r':
            break;
        case '\n':
            out += "\\line ";
            break;
        default:
            out += static_cast<char>(c);
    }
}

void AgregarRtfTexto(std::string_view s, std::string& out) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            AgregarRtfAscii(c, out);
            ++i;
            continue;
        }
        // Lead bytes decide the length; continuation bytes are taken as they come.
        std::uint32_t cp = c;
        std::size_t largo = 1;
        if (c >= 0xF0 && c <= 0xF7 && i + 3 < n) {
            cp = c & 0x07u;
            largo = 4;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n) {
            cp = c & 0x0Fu;
            largo = 3;
        } else if (c >= 0xC0 && c <= 0xDF && i + 1 < n) {
            cp = c & 0x1Fu;
            largo = 2;
        }
        for (std::size_t k = 1; k < largo; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        i += largo;
        if (cp > 0xFFFF) {
            const std::uint32_t v = cp - 0x10000;
            AgregarEscapeUnicode(out, 0xD800 + (v >> 10));
            AgregarEscapeUnicode(out, 0xDC00 + (v & 0x3FF));
        } else if (cp >= 128) {
            AgregarEscapeUnicode(out, cp);
        } else {
            // An overlong sequence may spell a brace or a backslash: escaped like any other.
            AgregarRtfAscii(cp, out);
        }
    }
}

// Reads the digits at s[i...] as a number saturating at kMaxParametro; i moves past them.
std::int64_t LeerDigitos(std::string_view s, std::size_t& i) noexcept {
    std::int64_t v = 0;
    while (i < s.size() && EsDigito(s[i])) {
        // The limit is applied at each digit and not at the end, so `v * 10 + 9` stays far inside
        // 64 bits however many digits follow.
        v = std::min<std::int64_t>(v * 10 + (s[i] - '0'), kMaxParametro);
        ++i;
    }
    return v;
}

// Positions of the next occurrence of one character, for queries that never go back: each
// answer is searched from where the previous one left off, so all queries cost one scan.
class SiguienteCaracter {
  public:
    SiguienteCaracter(std::string_view s, char c) : s_(s), c_(c) {}
    // Positions asked for must not go down from one call to the next: a kept answer at or after
    // `desde` is returned without looking for an earlier one. Once the character is not found,
    // npos is kept and later calls cost nothing.
    std::size_t Desde(std::size_t desde) {
        if (!buscado_ || (encontrado_ != std::string_view::npos && encontrado_ < desde)) {
            encontrado_ = s_.find(c_, desde);
            buscado_ = true;
        }
        return encontrado_;
    }

  private:
    std::string_view s_;
    char c_;
    // Tells "not searched yet" from "searched and not there", since `encontrado_` is npos in both
    // cases.
    bool buscado_ = false;
    std::size_t encontrado_ = std::string_view::npos;
};

// A list with its positions by key, so that lookups do not scan it.
struct ListaIndexada {
    std::vector<std::string> aElementos;
    std::unordered_map<std::string, std::size_t> hPosiciones;  // key -> first position

    // Keeps the element in its original spelling and indexes it by `clave`, giving false when the
    // key is already present. The position is taken before the push, so it is the index the new
    // element gets.
    bool Agregar(const std::string& elemento, std::string clave) {
        if (!hPosiciones.emplace(std::move(clave), aElementos.size()).second) return false;
        aElementos.push_back(elemento);
        return true;
    }
    // 0-based position, or -1.
    std::ptrdiff_t Posicion(const std::string& clave) const {
        const auto it = hPosiciones.find(clave);
        return it == hPosiciones.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
};

// Each element at its position, found by `clave` of its text (the first of equal keys).
template <class Clave>
ListaIndexada Indexar(const std::vector<std::string>& aElementos, Clave clave) {
    ListaIndexada l;
    for (const std::string& e : aElementos) {
        l.hPosiciones.emplace(clave(e), l.aElementos.size());
        l.aElementos.push_back(e);
    }
    return l;
}

// Values of a CSS property, at most `limite` of them.
std::vector<std::string> ValoresCss(std::string_view texto, std::string_view propiedad,
                                    std::size_t limite) {
    std::vector<std::string> out;
    // The colon is part of the needle, so "color" does not match a longer property that starts
    // with it.
    const std::string clave = MinusculasAscii(propiedad) + ":";
    std::size_t i = 0;
    while (out.size() < limite) {
        const std::size_t p = BuscarSinCaso(texto, clave, i);
        if (p == std::string_view::npos) break;
        // The property must start the text or follow a separator. Without this test a search for
        // "color:" would also hit the end of "background-color:", where the character before is
        // "-".
        const char antes = p == 0 ? ';' : texto[p - 1];
        if (antes != ';' && antes != ' ' && antes != '\t' && antes != '"' && antes != '\'') {
            i = p + 1;
            continue;
        }
        const std::size_t inicio = p + clave.size();
        // A quote or an angle bracket ends the value as ";" does, so a value without a closing ";"
        // does not run on past its attribute or its tag.
        std::size_t fin = texto.find_first_of(";\"'<>", inicio);
        if (fin == std::string_view::npos) fin = texto.size();
        const std::string_view valor = TrimView(texto.substr(inicio, fin - inicio));
        // Empty values are left out and do not count towards `limite`, so a search for one value
        // goes on to the next declaration that has some text.
        if (!valor.empty()) out.emplace_back(valor);
        i = fin;
    }
    return out;
}

// Gives the control words for a tag and its style, each ending in the blank that keeps the
// following text apart from it. It turns formatting on and writes nothing to turn it off: the
// caller puts the words inside a group, whose closing brace does that. A font or colour missing
// from the lists is left out, as it would have no number to refer to.
std::string ControlesEtiqueta(std::string_view cTag, std::string_view cEstilo,
                              const ListaIndexada& fuentes, const ListaIndexada& colores) {
    std::string out;
    if (cTag == "strong" || cTag == "b") out += "\\b ";
    if (cTag == "em" || cTag == "i") out += "\\i ";
    if (cTag == "u") out += "\\ul ";
    if (cTag == "s" || cTag == "strike") out += "\\strike ";
    if (cTag == "sup") out += "\\super ";
    if (cTag == "sub") out += "\\sub ";
    if (cEstilo.empty()) return out;

    const std::string peso = MinusculasAscii(QvRichTextCssValue(cEstilo, "font-weight"));
    if (peso == "bold" || peso == "bolder" || peso == "600" || peso == "700" || peso == "800" ||
        peso == "900") {
        out += "\\b ";
    }
    if (MinusculasAscii(QvRichTextCssValue(cEstilo, "font-style")) == "italic") out += "\\i ";
    const std::string decoracion = MinusculasAscii(QvRichTextCssValue(cEstilo, "text-decoration"));
    if (decoracion.find("underline") != std::string::npos) out += "\\ul ";
    if (decoracion.find("line-through") != std::string::npos) out += "\\strike ";

    const std::string familia = QvRichTextCleanCssValue(QvRichTextCssValue(cEstilo, "font-family"));
    if (!familia.empty()) {
        // The lists are keyed in lower case, so "ARIAL" and "arial" share one number. The position
        // is used as it stands, because font numbers start at 0.
        const std::ptrdiff_t pos = fuentes.Posicion(LowerCase(familia));
        if (pos >= 0) {
            out += "\\f";
            AgregarNumero(out, pos);
            out += ' ';
        }
    }

    const std::string tamano = MinusculasAscii(QvRichTextCssValue(cEstilo, "font-size"));
    if (!tamano.empty()) {
        // The number is read as points unless a unit below converts it: 96 pixels make 72 points,
        // and "em" and "%" are relative to 12 points. So "16px" gives 12, "1.5em" gives 18 and
        // "150%" gives 18.
        double puntos = ReadLeadingNumber(tamano).value.AsDouble();
        if (tamano.find("px") != std::string::npos) {
            puntos = puntos * 72.0 / 96.0;
        } else if (tamano.find("em") != std::string::npos) {  // "rem" holds "em" too
            puntos *= 12.0;
        } else if (tamano.find('%') != std::string::npos) {
            puntos = puntos * 12.0 / 100.0;
        }
        // RTF sizes count half points, so 12 points become "\fs24". The value is checked for being
        // finite and positive and is capped before the conversion to an integer, which would be
        // undefined for a double out of range.
        if (std::isfinite(puntos) && puntos > 0) {
            const double medios =
                std::min(std::round(puntos * 2.0), static_cast<double>(kMaxParametro));
            out += "\\fs";
            AgregarNumero(out, static_cast<std::int64_t>(medios));
            out += ' ';
        }
    }

    const auto color = [&](std::string_view propiedad, std::string_view control) {
        const std::string c = QvRichTextNormalizeColor(QvRichTextCssValue(cEstilo, propiedad));
        if (c.empty()) return;
        const std::ptrdiff_t pos = colores.Posicion(c);
        if (pos < 0) return;
        out += control;
        // One more than the position, because number 0 is the empty entry that opens the colour
        // table written by QvRichTextHtmlToRtf.
        AgregarNumero(out, pos + 1);
        out += ' ';
    };
    color("color", "\\cf");
    color("background-color", "\\highlight");

    const std::string alineacion = MinusculasAscii(QvRichTextCssValue(cEstilo, "text-align"));
    if (alineacion == "center") out += "\\qc ";
    if (alineacion == "right") out += "\\qr ";
    if (alineacion == "justify") out += "\\qj ";
    if (alineacion == "left") out += "\\ql ";
    return out;
}

// RTF placeholders are written with escaped braces, "\{\{ expression \}\}" (what an RTF
// editor saves for typed braces); "{{" in RTF always opens two groups and is left alone.
// The expression holds no backslash or brace, so no markup is taken for a formula.
std::string InterpolarRtf(std::string_view t, const QvRichTextEvaluador& bEvaluador) {
    std::string out;
    out.reserve(t.size());
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        // Copies everything up to the next backslash in one go; a placeholder can start at a
        // backslash and nowhere else.
        if (t[i] != '\\') {
            std::size_t fin = t.find('\\', i);
            if (fin == std::string_view::npos) fin = n;
            out.append(t, i, fin - i);
            i = fin;
            continue;
        }
        if (t.compare(i, 4, "\\{\\{") == 0) {
            std::size_t j = i + 4;
            while (j < n && t[j] != '\\' && t[j] != '{' && t[j] != '}') ++j;
            // `j` is at most n, where the comparison is against an empty rest and simply fails.
            // When the closing mark is absent, control falls to the two-byte copy below and the
            // text stays as it was written.
            if (t.compare(j, 4, "\\}\\}") == 0) {
                const std::string valor =
                    QvRichTextNormalizeInput(bEvaluador(TrimView(t.substr(i + 4, j - i - 4))));
                // The value goes in as text: its braces and backslashes are escaped, and since `i`
                // jumps past the placeholder, a value that holds "{{" is not evaluated in turn.
                AgregarRtfTexto(valor, out);
                i = j + 4;
                continue;
            }
        }
        // A control symbol or the start of a control word: its two bytes go together, so an
        // escaped backslash is never read as the start of an escape.
        out.append(t, i, std::min<std::size_t>(2, n - i));
        i += 2;
    }
    return out;
}

// Whether position q of s is the ">" of a "<br>", "<br/>" or "<br />" ending there.
bool CierraBr(std::string_view s, std::size_t q) noexcept {
    const auto termina = [&](std::string_view br) {
        // The size is tested first because `q + 1 - br.size()` would wrap around for a ">" close
        // to the start.
        return q + 1 >= br.size() && s.compare(q + 1 - br.size(), br.size(), br) == 0;
    };
    return termina("<br>") || termina("<br/>") || termina("<br />");
}

// Plain text of HTML: line breaks for "<br>" forms, tags removed, an unclosed tag cuts the
// text, entities decoded. One pass with the result of doing those steps one after another.
std::string TextoDeHtml(std::string_view s) {
    std::string sinEtiquetas;
    sinEtiquetas.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            sinEtiquetas.append(s, i, std::string_view::npos);
            break;
        }
        sinEtiquetas.append(s, i, lt - i);
        const std::string_view resto = s.substr(lt);
        std::size_t largoBr = 0;
        if (resto.starts_with("<br>"))
            largoBr = 4;
        else if (resto.starts_with("<br/>"))
            largoBr = 5;
        else if (resto.starts_with("<br />"))
            largoBr = 6;
        if (largoBr) {
            // The marker is written as "\r\n" straight away, and the scan goes on after the whole
            // tag.
            sinEtiquetas += "\r\n";
            i = lt + largoBr;
            continue;
        }
        // The ">" of a line break is already gone when tags are removed: it closes nothing.
        std::size_t gt = lt + 1;
        // In "a<b <br> c>d" the ">" of "<br>" is passed over and the one after "c" closes the tag,
        // which leaves "ad".
        while (true) {
            gt = s.find('>', gt);
            if (gt == std::string_view::npos || !CierraBr(s, gt)) break;
            ++gt;
        }
        if (gt == std::string_view::npos) break;
        i = gt + 1;
    }
    std::string out;
    out.reserve(sinEtiquetas.size());
    // Entities are decoded after the tags are gone, so "&lt;b&gt;" ends as the visible text "<b>"
    // and is not removed as a tag.
    AgregarDecodificado(sinEtiquetas, out);
    return out;
}

// These are the tags that become RTF groups. The opening and the closing tag go through this same
// test, which keeps the count of open groups in step with the braces written.
bool EsEtiquetaDeGrupo(std::string_view nombre) noexcept {
    static constexpr std::string_view kNombres[] = {
        "p", "div", "span", "strong", "b", "em", "i", "u", "s", "strike", "sup", "sub", "li"};
    return std::find(std::begin(kNombres), std::end(kNombres), nombre) != std::end(kNombres);
}

// Reads a decimal number that fills the whole text (sign, digits, one point).
bool LeerNumeroCompleto(std::string_view s, double& out) {
    const NumberReading r = ReadLeadingNumber(s);
    // The number must use up the whole text, so "50%" or "12px" is refused rather than read as 50
    // or 12.
    if (!r.found || r.consumed != s.size()) return false;
    out = r.value.AsDouble();
    return std::isfinite(out);
}

// Writes the low eight bits of `v` as two digits: 175 gives "AF" or "af". Callers pass 0 to 255.
void AgregarHex2(std::string& out, int v, bool mayusculas) {
    const char* digitos = mayusculas ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digitos[(v >> 4) & 0xF];
    out += digitos[v & 0xF];
}

// Turns "rgb(255, 128, 0)" into "#ff8000", and gives "" if the parenthesis is not closed or one of
// the three components is not a number. A fourth component, as in "rgba(", is not read, since the
// third one ends at its comma.
std::string LeerRgb(std::string_view s) {
    const std::size_t abre = s.find('(');
    const std::size_t cierra = s.find(')', abre);
    if (cierra == std::string_view::npos) return "";
    const std::string_view dentro = s.substr(abre + 1, cierra - abre - 1);
    std::string out = "#";
    std::size_t desde = 0;
    for (int k = 0; k < 3; ++k) {
        if (desde > dentro.size()) return "";
        std::size_t coma = dentro.find(',', desde);
        if (coma == std::string_view::npos) {
            // The first two components must be followed by a comma; the third may end at the
            // parenthesis instead.
            if (k < 2) return "";
            coma = dentro.size();
        }
        double v;
        if (!LeerNumeroCompleto(TrimView(dentro.substr(desde, coma - desde)), v)) return "";
        // Limits first and converts later: 300 becomes 255 and -5 becomes 0, so two hex digits are
        // enough. Decimals are cut off, so 12.7 counts as 12.
        v = std::clamp(v, 0.0, 255.0);
        AgregarHex2(out, static_cast<int>(v), false);
        desde = coma + 1;
    }
    return out;
}

}  // namespace

std::string QvRichTextNormalizeInput(const Value& uValor) {
    if (uValor.IsString()) return std::string(SinMarcaNiNulos(uValor.AsStringView()));
    // The copy is made inside the same expression, so a view over the result of GenericText does
    // not outlive it.
    return std::string(SinMarcaNiNulos(GenericText(uValor)));
}

std::string QvRichTextTrimStart(std::string_view cTexto) {
    return std::string(SinInicio(cTexto));
}

// Tests for RTF first, then looks for a "<" followed directly by the start of a known tag name;
// what matches neither is "text". The letter has to touch the "<", so "1 < 2" is text, and a "<"
// that leads nowhere just sends the search on to the next one.
std::string QvRichTextDetectFormat(std::string_view cTexto) {
    const std::string_view s = SinInicio(SinMarcaNiNulos(cTexto));
    if (EmpiezaSinCaso(s, "{\\rtf")) return "rtf";
    for (std::size_t lt = s.find('<'); lt != std::string_view::npos; lt = s.find('<', lt + 1)) {
        const std::string_view r = s.substr(lt + 1);
        if (r.empty()) break;
        switch (MinusculaAscii(r[0])) {
            case 'p':
            case 'b':  // "<b" and "<br"
            case 's':  // "<s", "<span", "<strong", "<sup", "<sub"
            case 'u':  // "<u", "<ul"
                // For these four letters the first one decides, so "x<b" already counts as HTML;
                // the cases below want the whole short name.
                return "html";
            case 'd':
                if (EmpiezaSinCaso(r, "div")) return "html";
                break;
            case 'e':
                if (EmpiezaSinCaso(r, "em")) return "html";
                break;
            case 'o':
                if (EmpiezaSinCaso(r, "ol")) return "html";
                break;
            case 'l':
                if (EmpiezaSinCaso(r, "li")) return "html";
                break;
            default:
                break;
        }
    }
    return "text";
}

std::string QvRichTextInterpolate(const Value& uTexto, std::string_view cFormato,
                                  const QvRichTextEvaluador& bEvaluador) {
    // Gives an empty text for a value that is not a string, and below it the template unchanged
    // when there is no evaluator.
    if (!uTexto.IsString()) return "";
    const std::string_view t = uTexto.AsStringView();
    if (!bEvaluador) return std::string(t);
    const std::string formato = MinusculasAscii(cFormato);
    if (formato == "rtf") return InterpolarRtf(t, bEvaluador);
    const bool html = formato == "html";
    std::string out;
    out.reserve(t.size());
    std::size_t i = 0;
    // One pass over the template's text: what a placeholder inserts is never read again.
    while (true) {
        const std::size_t abre = t.find("{{", i);
        if (abre == std::string_view::npos) break;
        // Searched from after the opening pair, so the shortest placeholder is "{{}}", which
        // passes an empty expression to the evaluator. An opening pair without a closing one ends
        // the loop, and the last append copies the rest as it is.
        const std::size_t cierra = t.find("}}", abre + 2);
        if (cierra == std::string_view::npos) break;
        out.append(t, i, abre - i);
        const std::string valor =
            QvRichTextNormalizeInput(bEvaluador(TrimView(t.substr(abre + 2, cierra - abre - 2))));
        // How a value goes in depends on the target. Plain text takes it as it is. HTML takes an
        // RTF value converted to markup and any other value escaped, so a value of "<b>" shows
        // those three characters instead of starting bold text.
        if (!html) {
            out += valor;
        } else if (QvRichTextDetectFormat(valor) == "rtf") {
            out += QvRichTextRtfToHtml(valor);
        } else {
            AgregarEscapadoHtml(valor, out);
        }
        i = cierra + 2;
    }
    out.append(t, i, std::string_view::npos);
    return out;
}

void QvRichTextRtfFlushRun(std::string& cPendiente, const TQvRtfEstado& hEstado,
                           const std::vector<std::string>& aFuentes,
                           const std::vector<std::string>& aColores, std::string& cHtml) {
    // With no text pending nothing is written, so changes of state in a row do not leave empty
    // tags behind.
    if (cPendiente.empty()) return;
    std::string estilo;
    // The font number comes from the document and may be negative, past the table or one the table
    // left unnamed; in those cases the run gets no font.
    if (hEstado.nFont >= 0 && static_cast<std::size_t>(hEstado.nFont) < aFuentes.size() &&
        !aFuentes[static_cast<std::size_t>(hEstado.nFont)].empty()) {
        estilo += "font-family:";
        estilo += aFuentes[static_cast<std::size_t>(hEstado.nFont)];
        estilo += ';';
    }
    if (hEstado.nSize > 0) {
        char buf[32];
        // The size is in half points: 25 gives "12.50pt" and 24 gives "12.00pt". The longest
        // result has 26 characters, so it fits the buffer.
        const int len = std::snprintf(buf, sizeof buf, "font-size:%d.%02dpt;", hEstado.nSize / 2,
                                      (hEstado.nSize % 2) * 50);
        estilo.append(buf, static_cast<std::size_t>(len));
    }
    const auto color = [&](int numero, std::string_view propiedad) {
        // Colour numbers count from 1, and number 0 means no colour of its own, hence the "- 1" on
        // the index.
        if (numero < 1 || static_cast<std::size_t>(numero) > aColores.size()) return;
        const std::string& c = aColores[static_cast<std::size_t>(numero) - 1];
        if (c.empty()) return;
        estilo += propiedad;
        estilo += c;
        estilo += ';';
    };
    color(hEstado.nColor, "color:");
    color(hEstado.nBackground, "background-color:");

    if (!estilo.empty()) {
        // Font names come from the document: escaped, a quote cannot end the attribute.
        cHtml += "<span style=\"";
        AgregarEscapadoHtml(estilo, cHtml);
        cHtml += "\">";
    }
    // Opened in one order and closed in the reverse one, so each run is balanced by itself and
    // formatting that overlaps in RTF still gives well nested HTML.
    if (hEstado.lBold) cHtml += "<strong>";
    if (hEstado.lItalic) cHtml += "<em>";
    if (hEstado.lUnderline) cHtml += "<u>";
    if (hEstado.lStrike) cHtml += "<s>";
    if (hEstado.lSub) cHtml += "<sub>";
    if (hEstado.lSup) cHtml += "<sup>";
    AgregarEscapadoHtml(cPendiente, cHtml);
    if (hEstado.lSup) cHtml += "</sup>";
    if (hEstado.lSub) cHtml += "</sub>";
    if (hEstado.lStrike) cHtml += "</s>";
    if (hEstado.lUnderline) cHtml += "</u>";
    if (hEstado.lItalic) cHtml += "</em>";
    if (hEstado.lBold) cHtml += "</strong>";
    if (!estilo.empty()) cHtml += "</span>";
    // Leaves the buffer empty for the next run; without this the same text would be written again
    // at the next flush.
    cPendiente.clear();
}

std::string QvRichTextRtfFlushRun(std::string& cPendiente, const TQvRtfEstado& hEstado,
                                  const std::vector<std::string>& aFuentes,
                                  const std::vector<std::string>& aColores) {
    std::string html;
    QvRichTextRtfFlushRun(cPendiente, hEstado, aFuentes, aColores, html);
    return html;
}

std::vector<std::string> QvRichTextRtfFonts(std::string_view cRtf) {
    std::vector<std::string> out;
    const std::size_t p = cRtf.find("{\\fonttbl");
    if (p == std::string_view::npos) return out;
    // The table ends at the brace that closes its group (escaped braces do not count).
    std::size_t fin = cRtf.size();
    // Starts at 1 for the brace at `p`, which the loop skips. A backslash skips the character
    // after it, so "\}" does not lower the level. If the group is not closed, the table runs to
    // the end of the text.
    std::int64_t nivel = 1;
    for (std::size_t i = p + 1; i < cRtf.size(); ++i) {
        const char c = cRtf[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++nivel;
        } else if (c == '}' && --nivel == 0) {
            fin = i;
            break;
        }
    }
    const std::string_view tabla = cRtf.substr(p, fin - p);
    SiguienteCaracter blanco(tabla, ' '), puntoComa(tabla, ';');
    std::size_t k = 0;
    while (k + 2 < tabla.size()) {
        const std::size_t f = tabla.find("\\f", k);
        if (f == std::string_view::npos || f + 2 >= tabla.size()) break;
        // Passes over words that merely start with "\f", such as "\fonttbl" itself, "\fnil" or
        // "\fcharset0".
        if (!EsDigito(tabla[f + 2])) {
            k = f + 1;
            continue;
        }
        std::size_t e = f + 2;
        const std::int64_t numero = LeerDigitos(tabla, e);
        k = e;
        // The name lies between the first blank after the font number and the next ";":
        // "\f0\fnil\fcharset0 Arial;" gives "Arial". Both searches move forward with `e`, as
        // SiguienteCaracter requires.
        const std::size_t b = blanco.Desde(e);
        if (b == std::string_view::npos) break;
        const std::size_t pc = puntoComa.Desde(b + 1);
        if (pc == std::string_view::npos) break;
        const std::string_view nombre = TrimView(tabla.substr(b + 1, pc - b - 1));
        // Checked before the resize below, so that a huge font number in the document cannot ask
        // for a table of that length.
        if (nombre.empty() || nombre.size() > kMaxNombreFuente || numero > kQvRtfMaxFuente)
            continue;
        const auto pos = static_cast<std::size_t>(numero);
        // The index is the font number and not the order of appearance. Numbers the table skips
        // are left as empty names, and a number defined twice keeps its last name.
        if (out.size() <= pos) out.resize(pos + 1);
        out[pos] = std::string(nombre);
    }
    return out;
}

std::vector<std::string> QvRichTextRtfColors(std::string_view cRtf) {
    std::vector<std::string> out;
    const std::size_t p = BuscarSinCaso(cRtf, "{\\colortbl", 0);
    if (p == std::string_view::npos) return out;
    // The needle has ten characters, so 11 also passes the ";" of the empty first entry. That
    // leaves "\cf1" at index 0, which is why QvRichTextRtfFlushRun subtracts 1.
    const std::size_t inicio = p + 11;  // the word and the character after it
    if (inicio > cRtf.size()) return out;
    const std::size_t cierra = cRtf.find('}', inicio);
    if (cierra == std::string_view::npos) return out;
    const std::string_view tabla = cRtf.substr(inicio, cierra - inicio);
    // A component that is missing reads 0; one above 255 reads 255, so every colour has
    // two digits per component.
    const auto componente = [](std::string_view entrada, std::string_view palabra) {
        const std::size_t q = BuscarSinCaso(entrada, palabra, 0);
        if (q == std::string_view::npos) return 0;
        std::size_t i = q + palabra.size();
        return static_cast<int>(std::min<std::int64_t>(LeerDigitos(entrada, i), 255));
    };
    std::size_t desde = 0;
    while (desde <= tabla.size()) {
        std::size_t pc = tabla.find(';', desde);
        if (pc == std::string_view::npos) pc = tabla.size();
        const std::string_view entrada = tabla.substr(desde, pc - desde);
        // What follows the last ";" is blank and adds no colour.
        if (!IsBlankText(entrada)) {
            std::string c = "#";
            AgregarHex2(c, componente(entrada, "\\red"), true);
            AgregarHex2(c, componente(entrada, "\\green"), true);
            AgregarHex2(c, componente(entrada, "\\blue"), true);
            out.push_back(std::move(c));
        }
        desde = pc + 1;
    }
    return out;
}

// Reads the RTF once, gathering text in `pendiente` and writing it as a run each time the
// formatting may change. `estado` is the current formatting, saved at "{" and restored at "}",
// which is also what ends a skipped destination. Text has to be flushed before `estado` changes,
// or it would come out with the formatting of what follows it.
std::string QvRichTextRtfToHtml(std::string_view cRtf) {
    const std::vector<std::string> fuentes = QvRichTextRtfFonts(cRtf);
    const std::vector<std::string> colores = QvRichTextRtfColors(cRtf);
    TQvRtfEstado estado;
    std::vector<TQvRtfEstado> pila;
    std::size_t gruposPlanos = 0;  // groups opened past the bound, read with the state they found
    std::string html, pendiente;
    html.reserve(cRtf.size() + 16);
    std::int64_t saltar = 0;
    // A high surrogate waiting for its low half; alone it becomes U+FFFD, so the HTML is
    // valid UTF-8.
    char32_t alto = 0;
    // Runs before anything else is added to the text, so the replacement character takes the place
    // where the unpaired half stood.
    const auto soltarAlto = [&] {
        if (alto) AppendUtf8(pendiente, 0xFFFD);
        alto = 0;
    };
    const auto agregarByte = [&](unsigned char b) {
        soltarAlto();
        if (b < 0x80)
            pendiente += static_cast<char>(b);
        else
            AppendUtf8(pendiente, Win1252ToCodePoint(b));
    };
    // Escaped characters are dropped in skipped destinations and count as fallback
    // characters after "\u", as RTF readers count them.
    const auto descartado = [&] {
        // Tested before the counter, so text inside a skipped destination does not use up fallback
        // characters that belong outside it.
        if (estado.lSkip) return true;
        if (saltar > 0) {
            --saltar;
            return true;
        }
        return false;
    };
    const auto volcar = [&] { QvRichTextRtfFlushRun(pendiente, estado, fuentes, colores, html); };

    const std::size_t n = cRtf.size();
    // Nested formatting can make the output much larger than the input, so the loop stops once the
    // HTML passes a bound proportional to the input. The result is then cut short but still well
    // formed, since each run closes its own tags.
    const std::size_t presupuesto = kQvRtfHtmlPorByte * n + kQvRtfHtmlHolgura;
    std::size_t i = 0;
    while (i < n && html.size() <= presupuesto) {
        const char c = cRtf[i];
        if (c == '{') {
            volcar();
            if (pila.size() < kQvRtfMaxGrupos)
                pila.push_back(estado);
            else
                ++gruposPlanos;
            ++i;
            continue;
        }
        if (c == '}') {
            volcar();
            // Groups past the bound were opened last, so they close first; otherwise their braces
            // would pop states that belong to outer groups. They have no state of their own, so a
            // change made inside one lasts until the enclosing saved group closes.
            if (gruposPlanos > 0) {
                --gruposPlanos;
            } else if (!pila.empty()) {
                // A "}" with no open group changes nothing, so surplus braces do no harm to the
                // rest.
                estado = pila.back();
                pila.pop_back();
            }
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (estado.lSkip) continue;
            if (saltar > 0) {
                --saltar;
                continue;
            }
            // Line ends in RTF source are layout of the file and not text; breaks come from "\par"
            // and "\line".
            if (c != '\0' && c != '\n' && c != '\r') agregarByte(static_cast<unsigned char>(c));
            continue;
        }
        if (i + 1 >= n) break;
        const char d = cRtf[i + 1];
        if (d == '\\' || d == '{' || d == '}') {
            if (!descartado()) agregarByte(static_cast<unsigned char>(d));
            i += 2;
            continue;
        }
        if (d == '\'') {
            if (i + 3 < n && ValorHex(cRtf[i + 2]) >= 0 && ValorHex(cRtf[i + 3]) >= 0) {
                const auto b =
                    static_cast<unsigned char>(ValorHex(cRtf[i + 2]) * 16 + ValorHex(cRtf[i + 3]));
                if (!descartado()) agregarByte(b);
                i += 4;
            } else {
                i += 2;  // a truncated escape is an unknown control symbol
            }
            continue;
        }
        if (d == '*') {
            volcar();
            // Marks the rest of the group as a destination to ignore. The closing brace brings
            // back the state saved at "{", where the flag was still as before.
            estado.lSkip = true;
            i += 2;
            continue;
        }
        if (!EsLetra(d)) {
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && EsLetra(cRtf[j])) ++j;
        const std::string_view palabraLeida = cRtf.substr(i + 1, j - i - 1);
        // A word without a number counts as 1, so "\b" turns bold on and "\b0" turns it off.
        std::int64_t parametro = 1;
        if (j < n &&
            (EsDigito(cRtf[j]) || (cRtf[j] == '-' && j + 1 < n && EsDigito(cRtf[j + 1])))) {
            const bool negativo = cRtf[j] == '-';
            if (negativo) ++j;
            parametro = LeerDigitos(cRtf, j);
            if (negativo) parametro = -parametro;
        }
        // One blank after a control word belongs to the word; a second one is text.
        if (j < n && cRtf[j] == ' ') ++j;
        i = j;
        // No word the reader knows is longer than ten letters.
        char buf[12];
        // Stays empty for a word that does not fit the buffer, and so matches none of the names
        // below.
        std::string_view palabra;
        if (palabraLeida.size() < sizeof buf) {
            for (std::size_t k = 0; k < palabraLeida.size(); ++k)
                buf[k] = MinusculaAscii(palabraLeida[k]);
            palabra = std::string_view(buf, palabraLeida.size());
        }
        if (palabra == "fonttbl" || palabra == "colortbl" || palabra == "stylesheet" ||
            palabra == "info" || palabra == "pict" || palabra == "object") {
            volcar();
            estado.lSkip = true;
            continue;
        }
        // Words in a skipped destination change nothing, but their parameters have been read past
        // by now, so they do not turn up as text.
        if (estado.lSkip) continue;
        volcar();
        // Fits in an int, because LeerDigitos stops at 2147483647 and the sign gives no more than
        // the same amount below zero.
        const int p = static_cast<int>(parametro);
        const int pPositivo = std::max(p, 0);
        if (palabra == "b")
            estado.lBold = p != 0;
        else if (palabra == "i")
            estado.lItalic = p != 0;
        else if (palabra == "ul")
            estado.lUnderline = p != 0;
        else if (palabra == "strike")
            estado.lStrike = p != 0;
        else if (palabra == "ulnone")
            estado.lUnderline = false;
        else if (palabra == "f")
            estado.nFont = p;
        else if (palabra == "fs")
            estado.nSize = pPositivo;
        else if (palabra == "cf")
            estado.nColor = pPositivo;
        else if (palabra == "highlight")
            estado.nBackground = pPositivo;
        else if (palabra == "super")
            estado.lSup = true, estado.lSub = false;
        else if (palabra == "sub")
            estado.lSub = true, estado.lSup = false;
        else if (palabra == "nosupersub")
            estado.lSup = false, estado.lSub = false;
        else if (palabra == "par" || palabra == "line")
            html += "<br>";
        else if (palabra == "tab")
            html += "&emsp;";
        else if (palabra == "bullet")
            html += "&#8226; ";
        else if (palabra == "uc")
            estado.nUc = pPositivo;
        else if (palabra == "u") {
            // Undoes the signed form: -10179 becomes 55357, which is 0xD83D. A number that is
            // still negative after this becomes U+FFFD further down.
            const std::int64_t cp = parametro < 0 ? parametro + 65536 : parametro;
            if (cp >= 0xDC00 && cp <= 0xDFFF && alto) {
                // Joins the two halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, that is
                // U+1F600. The first half has survived the flush and the "?" between them because
                // it waits in `alto`, outside the pending text.
                AppendUtf8(pendiente,
                           0x10000 + ((alto - 0xD800) << 10) + static_cast<char32_t>(cp - 0xDC00));
                alto = 0;
            } else {
                soltarAlto();
                if (cp >= 0xD800 && cp <= 0xDBFF)
                    alto = static_cast<char32_t>(cp);
                else if (cp < 0 || cp > 0x10FFFF || (cp >= 0xDC00 && cp <= 0xDFFF))
                    AppendUtf8(pendiente, 0xFFFD);
                else
                    AppendUtf8(pendiente, static_cast<char32_t>(cp));
            }
            saltar = estado.nUc;
        }
    }
    // Must come before the last flush, which writes the replacement character along with the
    // remaining text.
    soltarAlto();
    volcar();
    std::string out;
    out.reserve(html.size() + 13);
    out += "<span>";
    out += html;
    out += "</span>";
    return out;
}

// Positions count from 1 and 0 means not found; a start of 0 is taken as 1. Looking for "b" in
// "abcb" from 3 gives 4.
std::size_t QvRichTextAtFrom(std::string_view cBuscar, std::string_view cTexto,
                             std::size_t nInicio) {
    if (cBuscar.empty()) return 0;
    const std::size_t desde = nInicio < 1 ? 0 : nInicio - 1;
    if (desde >= cTexto.size()) return 0;
    const std::size_t p = cTexto.find(cBuscar, desde);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string QvRichTextEscapeHtml(const Value& uValor) {
    std::string out;
    if (uValor.IsString()) {
        AgregarEscapadoHtml(uValor.AsStringView(), out);
    } else {
        AgregarEscapadoHtml(GenericText(uValor), out);
    }
    return out;
}

// An empty format is detected from the text and a given one is trusted as it is. RTF goes through
// HTML so that both formats share one removal of tags, with each "\par" ending as a line break;
// any other format returns the text unchanged.
std::string QvRichTextPlainText(const Value& uTexto, std::string_view cFormato) {
    std::string texto = QvRichTextNormalizeInput(uTexto);
    std::string formato = cFormato.empty() ? QvRichTextDetectFormat(texto) : LowerCase(cFormato);
    if (formato == "rtf") {
        texto = QvRichTextRtfToHtml(texto);
        formato = "html";
    }
    if (formato != "html") return texto;
    return TextoDeHtml(texto);
}

// Gives the source of an expression: a formula as it stands, or fixed content as a quoted literal.
// A record that is not a hash, or that has no usable content, gives the literal of an empty text.
std::string QvRichTextMigrateContent(const Value& hRegistro) {
    const Hash* h = hRegistro.HashPtr();
    if (!h) return "\"\"";
    const auto texto = [&](std::string_view clave) { return ValueToText(h->Get(clave)); };
    // The first key present decides, even if its value is empty; the keys after it are then not
    // looked at.
    const auto primero = [&](std::initializer_list<std::string_view> claves) -> const Value* {
        for (std::string_view c : claves) {
            if (const Value* v = h->Find(c)) return v;
        }
        return nullptr;
    };
    // A record that already has the content under one of these keys is taken at its word, so the
    // older keys below do not count, even if the content is empty.
    if (h->Has("cContent")) return texto("cContent");
    if (h->Has("content")) return texto("content");

    const Value* fuente = h->Find("contentSource");
    // This key has two uses: it names the mode when it reads "fixed" or "formula", and with any
    // other value it is itself the content, used last of all.
    const std::string fuenteMinus = fuente ? LowerCase(ValueToText(*fuente)) : "";
    std::string modo;
    if (const Value* m = primero({"cContentMode", "contentOrigin", "origin"})) {
        modo = LowerCase(ValueToText(*m));
    } else if (fuenteMinus == "fixed" || fuenteMinus == "formula") {
        modo = fuenteMinus;
    }
    const Value* f = primero({"cContentFormula", "contentFormula"});
    const std::string formula = f ? ValueToText(*f) : "";

    // A formula wins over HTML just when the mode says so. With any other mode the HTML goes
    // first, and the formula serves when that is missing or empty.
    if (modo == "formula" && !formula.empty()) return formula;
    if (const Value* html = primero({"cHtml", "htmlContent"})) {
        const std::string t = ValueToText(*html);
        if (!t.empty()) return QvRichTextEncodeLiteral(t);
    }
    if (!formula.empty()) return formula;
    if (fuente && fuenteMinus != "fixed" && fuenteMinus != "formula") return ValueToText(*fuente);
    return "\"\"";
}

// Makes a literal on a single line: quotes are doubled, backslashes are doubled, and line ends
// become "\r" and "\n" escapes. The text a"b gives "a""b".
std::string QvRichTextEncodeLiteral(std::string_view cTexto) {
    std::string out;
    out.reserve(cTexto.size() + 2);
    out += '"';
    for (const char c : cTexto) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\"\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

// Anything other than "center" or "bottom", in any case and with blanks around it, falls back to
// "top", and so does a value that is not a string.
std::string QvRichTextVerticalAlign(const Value& uValor) {
    if (!uValor.IsString()) return "top";
    const std::string v = MinusculasAscii(TrimView(uValor.AsStringView()));
    if (v == "center" || v == "bottom") return v;
    return "top";
}

// The format is compared as given, in lower case; any value other than "rtf" and "html" is handled
// as plain text.
std::string QvRichTextToRtf(std::string_view cTexto, std::string_view cFormato) {
    if (cFormato == "rtf") return std::string(cTexto);
    if (cFormato == "html") return QvRichTextHtmlToRtf(cTexto);
    std::string out;
    out.reserve(kCabeceraRtfTexto.size() + cTexto.size() + 8);
    out += kCabeceraRtfTexto;
    AgregarRtfTexto(cTexto, out);
    out += "\\par}";
    return out;
}

std::string QvRichTextHtmlToRtf(std::string_view cHtml) {
    ListaIndexada fuentes;
    // Takes position 0, which is the font that "\deff0" and the opening "\f0" refer to.
    fuentes.Agregar("Arial", "arial");
    for (const std::string& v : ValoresCss(cHtml, "font-family", SIZE_MAX)) {
        const std::string f = QvRichTextCleanCssValue(v);
        // The first spelling found is the one written to the table, and later ones that differ
        // just in case share its number.
        if (!f.empty()) fuentes.Agregar(f, LowerCase(f));
    }
    ListaIndexada colores;
    // Collects each "#rrggbb" wherever it stands, then the loops below add the short, named and
    // "rgb(" forms. Keys are in the form QvRichTextNormalizeColor gives, the same that
    // ControlesEtiqueta looks up, so a colour used by a tag is found in the table.
    for (std::size_t h = cHtml.find('#'); h != std::string_view::npos; h = cHtml.find('#', h + 1)) {
        const std::string_view c = cHtml.substr(h, 7);
        if (QvRichTextIsHexColor(c)) {
            const std::string m = MinusculasAscii(c);
            colores.Agregar(m, m);
        }
    }
    for (const std::string_view propiedad : {"color", "background-color"}) {
        for (const std::string& v : ValoresCss(cHtml, propiedad, SIZE_MAX)) {
            const std::string c = QvRichTextNormalizeColor(v);
            if (!c.empty()) colores.Agregar(c, c);
        }
    }

    std::string out;
    out.reserve(cHtml.size() + 256);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (std::size_t k = 0; k < fuentes.aElementos.size(); ++k) {
        out += "{\\f";
        AgregarNumero(out, static_cast<std::int64_t>(k));
        out += ' ';
        // Written through the text escaper, so a brace or a backslash in a font name does not
        // break the table.
        AgregarRtfTexto(fuentes.aElementos[k], out);
        out += ";}";
    }
    // The ";" right after the word is the empty entry number 0, and the collected colours count
    // from 1.
    out += "}{\\colortbl;";
    for (const std::string& c : colores.aElementos) {
        const auto componente = [&](std::size_t k) {
            // The list holds just "#rrggbb" values, so the digits at 1, 3 and 5 exist and ValorHex
            // does not give -1.
            return ValorHex(c[k]) * 16 + ValorHex(c[k + 1]);
        };
        out += "\\red";
        AgregarNumero(out, componente(1));
        out += "\\green";
        AgregarNumero(out, componente(3));
        out += "\\blue";
        AgregarNumero(out, componente(5));
        out += ';';
    }
    out += "}\\viewkind4\\uc1\\pard\\f0\\fs24 ";

    struct Lista {
        bool lNumerada;
        std::int64_t nContador;
    };
    std::vector<Lista> listas;
    std::size_t listasDeMas = 0;  // lists opened past the bound
    std::size_t gruposAbiertos = 0;
    std::string texto;
    const std::size_t n = cHtml.size();
    std::size_t i = 0;
    while (i <= n) {
        std::size_t lt = cHtml.find('<', i);
        if (lt == std::string_view::npos) lt = n;
        if (lt > i) {
            // One buffer is reused for each stretch of text. Entities are decoded before the RTF
            // escaping, so a decoded character goes out in RTF form.
            texto.clear();
            AgregarDecodificado(cHtml.substr(i, lt - i), texto);
            AgregarRtfTexto(texto, out);
        }
        if (lt >= n) break;
        const std::size_t gt = cHtml.find('>', lt + 1);
        if (gt == std::string_view::npos) break;  // an unclosed tag ends the conversion
        i = gt + 1;

        // The lower case reaches the style too, which suits the lookups in the font and colour
        // lists, as their keys are also in lower case.
        const std::string etiqueta = LowerCase(TrimView(cHtml.substr(lt + 1, gt - lt - 1)));
        const bool cierre = !etiqueta.empty() && etiqueta[0] == '/';
        const std::string nombre = QvRichTextTagName(etiqueta);
        if (nombre == "br") {
            out += "\\line ";
        } else if (nombre == "ul" || nombre == "ol") {
            if (!cierre) {
                if (listas.size() < kQvHtmlMaxListas)
                    listas.push_back({nombre == "ol", 0});
                else
                    ++listasDeMas;
            } else if (listasDeMas > 0) {
                --listasDeMas;
            } else if (!listas.empty()) {
                listas.pop_back();
            }
        } else if (EsEtiquetaDeGrupo(nombre)) {
            if (!cierre) {
                // Each of these tags opens a group, and the brace written for the closing tag
                // drops its formatting.
                out += '{';
                out += ControlesEtiqueta(nombre, QvRichTextTagStyle(etiqueta), fuentes, colores);
                if (nombre == "li") {
                    out += "\\pard\\li";
                    // Each level moves the text 360 twips to the right, so a second level gives
                    // "\li720"; an item outside any list counts as level 1. "\fi-180" pulls the
                    // first line back to make room for the number or the bullet.
                    AgregarNumero(out, 360 * static_cast<std::int64_t>(
                                                 std::max<std::size_t>(1, listas.size())));
                    out += "\\fi-180 ";
                    if (!listas.empty() && listas.back().lNumerada) {
                        // The counter belongs to the innermost list, so numbering goes on in the
                        // outer list after a nested one closes.
                        AgregarNumero(out, ++listas.back().nContador);
                        out += ".\\tab ";
                    } else {
                        out += "\\bullet\\tab ";
                    }
                }
                ++gruposAbiertos;
            } else {
                // A closing tag with no open group writes no brace, because that brace would close
                // the document's own group and end the RTF early. Groups are counted and not
                // matched by name.
                if (gruposAbiertos > 0) {
                    out += '}';
                    --gruposAbiertos;
                }
                if (nombre == "p" || nombre == "div" || nombre == "li") out += "\\par ";
            }
        }
    }
    // Closes the groups whose tags were left open, and after them the group of the document.
    out.append(gruposAbiertos, '}');
    out += '}';
    return out;
}

std::string QvRichTextTagRtfControls(std::string_view cTag, std::string_view cEstilo,
                                     const std::vector<std::string>& aFuentes,
                                     const std::vector<std::string>& aColores) {
    // Builds both indexes on each call, for callers that hold plain lists. QvRichTextHtmlToRtf
    // keeps its own and calls ControlesEtiqueta directly, which avoids rebuilding them for each
    // tag.
    return ControlesEtiqueta(cTag, cEstilo, Indexar(aFuentes, [](const std::string& f) { return LowerCase(f); }),
                             Indexar(aColores, [](const std::string& c) { return MinusculasAscii(c); }));
}

std::vector<std::string> QvRichTextCssValues(std::string_view cTexto, std::string_view cPropiedad) {
    return ValoresCss(cTexto, cPropiedad, SIZE_MAX);
}

std::string QvRichTextCssValue(std::string_view cTexto, std::string_view cPropiedad) {
    // Stops at the first value that is not empty, so an absent property and an empty one both give
    // "".
    std::vector<std::string> v = ValoresCss(cTexto, cPropiedad, 1);
    return v.empty() ? std::string() : std::move(v[0]);
}

// Removes the quotes and keeps the first name of a fallback list: "'Courier New', monospace" gives
// "Courier New".
std::string QvRichTextCleanCssValue(std::string_view cValor) {
    std::string sinComillas;
    sinComillas.reserve(cValor.size());
    for (const char c : cValor) {
        if (c != '"' && c != '\'') sinComillas += c;
    }
    std::string_view v = TrimView(sinComillas);
    return Trim(v.substr(0, v.find(',')));
}

// Brings the accepted ways of writing a colour to "#rrggbb" in lower case, so that equal colours
// compare equal as keys, and gives "" for anything else. The short form doubles each digit: "#f80"
// becomes "#ff8800".
std::string QvRichTextNormalizeColor(const Value& uValor) {
    if (!uValor.IsString()) return "";
    const std::string v = MinusculasAscii(TrimView(uValor.AsStringView()));
    if (QvRichTextIsHexColor(v)) return v;
    if (v.size() == 4 && v[0] == '#' && ValorHex(v[1]) >= 0 && ValorHex(v[2]) >= 0 &&
        ValorHex(v[3]) >= 0) {
        return std::string{'#', v[1], v[1], v[2], v[2], v[3], v[3]};
    }
    if (v.starts_with("rgb(") || v.starts_with("rgba(")) return LeerRgb(v);
    static constexpr std::pair<std::string_view, std::string_view> kNombrados[] = {
        {"black", "#000000"},  {"silver", "#c0c0c0"}, {"gray", "#808080"},   {"white", "#ffffff"},
        {"maroon", "#800000"}, {"red", "#ff0000"},    {"purple", "#800080"}, {"fuchsia", "#ff00ff"},
        {"green", "#008000"},  {"lime", "#00ff00"},   {"olive", "#808000"},  {"yellow", "#ffff00"},
        {"navy", "#000080"},   {"blue", "#0000ff"},   {"teal", "#008080"},   {"aqua", "#00ffff"},
        {"orange", "#ffa500"},
    };
    for (const auto& [nombre, hex] : kNombrados) {
        if (v == nombre) return std::string(hex);
    }
    return "";
}

// Gives the bare name in lower case for opening, closing and self-closed tags: "/P" gives "p",
// "br/" gives "br" and "p class=x" gives "p".
std::string QvRichTextTagName(std::string_view cTag) {
    std::string t = LowerCase(TrimView(cTag));
    std::string_view s = t;
    if (!s.empty() && s[0] == '/') s.remove_prefix(1);
    std::size_t fin = 0;
    while (fin < s.size() && !IsBlank(s[fin])) ++fin;
    std::string out;
    for (const char c : s.substr(0, fin)) {
        if (c != '/') out += c;
    }
    return out;
}

// Takes the tag without its angle brackets. A quoted value runs to the same kind of quote, so the
// other kind may appear inside it, and to the end of the tag if the quote is not closed. A value
// without quotes ends at the first blank.
std::string QvRichTextTagStyle(std::string_view cTag) {
    const std::size_t p = BuscarSinCaso(cTag, "style=", 0);
    if (p == std::string_view::npos) return "";
    std::size_t i = p + 6;
    while (i < cTag.size() && cTag[i] == ' ') ++i;
    if (i < cTag.size() && (cTag[i] == '"' || cTag[i] == '\'')) {
        const std::size_t cierra = cTag.find(cTag[i], i + 1);
        return std::string(cTag.substr(
            i + 1, cierra == std::string_view::npos ? std::string_view::npos : cierra - i - 1));
    }
    std::size_t fin = i;
    while (fin < cTag.size() && !IsBlank(cTag[fin])) ++fin;
    return std::string(cTag.substr(i, fin - i));
}

std::string QvRichTextDecodeEntities(std::string_view cTexto) {
    std::string out;
    out.reserve(cTexto.size());
    AgregarDecodificado(cTexto, out);
    return out;
}

std::string QvRichTextRtfText(std::string_view cTexto) {
    std::string out;
    out.reserve(cTexto.size());
    AgregarRtfTexto(cTexto, out);
    return out;
}

// Accepts just "#" and six hex digits; the short form is left to QvRichTextNormalizeColor. Code
// that reads digits at fixed positions relies on this length.
bool QvRichTextIsHexColor(std::string_view cTexto) {
    if (cTexto.size() != 7 || cTexto[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        if (ValorHex(cTexto[i]) < 0) return false;
    }
    return true;
}

}  // namespace qv
