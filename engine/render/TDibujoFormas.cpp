/*
 * Draws line, rectangle and ellipse records on the canvas. The two closed shapes go through the
 * same layers in order, shadow, fill and outline, so a later layer covers an earlier one. Relleno
 * prepares the fill source for both and tells them whether to lay a path and fill it; lines take
 * their dash pattern from Trazo.
 */
#include "engine/render/TDibujoFormas.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

// The style must arrive in lower case. "dashdot" and "rayapunto" are tested first because they
// also contain "dash" and "raya". A style that matches nothing sets no pattern.
void Trazo(TSuperficie& s, const std::string& estilo, double grosor) {
    // The floor keeps the dash lengths above zero for very thin lines. A width of 0.5 with
    // "dashdot" gives 2, 1, 0.5, 1.
    const double g = std::max(grosor, 0.05);
    if (estilo.find("dashdot") != std::string::npos ||
        estilo.find("rayapunto") != std::string::npos) {
        const double d[] = {4 * g, 2 * g, g, 2 * g};
        s.Discontinuo(d, 4);
    } else if (estilo.find("dash") != std::string::npos ||
               estilo.find("discontinu") != std::string::npos ||
               estilo.find("raya") != std::string::npos) {
        const double d[] = {4 * g, 2 * g};
        s.Discontinuo(d, 2);
    } else if (estilo.find("dot") != std::string::npos ||
               estilo.find("punt") != std::string::npos) {
        const double d[] = {g, g};
        s.Discontinuo(d, 2);
    }
}

}  // namespace

void TDibujoFormas::Linea(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    const auto c = r.Color("color");
    const double g = l.Grosor(r.Num("grosor", 0.1));
    // A record without a readable colour draws nothing, not even its shadow.
    if (!c || g <= 0) return;
    TSuperficie& s = l.s();
    const std::string orientacion = TRegistro::Minusculas(r.Texto("orientacion"));
    double x1 = o.x, y1 = o.y + o.h / 2, x2 = o.x + o.w, y2 = y1;
    // rfind with position 0 is a prefix test, so the style must begin with "vert"; the diagonal
    // words may stand anywhere.
    if (orientacion.rfind("vert", 0) == 0) {
        x1 = x2 = o.x + o.w / 2;
        y1 = o.y;
        y2 = o.y + o.h;
    } else if (orientacion.find("diagonal") != std::string::npos) {
        // y grows downwards, so a rising diagonal starts at the bottom left corner and ends at the
        // top right.
        const bool sube = orientacion.find("up") != std::string::npos ||
                          orientacion.find("asc") != std::string::npos ||
                          orientacion.find('2') != std::string::npos;
        x1 = o.x;
        x2 = o.x + o.w;
        y1 = sube ? o.y + o.h : o.y;
        y2 = sube ? o.y : o.y + o.h;
    }
    s.Grosor(g);
    Trazo(s, TRegistro::Minusculas(r.Texto("estilo")), g);
    // The shadow is stroked before the line so that the line lies over it, and it shares the width
    // and dashes set above. It is shifted by the same amount right and down.
    const double sombra = r.NumNoNeg("sombraTamano");
    if (const auto cs = r.Color("sombraColor"); sombra > 0 && cs) {
        // Transparency is a percentage and Color takes opacity: 80 becomes 0.2.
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

// Sets the source but adds no path, so on true the caller still has to lay the shape and fill it.
bool TDibujoFormas::Relleno(const TLienzo& l, const TRegistro& r, double x, double y, double w,
                            double h) {
    const auto c = r.Color("colorFondo");
    const std::string estilo = TRegistro::Minusculas(r.Texto("estiloRelleno"));
    if (!c || estilo == "none" || estilo == "transparent" || estilo == "hollow") return false;
    const double alfa = std::clamp(r.Num("opacidadRelleno", 1), 0.0, 1.0);
    if (estilo.find("gradient") == std::string::npos &&
        estilo.find("degradado") == std::string::npos) {
        l.Color(*c, alfa);
        return true;
    }
    // A gradient from the fill colour to the second one, across the box, or down it
    // when the style says vertical; the factor places the midpoint (percent).
    const TColor c2 = r.Color("colorRelleno2").value_or(TColor{1, 1, 1, 1});
    const bool vertical = estilo.find("vert") != std::string::npos;
    // Staying within 1 to 99 percent keeps a middle stop strictly between the two ends.
    const double medio = std::clamp(r.Num("factorGradienteRelleno", 50), 1.0, 99.0) / 100.0;
    std::vector<TSuperficie::TParada> paradas{{0, c->r, c->g, c->b, c->a * alfa}};
    // Three stops need both the third colour and a '3' in the style. The second colour then moves
    // to the midpoint, 0.3 for a factor of 30, and the third takes the end.
    if (const auto c3 = r.Color("colorRelleno3"); c3 && estilo.find('3') != std::string::npos) {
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
    // A box with one zero side is let through and can still show its borders; an ellipse needs
    // both sides.
    if (o.w <= 0 && o.h <= 0) return;
    const double radio = TLienzo::Radio(r, o.w, o.h);
    // The outline is handed over as a callable, so Sombra lays the path itself when it needs one.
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
