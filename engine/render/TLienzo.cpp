/*
 * Turns the style fields of a record into paths, fills and strokes. An Objeto comes first: it
 * places the box, turns the coordinates and opens a group for a translucent record, and its
 * destructor blends and restores once the drawing is done. In between, SombraYFondo paints the
 * shadow and then the fill, and Bordes strokes the sides. The Ruta methods only add a path, so a
 * colour and a fill or stroke must follow.
 */
#include "engine/render/TLienzo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::render {

void TLienzo::Color(const TColor& c, double alfa) const {
    s_.Color(c.r, c.g, c.b, std::clamp(c.a * alfa, 0.0, 1.0));
}

void TLienzo::RutaCaja(double x, double y, double w, double h, double radio) const {
    radio = std::min({radio, w / 2, h / 2});
    if (radio <= 0) {
        s_.Rectangulo(x, y, w, h);
        return;
    }
    constexpr double kPi = std::numbers::pi;
    // Without a new subpath, the first arc would be joined by a line to the current point. Cairo
    // links the arcs with the straight sides, and closing the path adds the top one.
    s_.NuevoSubtrazo();
    s_.Arco(x + w - radio, y + radio, radio, -kPi / 2, 0);
    s_.Arco(x + w - radio, y + h - radio, radio, 0, kPi / 2);
    s_.Arco(x + radio, y + h - radio, radio, kPi / 2, kPi);
    s_.Arco(x + radio, y + radio, radio, kPi, 3 * kPi / 2);
    s_.CerrarTrazo();
}

void TLienzo::RutaElipse(double x, double y, double w, double h) const {
    // A zero scale would put cairo in an error state, so an empty box adds no path.
    if (w <= 0 || h <= 0) return;
    TGuardado guardado(s_);
    s_.Trasladar(x + w / 2, y + h / 2);
    s_.Escalar(w / 2, h / 2);
    s_.NuevoSubtrazo();
    s_.Arco(0, 0, 1, 0, 2 * std::numbers::pi);
    s_.CerrarTrazo();
}

double TLienzo::Radio(const TRegistro& r, double w, double h) {
    const double lado = std::max(0.0, std::min(w, h));
    if (r.Tiene("redondeoMm")) return std::clamp(r.Num("redondeoMm"), 0.0, lado / 2);
    // A box of 40 by 20 mm with "redondeo" 50 gets a radius of 5 mm.
    return lado / 2 * std::clamp(r.Num("redondeo"), 0.0, 100.0) / 100.0;
}

void TLienzo::Fondo(const TRegistro& r, double x, double y, double w, double h, double radio,
                    bool omitirBlanco) const {
    const auto c = r.Color("colorFondo");
    if (!c || w <= 0 || h <= 0) return;
    if (omitirBlanco && c->r == 1 && c->g == 1 && c->b == 1) return;
    RutaCaja(x, y, w, h, radio);
    Color(*c, std::clamp(r.Num("opacidadRelleno", 1), 0.0, 1.0));
    s_.Rellenar();
}

double TLienzo::Grosor(double mm) const {
    if (!std::isfinite(mm) || mm <= 0) return 0;
    // At 10 pixels per mm, a line of 0.05 mm is widened to 0.1.
    return raster_ ? std::max(mm, 1.0 / dispPorMm_) : mm;
}

void TLienzo::Bordes(const TRegistro& r, double x, double y, double w, double h,
                     double radio) const {
    const bool arriba = r.Bool("bordeSuperior"), derecha = r.Bool("bordeDerecho");
    const bool abajo = r.Bool("bordeInferior"), izquierda = r.Bool("bordeIzquierdo");
    if (!(arriba || derecha || abajo || izquierda)) return;
    const auto c = r.Color("colorBorde");
    const double g = Grosor(r.Num("grosorBorde", 0.1));
    if (!c || g <= 0) return;
    Color(*c);
    s_.Grosor(g);
    if (arriba && derecha && abajo && izquierda) {
        // One closed outline lets cairo join the corners, which separate sides cannot do.
        s_.Union(radio > 0 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        RutaCaja(x, y, w, h, radio);
        s_.Trazar();
        return;
    }
    // Sides apart: square caps so that two sides meet in a full corner.
    s_.Extremo(CAIRO_LINE_CAP_SQUARE);
    if (arriba) {
        s_.MoverA(x, y);
        s_.LineaA(x + w, y);
    }
    if (derecha) {
        s_.MoverA(x + w, y);
        s_.LineaA(x + w, y + h);
    }
    if (abajo) {
        s_.MoverA(x, y + h);
        s_.LineaA(x + w, y + h);
    }
    if (izquierda) {
        s_.MoverA(x, y);
        s_.LineaA(x, y + h);
    }
    s_.Trazar();
    // The cap stays set on the surface, so it goes back to cairo's default for later lines.
    s_.Extremo(CAIRO_LINE_CAP_BUTT);
}

TLienzo::Objeto::Objeto(const TLienzo& l, const TRegistro& r, bool girarCaja) : s_(l.s()) {
    x = r.Num("x");
    y = r.Num("y");
    w = r.NumNoNeg("ancho");
    h = r.NumNoNeg("alto");
    s_.Guardar();
    const double grados = r.Num("rotacion");
    // Most records are not turned: no fmod for them.
    if (grados != 0 && std::isfinite(grados) && std::fmod(grados, 360.0) != 0) {
        const double cx = x + w / 2, cy = y + h / 2;
        s_.Trasladar(cx, cy);
        // With y pointing down, cairo's positive angles turn clockwise, hence the minus sign.
        s_.Rotar(-grados * std::numbers::pi / 180.0);
        s_.Trasladar(-cx, -cy);
        const double resto = std::fmod(std::fabs(grados), 180.0);
        // A box of 100 by 20 at the origin becomes 20 by 100 at (40, -40), which the quarter turn
        // brings back onto the original rectangle.
        if (girarCaja && std::fabs(resto - 90.0) < 1e-9) {
            std::swap(w, h);
            x = cx - w / 2;
            y = cy - h / 2;
        }
    }
    opacidad_ = std::clamp(r.Num("opacidad", 1), 0.0, 1.0);
    // Drawn as a group, overlapping parts are blended once and do not show through each other.
    if (opacidad_ < 1) s_.EmpezarGrupo();
}

TLienzo::Caja TLienzo::Objeto::Interior(const TRegistro& r) const {
    const double izquierda = r.NumNoNeg("paddingIzquierdo"), arriba = r.NumNoNeg("paddingSuperior");
    return Caja{x + izquierda, y + arriba, w - izquierda - r.NumNoNeg("paddingDerecho"),
                h - arriba - r.NumNoNeg("paddingInferior")};
}

double TLienzo::SombraYFondo(const TRegistro& r, const Objeto& o) const {
    const double radio = Radio(r, o.w, o.h);
    Sombra(r, [&] { RutaCaja(o.x, o.y, o.w, o.h, radio); });
    Fondo(r, o.x, o.y, o.w, o.h, radio, true);
    return radio;
}

TLienzo::Objeto::~Objeto() {
    // Undoes the constructor in reverse; the test must match the one that opened the group.
    if (opacidad_ < 1) s_.TerminarGrupo(opacidad_);
    s_.Restaurar();
}

}  // namespace qv::render
