#pragma once

#include <cairo.h>

#include <string_view>
#include <vector>

#include "engine/render/TDiagnosticoRender.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TMapaFuentes.h"
#include "engine/render/TRegistro.h"

namespace qv::render {

// Texts, formatted texts (styled runs) and rich texts. Lines are laid out as the engine's
// paginator counts them: each line (size + spacing) points high. Where real font metrics
// need more room than the box gives, a wrapped text is condensed until it fits; what still
// does not fit is clipped to the box. Both are counted in the diagnostics.
class TDibujoTexto {
  public:
    TDibujoTexto(TMapaFuentes& fuentes, TDiagnosticoRender& diag)
        : fuentes_(fuentes), diag_(diag) {}

    // "texto" and "texto_formateado" records.
    void Texto(const TLienzo& l, const TRegistro& r);
    // "texto_enriquecido": the HTML content with its styles; RTF and plain content as plain text.
    void TextoEnriquecido(const TLienzo& l, const TRegistro& r);
    // One line of text in a box (mm), shrunk to fit: captions of barcodes and charts.
    // `alinear`: 'l', 'c' or 'r'.
    void Rotulo(const TLienzo& l, std::string_view texto, double x, double y, double w, double h,
                std::string_view familia, double puntos, bool negrita, const TColor& color,
                char alinear);

    // Lines the engine's paginator gives a text in a box `anchoMm` wide (its estimate
    // without font metrics: 0.52 of the size per character, breaks after blanks).
    static int LineasEstimadas(std::string_view texto, double anchoMm, double puntos, bool ajuste);

  private:
    struct TLinea {
        PangoLayoutLine* linea;
        double ancho;  // points
        double alto;   // points, as the engine counts it
    };
    // Lays the layout's lines out with engine heights; answers the block's height.
    double Lineas(PangoLayout* layout, const TRegistro& r, double puntos,
                  std::vector<TLinea>& out) const;

    TMapaFuentes& fuentes_;
    TDiagnosticoRender& diag_;
    std::vector<cairo_glyph_t> glifos_;
    std::vector<char32_t> caracteres_;
    std::vector<TLinea> lineas_;
};

}  // namespace qv::render
