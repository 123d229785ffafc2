#pragma once

#include <algorithm>

#include "engine/render/TRegistro.h"
#include "engine/render/TSuperficie.h"

namespace qv::render {

// A drawing surface whose user units are millimetres from the page's top-left corner,
// with the drawing steps every record kind shares: colours, rounded boxes, borders per
// side, shadows, and the placement of an object (rotation about its box centre, opacity).
class TLienzo {
  public:
    // `dispositivoPorMm`: device units per millimetre (pixels for PNG, points otherwise).
    TLienzo(TSuperficie& s, bool raster, double dispositivoPorMm)
        : s_(s), raster_(raster), dispPorMm_(dispositivoPorMm) {}

    TSuperficie& s() const { return s_; }
    bool EsRaster() const { return raster_; }
    double DispositivoPorMm() const { return dispPorMm_; }

    void Color(const TColor& c, double alfa = 1.0) const;
    // Path of a box whose corners are rounded by `radio` mm (0: square corners).
    void RutaCaja(double x, double y, double w, double h, double radio) const;
    void RutaElipse(double x, double y, double w, double h) const;
    // Corner radius of a record: "redondeoMm" when given, else "redondeo" as a percent of
    // half the shorter side.
    static double Radio(const TRegistro& r, double w, double h);
    // Fills the box with "colorFondo" unless it is transparent (or `omitirBlanco` and white,
    // the texts' default that must not hide what lies under them).
    void Fondo(const TRegistro& r, double x, double y, double w, double h, double radio,
               bool omitirBlanco) const;
    // "colorBorde" and "grosorBorde" on the sides whose flags ("bordeSuperior", ...) are
    // true; the whole outline, rounded corners included, when all four are.
    void Bordes(const TRegistro& r, double x, double y, double w, double h, double radio) const;
    // A line width in mm that still shows on a raster page (at least one pixel).
    double Grosor(double mm) const;
    // The record's shadow ("sombraTamano" mm down and right, "sombraColor",
    // "sombraTransparencia" percent) under the path `ruta` draws.
    template <class Ruta>
    void Sombra(const TRegistro& r, Ruta ruta) const {
        const double s = r.NumNoNeg("sombraTamano");
        if (s <= 0) return;
        const auto c = r.Color("sombraColor");
        if (!c) return;
        TGuardado guardado(s_);
        s_.Trasladar(s, s);
        ruta();
        Color(*c, 1.0 - std::clamp(r.Num("sombraTransparencia", 50), 0.0, 100.0) / 100.0);
        s_.Rellenar();
    }

    // Places one record for drawing: rotation ("rotacion", degrees counter-clockwise about
    // the box centre) and opacity ("opacidad"); undone at scope end. x, y, w, h are the box
    // to draw in: for `girarCaja` records turned by 90 or 270 degrees (texts), width and
    // height trade places so that lines run along the turned box.
    struct Caja {
        double x = 0, y = 0, w = 0, h = 0;
    };
    class Objeto {
      public:
        Objeto(const TLienzo& l, const TRegistro& r, bool girarCaja = false);
        ~Objeto();
        Objeto(const Objeto&) = delete;
        Objeto& operator=(const Objeto&) = delete;
        // The box less the record's padding, where the content goes (may be empty).
        Caja Interior(const TRegistro& r) const;
        double x = 0, y = 0, w = 0, h = 0;

      private:
        TSuperficie& s_;
        double opacidad_ = 1;
    };
    // The shadow and the background of a boxed record (white omitted); its corner radius.
    double SombraYFondo(const TRegistro& r, const Objeto& o) const;

  private:
    TSuperficie& s_;
    bool raster_;
    double dispPorMm_;
};

}  // namespace qv::render
