/*
 * Draws text into boxes: plain or run-styled text with a fitting mode, rich content from HTML, and
 * one-line labels. Texto tries ready glyphs first and otherwise fills a Pango layout, has Lineas
 * measure it, fits it by condensing, shrinking or clipping, and places each line itself. Boxes
 * come in millimetres, but after a translate and a scale by kMmPorPt the drawing is done in
 * points. The layouts come from fuentes_ and are reused, so each method sets the properties it
 * depends on before measuring. The entries of lineas_ point into the layout and go stale when its
 * text, attributes or width change.
 */
#include "engine/render/TDibujoTexto.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "engine/render/CairoRecursos.h"
#include "engine/render/THtmlPango.h"
#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

// 25.4 / 72. Dividing millimetres by it gives points: 100 mm is about 283.46 pt.
constexpr double kMmPorPt = 0.352777777777778;
// Slack for rounding, so that text which fills its box exactly does not count as overflowing.
constexpr double kTolerancia = 1e-3;  // points

// Horizontal place of a line `ancho` wide in a box `disponible` wide.
double Desplazamiento(char alinear, double disponible, double ancho) {
    // A line wider than the box gives a negative offset: it sticks out on the left when
    // right-aligned and on both sides when centred.
    if (alinear == 'r') return disponible - ancho;
    if (alinear == 'c') return (disponible - ancho) / 2;
    return 0;
}

// A missing or unknown value means left.
char Alineacion(const TRegistro& r) {
    const std::string a = TRegistro::Minusculas(r.Texto("alineacion"));
    if (a == "right" || a == "derecha" || a == "r") return 'r';
    if (a == "center" || a == "centro" || a == "centre" || a == "c") return 'c';
    if (a == "justify" || a == "justificado" || a == "justified" || a == "j") return 'j';
    return 'l';
}

char AlineacionVertical(const TRegistro& r) {
    const std::string a = TRegistro::Minusculas(r.Texto("alineacionVertical"));
    if (a == "center" || a == "middle" || a == "centro") return 'c';
    if (a == "bottom" || a == "inferior") return 'b';
    return 't';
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
AttrListPtr AtributosRuns(const Array& runs, std::string_view texto) {
    AttrListPtr attrs(pango_attr_list_new());
    // Byte position in texto reached by the runs so far; each run starts where the one before
    // stopped.
    std::size_t pos = 0;
    for (const Value& v : runs) {
        const Hash* run = v.HashPtr();
        if (!run) continue;
        const std::string_view t = run->Get("cText").AsStringView();
        std::size_t ini = pos;
        // Walks both texts together. Line feeds found just in texto are skipped, and a run byte
        // without a match leaves pos still. With texto "ab\ncd" and runs "ab" and "cd", the second
        // run starts at 2, passes the line feed and ends at 5.
        for (char b : t) {
            while (pos < texto.size() && texto[pos] == '\n' && b != '\n') ++pos;
            if (pos < texto.size() && texto[pos] == b) ++pos;
        }
        while (ini < pos && (static_cast<unsigned char>(texto[ini]) & 0xC0) == 0x80) ++ini;
        // Both ends are moved off UTF-8 continuation bytes, ini and fin forward, so an attribute
        // does not split a character.
        std::size_t fin = pos;
        while (fin < texto.size() && (static_cast<unsigned char>(texto[fin]) & 0xC0) == 0x80) ++fin;
        if (fin <= ini) continue;
        // Pango ranges are byte offsets with an exclusive end, and the list takes ownership of the
        // attribute.
        auto poner = [&](PangoAttribute* a) {
            a->start_index = static_cast<guint>(ini);
            a->end_index = static_cast<guint>(fin);
            pango_attr_list_insert(attrs.get(), a);
        };
        // Wraps the value in a one-key record to reuse TRegistro's reading of logical values. An
        // empty result means the run says nothing and the record's style stays; an explicit false
        // adds a "normal" attribute that overrides it.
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
            // Pango sizes are in 1/1024 pt: 10.5 pt becomes 10752. Sizes outside the range are
            // ignored and the record's size stays.
            if (pt > 0 && pt < 2000) poner(pango_attr_size_new(static_cast<int>(pt * PANGO_SCALE)));
        }
        if (const Value* f = Clave(*run, {"cFontFamily", "cFontName", "fuente", "font"})) {
            const std::string fam(f->AsStringView());
            if (!fam.empty()) poner(pango_attr_family_new(fam.c_str()));
        }
    }
    return attrs;
}

}  // namespace

