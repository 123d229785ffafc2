#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/render/CairoRecursos.h"
#include "engine/render/TDiagnosticoRender.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TMapaFuentes.h"
#include "engine/render/TRegistro.h"

namespace qv::render {

// Texts, formatted texts (styled runs) and rich texts. Lines are laid out as the engine's
// paginator counts them: each line (size + spacing) points high. Where real font metrics
// need more room than the box gives, a wrapped text is condensed until it fits; what still
// does not fit is clipped to the box. Both are counted in the diagnostics. Only what can
// show is laid out and drawn: a box that clips stops after its last visible line, and a
// long unwrapped line is measured cheaply and drawn where it crosses the box.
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

    // Tests: the most bytes a piece of laid-out text takes (unless one line needs more), so
    // that a short text goes through as many pieces as a long one.
    void LimitarPiezas(std::size_t bytes) { piezaMaxima_ = std::max<std::size_t>(1, bytes); }

    // Lines the engine's paginator gives a text in a box `anchoMm` wide (its estimate
    // without font metrics: 0.52 of the size per character, breaks after blanks); counting
    // stops once past `tope`.
    static int LineasEstimadas(std::string_view texto, double anchoMm, double puntos, bool ajuste,
                               int tope = std::numeric_limits<int>::max());

  private:
    // Characters no installed font has: pango gives them its unknown glyph, which each
    // surface draws as a visible box; the warning names them and the object, once.
    void AvisarSinFuente(PangoLayoutLine* linea);
    void AvisarSinFuente(PangoLayout* layout);
    std::string idActual_;  // the object being drawn, for the warning
    void Identificar(const TRegistro& r);  // sets idActual_

    struct TLinea {
        PangoLayoutLine* linea;  // null: a long unwrapped line, drawn by parts
        double ancho;            // points
        double alto;             // points, as the engine counts it (rich texts: as pango does)
        double x = 0, base = 0;  // rich texts: place in its layout, baseline below its top
        std::size_t inicio = 0, fin = 0;             // bytes of a long line
        std::size_t primeraMedida = 0, medidas = 0;  // its measured parts in medidas_
        std::size_t primeraParte = 0, partes = 0;    // its laid-out parts in partes_
        bool desdeFin = false;  // its parts are placed from its end, not its start
    };
    // A laid-out part of a long line, `x` points from the line's start (or end).
    struct TParte {
        PangoLayoutLine* linea;
        double x;
    };
    struct TMedida {
        std::size_t ini, fin;
        double x, ancho;  // points
    };
    struct TIndiceAtributos;
    // What a box lays out: the text, its font and attributes, the width its lines wrap at
    // and how tall the engine counts them.
    struct TComposicion {
        TComposicion();
        ~TComposicion();
        std::string_view texto;
        const PangoFontDescription* fuente = nullptr;
        PangoAttrList* atributos = nullptr;       // over the whole text, or null
        TMapaFuentes::TFuente* glifos = nullptr;  // measures long lines when it has the glyphs
        bool justificar = false;
        double ancho = -1;  // points; below 0 lines are not wrapped
        double puntos = 10, puntosMax = 10;
        // Engine height of a line inside and at the end of a paragraph.
        double medio = 10, fin = 10;
        const Array* finales = nullptr;
        bool altosPango = false;  // rich texts: pango's own line heights and places
        mutable std::unique_ptr<TIndiceAtributos> indice;  // of `atributos`, made when needed
    };
    // Lays the lines out, piece by piece, until their heights pass `tope` points or the text
    // ends (then true); `alto` is their height. Long unwrapped lines are only marked.
    bool Componer(const TComposicion& c, double tope, double& alto);
    PangoLayout* Pieza(const TComposicion& c, std::size_t ini, std::size_t fin, bool ajuste);
    double AnchoParte(const TComposicion& c, std::size_t ini, std::size_t fin);
    // Measures the long line `li` by parts, from its end when `desdeFin`, until `hasta`
    // points; its width (a lower bound when not measured whole).
    double MedirLarga(const TComposicion& c, TLinea& li, bool desdeFin, double hasta);
    // Lays out the measured parts of `li` that fall in [u0, u1] (points along the line).
    void PartesVisibles(const TComposicion& c, TLinea& li, double u0, double u1);

    TMapaFuentes& fuentes_;
    TDiagnosticoRender& diag_;
    std::vector<cairo_glyph_t> glifos_;
    std::vector<char32_t> caracteres_;
    std::vector<TLinea> lineas_;
    std::vector<TParte> partes_;
    std::vector<TMedida> medidas_;
    std::vector<LayoutPtr> piezas_;  // the layouts lineas_ and partes_ point into
    std::size_t piezaMaxima_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace qv::render
