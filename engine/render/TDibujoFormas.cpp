/*
 * Draws lines, rectangles and ellipses from records onto the canvas. Each drawing method starts
 * with a TLienzo::Objeto, takes its box from it and keeps it alive until it returns. Closed shapes
 * are painted as shadow, then fill, then outline, so that the later step covers the earlier one.
 * Style words become one-character codes through small functions handed to TRegistro::Opcion.
 * Relleno just prepares the paint; the caller builds the path and fills it.
 */
#include "engine/render/TDibujoFormas.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

// The dashes a line style names: 'r'aya y punto, 'd'ash, 'p'unto, or 0 for a solid line.
char Discontinuidad(std::string_view estilo) {
    const auto tiene = [&](std::string_view t) { return estilo.find(t) != std::string_view::npos; };
    // The combined style is tested first because "dashdot" also contains "dash" and "dot", and
    // "rayapunto" contains "raya" and "punt": a single test placed earlier would claim it.
    if (tiene("dashdot") || tiene("rayapunto")) return 'r';
    if (tiene("dash") || tiene("discontinu") || tiene("raya")) return 'd';
    if (tiene("dot") || tiene("punt")) return 'p';
    return '\0';
}

void Trazo(TSuperficie& s, char discontinuidad, double grosor) {
    // Dash lengths are multiples of the line width, so the pattern keeps its look at any
    // thickness: at 0.5 a dash-dot line gets 2, 1, 0.5, 1. The floor keeps the lengths above zero
    // for very thin lines. Code 0 sets no pattern at all, so a solid line relies on the surface
    // having none.
    const double g = std::max(grosor, 0.05);
    if (discontinuidad == 'r') {
        const double d[] = {4 * g, 2 * g, g, 2 * g};
        s.Discontinuo(d, 4);
    } else if (discontinuidad == 'd') {
        const double d[] = {4 * g, 2 * g};
        s.Discontinuo(d, 2);
    } else if (discontinuidad == 'p') {
        const double d[] = {g, g};
        s.Discontinuo(d, 2);
    }
}

// How a line runs: 'h'orizontal, 'v'ertical, diagonal 's'ubiendo or 'b'ajando.
char Orientacion(std::string_view o) {
    // Anything that is neither vertical nor diagonal, an empty text included, is horizontal.
    // "diagonal" alone goes down to the right, "diagonal-up" goes up.
    if (o.rfind("vert", 0) == 0) return 'v';
    if (o.find("diagonal") == std::string_view::npos) return 'h';
    const bool sube = o.find("up") != std::string_view::npos ||
                      o.find("asc") != std::string_view::npos ||
                      o.find('2') != std::string_view::npos;
    return sube ? 's' : 'b';
}

// A fill style: whether it fills at all, and with a gradient how.
constexpr char kRellena = 1, kDegradado = 2, kVertical = 4, kTresColores = 8;
// The three exact words that give 0 are the sole way to no fill; an empty or unknown style is a
// solid one. The direction and colour bits appear just with a gradient: "gradient-vertical" gives
// 1 + 2 + 4 = 7.
char EstiloRelleno(std::string_view e) {
    if (e == "none" || e == "transparent" || e == "hollow") return 0;
    if (e.find("gradient") == std::string_view::npos &&
        e.find("degradado") == std::string_view::npos)
        return kRellena;
    return static_cast<char>(kRellena | kDegradado |
                             (e.find("vert") != std::string_view::npos ? kVertical : 0) |
                             (e.find('3') != std::string_view::npos ? kTresColores : 0));
}

}  // namespace

void TDibujoFormas::Linea(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    const auto c = r.Color("color");
    const double g = l.Grosor(r.Num("grosor", 0.1));
    if (!c || g <= 0) return;
    TSuperficie& s = l.s();
    const char orientacion = r.Opcion("orientacion", Orientacion);
    // The ends start as the horizontal case and the other orientations overwrite them. In a box at
    // (10, 20), 40 wide and 10 high, the horizontal line runs from (10, 25) to (50, 25) and the
    // rising diagonal from (10, 30) to (50, 20), as y grows downwards.
    double x1 = o.x, y1 = o.y + o.h / 2, x2 = o.x + o.w, y2 = y1;
    if (orientacion == 'v') {
        x1 = x2 = o.x + o.w / 2;
        y1 = o.y;
        y2 = o.y + o.h;
    } else if (orientacion != 'h') {
        const bool sube = orientacion == 's';
        x1 = o.x;
        x2 = o.x + o.w;
        y1 = sube ? o.y + o.h : o.y;
        y2 = sube ? o.y : o.y + o.h;
    }
    s.Grosor(g);
    Trazo(s, r.Opcion("estilo", Discontinuidad), g);
    const double sombra = r.NumNoNeg("sombraTamano");
    // The shadow is the same line moved right and down, stroked first so that the line lies over
    // it. Transparency is a percentage: 80 gives an opacity of 0.2.
    if (const auto cs = r.Color("sombraColor"); sombra > 0 && cs) {
        l.Color(*cs, 1.0 - std::clamp(r.Num("sombraTransparencia", 50), 0.0, 100.0) / 100.0);
        s.MoverA(x1 + sombra, y1 + sombra);
        s.LineaA(x2 + sombra, y2 + sombra);
        s.Trazar();
    }
    l.Color(*c);
    s.MoverA(x1, y1);
    s.LineaA(x2, y2);
    s.Trazar();
}