// Estimates the line count from character counts alone, without measuring glyphs. Texto compares
// the result with the box to decide whether condensing is worth trying.
int TDibujoTexto::LineasEstimadas(std::string_view texto, double anchoMm, double puntos,
                                  bool ajuste) {
    // Takes an average character as 0.52 of the font size: at 10 pt about 1.83 mm, so a 50 mm box
    // holds 27 characters.
    const double car = std::max(0.1, puntos) * kMmPorPt * 0.52;
    // At least 1, so that the wrapping loop advances even in a very narrow box; 0 stands for a box
    // without width and turns wrapping off.
    const long long porLinea =
        anchoMm > 0 ? std::max(1LL, static_cast<long long>(anchoMm / car)) : 0;
    int lineas = 0;
    std::size_t ini = 0;
    while (true) {
        std::size_t fin = texto.find('\n', ini);
        const std::string_view par =
            texto.substr(ini, fin == std::string_view::npos ? std::string_view::npos : fin - ini);
        // An empty paragraph is still one line here and in the other branch, so a final line feed
        // adds a line.
        if (!ajuste || porLinea == 0) {
            ++lineas;
        } else {
            // Characters, not bytes; a line ends after its last blank, or is cut in a word.
            std::vector<std::size_t> inicios;
            for (std::size_t i = 0; i < par.size(); ++i) {
                if ((static_cast<unsigned char>(par[i]) & 0xC0) != 0x80) inicios.push_back(i);
            }
            const std::size_t n = inicios.size();
            std::size_t p = 0;
            int k = 0;
            while (true) {
                ++k;
                if (n - p <= static_cast<std::size_t>(porLinea)) break;
                std::size_t corte = 0;
                // Looks back from the last character that fits for a blank, which stays on the
                // line it ends. With 5 per line, "hola mundo" breaks after the blank at 5 and the
                // remaining 5 characters fit: two lines.
                for (std::size_t j = p + porLinea; j > p; --j) {
                    const char c = par[inicios[j - 1]];
                    if (c == ' ' || c == '\t') {
                        corte = j;
                        break;
                    }
                }
                // corte is 0 when no blank was found, since a real break lies beyond p; the word
                // is then cut at the full width.
                p = corte ? corte : p + porLinea;
            }
            lineas += k;
        }
        if (fin == std::string_view::npos) break;
        ini = fin + 1;
    }
    return lineas;
}

// Lists the layout's lines with their widths and heights in points and returns the total height.
// Heights come from the record's size and spacing, not from Pango's metrics. Texto must call it
// again after each change of width, because the line pointers belong to the old wrapping.
double TDibujoTexto::Lineas(PangoLayout* layout, const TRegistro& r, double puntos,
                            std::vector<TLinea>& out) const {
    out.clear();
    const double interlineado = r.Num("interlineado", 0);
    const double parrafo = r.Tiene("espaciadoParrafo") ? r.Num("espaciadoParrafo") : interlineado;
    const double minimo = 0.1 / kMmPorPt;
    // medio is for lines inside a paragraph, fin for its last line. Size 10, interlineado 2 and
    // espaciadoParrafo 6 give 12 and 16. The floor of 0.1 mm keeps strongly negative spacing from
    // giving zero or negative heights.
    const double medio = std::max(minimo, puntos + interlineado);
    const double fin = std::max(minimo, puntos + parrafo);
    const Array* finales = r.Get("finalesParrafo").ArrayPtr();
    const char* texto = pango_layout_get_text(layout);
    const int n = pango_layout_get_line_count(layout);
    int pieza = 0;  // line-feed separated piece of the text the line lies in
    int inicioPieza = 0;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        PangoLayoutLine* linea = pango_layout_get_line_readonly(layout, i);
        // Counts the line feeds passed since the previous line began, which keeps pieza in step
        // with the entries of finalesParrafo even when one piece wraps into several lines.
        for (int b = inicioPieza; b < linea->start_index; ++b) {
            if (texto[b] == '\n') ++pieza;
        }
        inicioPieza = linea->start_index;
        PangoLayoutLine* siguiente =
            i + 1 < n ? pango_layout_get_line_readonly(layout, i + 1) : nullptr;
        // The last line of the text ends a paragraph in any case, whatever finalesParrafo says.
        bool finParrafo = !siguiente || siguiente->is_paragraph_start;
        // A line feed the paginator put in at a wrap does not end a paragraph.
        if (finParrafo && finales && pieza < static_cast<int>(finales->size()))
            finParrafo = (*finales)[static_cast<std::size_t>(pieza)].AsBool() || !siguiente;
        PangoRectangle logico;
        pango_layout_line_get_extents(linea, nullptr, &logico);
        const double alto = finParrafo ? fin : medio;
        // Right edge of the logical box, converted from Pango units to points.
        out.push_back({linea, (logico.x + logico.width) / double(PANGO_SCALE), alto});
        total += alto;
    }
    return total;
}

