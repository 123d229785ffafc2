#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/CairoRecursos.h"

namespace qv::render {

// Fonts for the renderer: maps the families templates name (Arial, Times New Roman,
// Courier New, ...) to installed faces through fontconfig, and keeps one entry per
// family, size and style with its description, its loaded font, its metrics, a layout to
// reuse and the glyphs of the characters seen so far. Sizes are points; layouts work at
// 72 units per inch, so a layout unit is one point.
class TMapaFuentes {
  public:
    struct TGlifo {
        unsigned glyph = 0;
        double avance = 0;  // points
        bool valido = false;
    };
    struct TFuente {
        FontDescPtr desc;
        PangoFontPtr font;
        LayoutPtr layout;                       // reused for every text in this font
        cairo_scaled_font_t* scaled = nullptr;  // owned by `font`
        double ascenso = 0;                     // points
        double descenso = 0;                    // points
        std::unordered_map<char32_t, TGlifo> glifos;
        // The entries of `glifos` for ASCII, looked up by far the most.
        std::array<const TGlifo*, 128> ascii{};
    };

    TMapaFuentes();
    ~TMapaFuentes();
    TMapaFuentes(const TMapaFuentes&) = delete;
    TMapaFuentes& operator=(const TMapaFuentes&) = delete;

    // The installed family that draws `nombre` ("Liberation Sans" for Arial).
    const std::string& Familia(std::string_view nombre);
    // Size in points (at least 0.1).
    TFuente& Fuente(std::string_view familia, double puntos, bool negrita, bool cursiva);
    PangoContext* Contexto() const { return contexto_.get(); }
    // A layout for mixed styles (formatted and rich texts); its attributes are the caller's.
    PangoLayout* LayoutLibre();

    // The glyphs of a one-line text in one font, positioned from x = 0 on the baseline,
    // and its advance in points. False when a character needs more than this font gives
    // (no glyph, a control character): the caller lays the text out with pango instead.
    // `caracteres` receives the character each glyph shows.
    bool Glifos(TFuente& f, std::string_view texto, std::vector<cairo_glyph_t>& out,
                std::vector<char32_t>& caracteres, double& ancho);

  private:
    const TGlifo& Glifo(TFuente& f, char32_t c);
    // Fuente without the memory of the last one.
    TFuente& BuscarFuente(std::string_view familia, double puntos, bool negrita, bool cursiva);

    FontMapPtr mapa_;
    PangoContextPtr contexto_;
    LayoutPtr libre_;
    std::unordered_map<std::string, std::string> familias_;
    std::unordered_map<std::string, std::unique_ptr<TFuente>> fuentes_;
    GlyphStringPtr trabajo_;
    // The font asked for last, as asked: the texts of a table ask for one font in a row.
    struct TUltima {
        std::string familia;
        double puntos = 0;
        bool negrita = false, cursiva = false;
        TFuente* fuente = nullptr;
    } ultima_;
};

}  // namespace qv::render