// Leaves a colour or gradient set on the surface. After true the caller must build its path and
// fill before setting another colour, or the fill is lost.
bool TDibujoFormas::Relleno(const TLienzo& l, const TRegistro& r, double x, double y, double w,
                            double h) {
    const auto c = r.Color("colorFondo");
    const char estilo = r.Opcion("estiloRelleno", EstiloRelleno);
    if (!c || !(estilo & kRellena)) return false;
    const double alfa = std::clamp(r.Num("opacidadRelleno", 1), 0.0, 1.0);
    if (!(estilo & kDegradado)) {
        l.Color(*c, alfa);
        return true;
    }
    // A gradient from the fill colour to the second one, across the box, or down it
    // when the style says vertical; the factor places the midpoint (percent).
    const TColor c2 = r.Color("colorRelleno2").value_or(TColor{1, 1, 1, 1});
    const bool vertical = (estilo & kVertical) != 0;
    const double medio = std::clamp(r.Num("factorGradienteRelleno", 50), 1.0, 99.0) / 100.0;
    // The record's opacity multiplies the alpha each colour already has. With a third colour and a
    // three-colour style the second one sits at the midpoint, so a factor of 30 puts it at 0.3;
    // otherwise the two colours take the ends.
    std::vector<TSuperficie::TParada> paradas{{0, c->r, c->g, c->b, c->a * alfa}};
    if (const auto c3 = r.Color("colorRelleno3"); c3 && (estilo & kTresColores)) {
        paradas.push_back({medio, c2.r, c2.g, c2.b, c2.a * alfa});
        paradas.push_back({1, c3->r, c3->g, c3->b, c3->a * alfa});
    } else {
        paradas.push_back({1, c2.r, c2.g, c2.b, c2.a * alfa});
    }
    if (vertical)
        l.s().Degradado(x, y, x, y + h, paradas);
    else
        l.s().Degradado(x, y, x + w, y, paradas);
    return true;
}

void TDibujoFormas::Rectangulo(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    // A box with just one side at zero still goes on to its borders; the ellipse needs both sides.
    if (o.w <= 0 && o.h <= 0) return;
    const double radio = TLienzo::Radio(r, o.w, o.h);
    // The path is passed as a function so that the shadow can build its own; the fill below builds
    // it again.
    l.Sombra(r, [&] { l.RutaCaja(o.x, o.y, o.w, o.h, radio); });
    if (Relleno(l, r, o.x, o.y, o.w, o.h)) {
        l.RutaCaja(o.x, o.y, o.w, o.h, radio);
        l.s().Rellenar();
    }
    l.Bordes(r, o.x, o.y, o.w, o.h, radio);
}

void TDibujoFormas::Elipse(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    if (o.w <= 0 || o.h <= 0) return;
    TSuperficie& s = l.s();
    l.Sombra(r, [&] { l.RutaElipse(o.x, o.y, o.w, o.h); });
    if (Relleno(l, r, o.x, o.y, o.w, o.h)) {
        l.RutaElipse(o.x, o.y, o.w, o.h);
        s.Rellenar();
    }
    // An ellipse has one outline: any border flag draws it.
    const bool borde = r.Bool("bordeSuperior", true) || r.Bool("bordeDerecho", true) ||
                       r.Bool("bordeInferior", true) || r.Bool("bordeIzquierdo", true);
    const auto c = r.Color("colorBorde");
    const double g = l.Grosor(r.Num("grosorBorde", 0.1));
    if (!borde || !c || g <= 0) return;
    l.Color(*c);
    s.Grosor(g);
    l.RutaElipse(o.x, o.y, o.w, o.h);
    s.Trazar();
}

}  // namespace qv::render