// Draws the box, then the text by its mode: "wrap" breaks lines and may condense them, "truncate"
// cuts, "shrink" scales both axes, "condense" scales the width alone. The box is drawn even when
// the text is empty.
void TDibujoTexto::Texto(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r, true);
    TSuperficie& s = l.s();
    const double radio = TLienzo::Radio(r, o.w, o.h);
    const auto fondo = r.Color("colorFondo");
    // A box without a background, or with a pure white one, gets no shadow.
    if (fondo && !(fondo->r == 1 && fondo->g == 1 && fondo->b == 1))
        l.Sombra(r, [&] { l.RutaCaja(o.x, o.y, o.w, o.h, radio); });
    l.Fondo(r, o.x, o.y, o.w, o.h, radio, true);
    l.Bordes(r, o.x, o.y, o.w, o.h, radio);

    const std::string texto = r.Texto("texto");
    if (texto.empty()) return;
    const TLienzo::Caja interior = o.Interior(r);
    const double cwMm = interior.w, chMm = interior.h;
    // Padding or a tiny box leaves no room: nothing can be drawn, and the text counts as cut.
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
    std::string modo = TRegistro::Minusculas(r.Texto("modoAjusteTexto"));
    // Any other mode falls back to the logical field ajusteLinea, which wraps unless it is false.
    if (modo != "wrap" && modo != "truncate" && modo != "shrink" && modo != "condense")
        modo = r.Bool("ajusteLinea", true) ? "wrap" : "truncate";
    const bool formateado = r.Vista("tipo") == "texto_formateado";
    const double interlineado = r.Num("interlineado", 0);
    const double parrafo = r.Tiene("espaciadoParrafo") ? r.Num("espaciadoParrafo") : interlineado;
    // A single line is also the last of its paragraph, so it takes the paragraph spacing, as
    // Lineas would give it.
    const double altoLinea = std::max(0.1 / kMmPorPt, puntos + parrafo);
    // Centres the font's ascent plus descent in the line height. With height 16, ascent 9 and
    // descent 3 the baseline lies at (16 - 12) / 2 + 9 = 11.
    const double base = (altoLinea - (f.ascenso + f.descenso)) / 2 + f.ascenso;

    TGuardado guardado(s);
    // From here on the origin is the inner corner of the box and lengths are in points.
    s.Trasladar(interior.x, interior.y);
    s.Escalar(kMmPorPt, kMmPorPt);
    l.Color(color, alfa);

    // One line in one font that fits: glyphs straight from the font's cache, no layout.
    double ancho = 0;
    // Glifos fills ancho, so it must run before the width test. A line too wide falls through to
    // the layout, where the mode decides what happens.
    if (!formateado && !subrayado && !tachado && alinear != 'j' &&
        texto.find_first_of("\n\r\t") == std::string::npos &&
        fuentes_.Glifos(f, texto, glifos_, caracteres_, ancho) && ancho <= anchoDisp + kTolerancia) {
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

    // Formatted text uses the free layout and must set its font there; plain text uses the layout
    // kept with its font.
    PangoLayout* layout = formateado ? fuentes_.LayoutLibre() : f.layout.get();
    if (formateado) pango_layout_set_font_description(layout, f.desc.get());
    AttrListPtr attrs = formateado ? AtributosRuns(r.Get("runs").AsArray(), texto)
                                   : AttrListPtr(pango_attr_list_new());
    if (subrayado)
        pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (tachado) pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs.get());
    pango_layout_set_text(layout, texto.data(), static_cast<int>(texto.size()));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_justify(layout, alinear == 'j');
    const bool ajuste = modo == "wrap";
    // A width of -1 turns wrapping off, so in the other modes lines break just where the text
    // itself does.
    pango_layout_set_width(layout, ajuste ? static_cast<int>(anchoDisp * PANGO_SCALE) : -1);

    double alto = Lineas(layout, r, puntos, lineas_);
    double anchoMax = 0;
    for (const TLinea& li : lineas_) anchoMax = std::max(anchoMax, li.ancho);
    double sx = 1, sy = 1;
    bool recortar = false;
    if (modo == "wrap" && alto > altoDisp + kTolerancia) {
        // The engine thought the text fits: condense until the real lines fit as well.
        const int estimadas = LineasEstimadas(texto, cwMm, puntos, true);
        // If even the estimate overflows, condensing is skipped and the text is cut. Three
        // estimated lines of 12 pt need 36, so a 40 pt box allows the attempt.
        const bool cabiaSegunMotor =
            estimadas * std::min(puntos + interlineado, altoLinea) <= altoDisp + kTolerancia;
        bool cabe = false;
        // Tries 0.95 down to 0.60 in steps of 0.05; the 1e-9 absorbs rounding so that 0.60 is
        // still tried. Wrapping at anchoDisp / k and drawing at k fills the real width: 200 pt at
        // 0.8 wraps at 250. Heights are not scaled.
        for (double k = 0.95; cabiaSegunMotor && k >= 0.6 - 1e-9; k -= 0.05) {
            pango_layout_set_width(layout, static_cast<int>(anchoDisp / k * PANGO_SCALE));
            alto = Lineas(layout, r, puntos, lineas_);
            if (alto <= altoDisp + kTolerancia) {
                sx = k;
                cabe = true;
                break;
            }
        }
        if (cabe) {
            ++diag_.nTextosAjustados;
        } else {
            // Back to the real width, with the lines measured again, since the attempts replaced
            // those lineas_ pointed to.
            pango_layout_set_width(layout, static_cast<int>(anchoDisp * PANGO_SCALE));
            alto = Lineas(layout, r, puntos, lineas_);
            recortar = true;
        }
        anchoMax = 0;
        for (const TLinea& li : lineas_) anchoMax = std::max(anchoMax, li.ancho * sx);
    } else if (modo == "shrink") {
        // One factor for both axes keeps the letter shapes, and the 1.0 prevents enlarging. Width
        // 300 in 200 and height 40 in 30 give 0.667 and 0.75, so 0.667 is used.
        sx = sy = std::min(
            {1.0, anchoMax > 0 ? anchoDisp / anchoMax : 1.0, alto > 0 ? altoDisp / alto : 1.0});
    } else if (modo == "condense") {
        // Narrows the letters until the widest line fits; the height is untouched, so excess
        // height is cut.
        sx = anchoMax > anchoDisp ? anchoDisp / anchoMax : 1.0;
        recortar = alto > altoDisp + kTolerancia;
    } else if (modo == "truncate") {
        // Cutting long lines is what the mode asks; only a height overflow is counted.
        if (alto > altoDisp + kTolerancia)
            recortar = true;
        else if (anchoMax > anchoDisp + kTolerancia) {
            s.Rectangulo(0, 0, anchoDisp, altoDisp);
            s.Recortar();
        }
    }
    // A wrapped line can still be too wide, for instance when a single character is wider than the
    // box.
    if (modo == "wrap" && !recortar && anchoMax * sx > anchoDisp + kTolerancia) recortar = true;
    if (recortar) {
        s.Rectangulo(0, 0, anchoDisp, altoDisp);
        s.Recortar();
        ++diag_.nTextosRecortados;
    }
    double y = Vertical(vertical, altoDisp, alto * sy);
    for (const TLinea& li : lineas_) {
        // Justified lines start at 0 because Pango has already spread their words over the width.
        const double dx = alinear == 'j' ? 0 : Desplazamiento(alinear, anchoDisp, li.ancho * sx);
        // Uses the record's font even where runs have other sizes, so the baselines depend on the
        // line heights alone.
        const double baseLinea = (li.alto - (f.ascenso + f.descenso)) / 2 + f.ascenso;
        // Each line gets its own transform, so sx and sy do not pile up and y stays in unscaled
        // points.
        s.Guardar();
        s.Trasladar(dx, y + baseLinea * sy);
        s.Escalar(sx, sy);
        s.LineaPango(li.linea, 0, 0);
        s.Restaurar();
        y += li.alto * sy;
    }
    // The layout outlives this call; this record's styles must not stay on it.
    pango_layout_set_attributes(layout, nullptr);
}

