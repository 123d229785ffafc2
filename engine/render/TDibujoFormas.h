#pragma once

#include "engine/render/TLienzo.h"
#include "engine/render/TRegistro.h"

namespace qv::render {

// Lines, rectangles and ellipses (tables draw with these too).
class TDibujoFormas {
  public:
    // "color", "grosor" (mm), "orientacion" (horizontal, vertical, diagonal, diagonal-up),
    // "estilo" (solid, dash, dot, dashdot): a horizontal line runs across the middle of its
    // box, a vertical one down its middle.
    static void Linea(const TLienzo& l, const TRegistro& r);
    // Fill ("colorFondo", "estiloRelleno" solid or a gradient to "colorRelleno2",
    // "opacidadRelleno"), rounded corners, borders per side, shadow.
    static void Rectangulo(const TLienzo& l, const TRegistro& r);
    static void Elipse(const TLienzo& l, const TRegistro& r);

  private:
    // Sets the fill of a box as the record asks; false when nothing is to be filled.
    static bool Relleno(const TLienzo& l, const TRegistro& r, double x, double y, double w,
                        double h);
};

}  // namespace qv::render
