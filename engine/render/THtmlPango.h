#pragma once

#include <pango/pango.h>

#include <string>
#include <string_view>

#include "engine/render/CairoRecursos.h"

namespace qv::render {

// The HTML of a rich text as plain text with pango attributes: b/strong, i/em, u, s/strike/del,
// sup, sub, h1-h6, font (color, face, size), span and any element's style (color,
// background-color, font-family, font-size, font-weight, font-style, text-decoration);
// p, div, br and list items break lines (items get a bullet or their number). Other tags
// are dropped and their text kept, so markup never shows as text; entities are decoded.
class THtmlPango {
  public:
    struct TResultado {
        std::string texto;
        AttrListPtr atributos;
        double tamanoMaximo = 0;  // points: the largest size an attribute sets
    };
    // `tamanoBase`: the size in points that relative sizes (em, %, h1) refer to.
    static TResultado Convertir(std::string_view html, double tamanoBase);
    // Text with the HTML character entities decoded (named, decimal and hexadecimal).
    static std::string DecodificarEntidades(std::string_view texto);
};

}  // namespace qv::render