// Unlike Texto it leaves line heights to Pango, wraps in every case and has no fitting mode:
// content that is too tall is cut or, on request, left to overflow.
void TDibujoTexto::TextoEnriquecido(const TLienzo& l, const TRegistro& r) {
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
    const std::string formato = TRegistro::Minusculas(r.Texto("contentFormat"));
    THtmlPango::TResultado contenido;
    if (formato == "html") {
        contenido = THtmlPango::Convertir(r.Vista("content"), puntos);
    } else {
        // Anything but HTML is shown as it stands, with plainContent preferred over content and an
        // empty attribute list.
        contenido.texto = r.Tiene("plainContent") ? r.Texto("plainContent") : r.Texto("content");
        contenido.atributos.reset(pango_attr_list_new());
    }
    if (contenido.texto.empty()) return;
    const double anchoDisp = cwMm / kMmPorPt, altoDisp = chMm / kMmPorPt;
    PangoLayout* layout = fuentes_.LayoutLibre();
    pango_layout_set_font_description(layout, f.desc.get());
    // The attributes are byte ranges over contenido.texto, so text and attributes must come from
    // the same result.
    pango_layout_set_attributes(layout, contenido.atributos.get());
    pango_layout_set_text(layout, contenido.texto.data(), static_cast<int>(contenido.texto.size()));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_justify(layout, FALSE);
    pango_layout_set_width(layout, static_cast<int>(anchoDisp * PANGO_SCALE));
    PangoRectangle logico;
    pango_layout_get_extents(layout, nullptr, &logico);
    const double alto = logico.height / double(PANGO_SCALE);

    TGuardado guardado(s);
    s.Trasladar(interior.x, interior.y);
    s.Escalar(kMmPorPt, kMmPorPt);
    const bool visible = TRegistro::Minusculas(r.Texto("overflow")) == "visible";
    // With "visible" the text may run past the box and is not counted as cut; Vertical then starts
    // it at the top, so it spills downwards.
    if (alto > altoDisp + kTolerancia && !visible) {
        s.Rectangulo(0, 0, anchoDisp, altoDisp);
        s.Recortar();
        ++diag_.nTextosRecortados;
    }
    l.Color(r.Color("color").value_or(TColor{}));
    s.LayoutPango(layout, 0, Vertical(AlineacionVertical(r), altoDisp, alto));
    pango_layout_set_attributes(layout, nullptr);
}

// Draws a short label in a box given in millimetres, vertically centred and shrunk when it does
// not fit. Empty text or a box without area draws nothing.
void TDibujoTexto::Rotulo(const TLienzo& l, std::string_view texto, double x, double y, double w,
                          double h, std::string_view familia, double puntos, bool negrita,
                          const TColor& color, char alinear) {
    if (texto.empty() || w <= 0 || h <= 0) return;
    TSuperficie& s = l.s();
    TMapaFuentes::TFuente& f = fuentes_.Fuente(familia, puntos, negrita, false);
    PangoLayout* layout = f.layout.get();
    // This layout is also used by Texto, so attributes, justification and wrap width left from
    // there are reset before measuring.
    pango_layout_set_attributes(layout, nullptr);
    pango_layout_set_justify(layout, FALSE);
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, texto.data(), static_cast<int>(texto.size()));
    PangoRectangle logico;
    pango_layout_get_extents(layout, nullptr, &logico);
    const double anchoDisp = w / kMmPorPt, altoDisp = h / kMmPorPt;
    const double ancho = logico.width / double(PANGO_SCALE),
                 alto = logico.height / double(PANGO_SCALE);
    // Same factor for both axes and at most 1: a 120 pt label in 60 pt gets 0.5. The tests for
    // zero avoid dividing by an empty extent.
    const double k =
        std::min({1.0, ancho > 0 ? anchoDisp / ancho : 1.0, alto > 0 ? altoDisp / alto : 1.0});
    TGuardado guardado(s);
    s.Trasladar(x, y);
    s.Escalar(kMmPorPt, kMmPorPt);
    // The clip is set before the label's own shift and scale, so it covers the whole box.
    s.Rectangulo(0, 0, anchoDisp, altoDisp);
    s.Recortar();
    // The offsets use the scaled size and are applied before scaling by k; the other way round
    // they would shrink too.
    s.Trasladar(Desplazamiento(alinear, anchoDisp, ancho * k), (altoDisp - alto * k) / 2);
    s.Escalar(k, k);
    l.Color(color);
    s.LayoutPango(layout, 0, 0);
}

}  // namespace qv::render
