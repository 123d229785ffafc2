#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <vector>

namespace qv::render {

// The drawing steps the record painters use, in cairo's model: a current path in user
// units, a transformation, a source (a colour or a linear gradient) and a save/restore
// stack. Two writers draw them: cairo (PNG and SVG pages) and the PDF writer.
class TSuperficie {
  public:
    struct TParada {
        double pos, r, g, b, a;
    };

    virtual ~TSuperficie() = default;

    virtual void Guardar() = 0;
    virtual void Restaurar() = 0;
    virtual void Trasladar(double x, double y) = 0;
    virtual void Escalar(double sx, double sy) = 0;
    virtual void Rotar(double radianes) = 0;
    virtual cairo_matrix_t Matriz() const = 0;
    virtual void PonerMatriz(const cairo_matrix_t& m) = 0;

    virtual void MoverA(double x, double y) = 0;
    virtual void LineaA(double x, double y) = 0;
    virtual void Rectangulo(double x, double y, double w, double h) = 0;
    // Adds a line from the current point (when there is one) to the arc's start, as cairo.
    virtual void Arco(double xc, double yc, double radio, double desde, double hasta) = 0;
    virtual void NuevoSubtrazo() = 0;
    virtual void CerrarTrazo() = 0;

    virtual void Rellenar(bool conservar = false) = 0;
    virtual void Trazar() = 0;
    virtual void Recortar() = 0;
    virtual void ReglaPar(bool parImpar) = 0;

    virtual void Color(double r, double g, double b, double a = 1) = 0;
    // A gradient along (x0,y0)-(x1,y1) in the current user space, padded at both ends.
    virtual void Degradado(double x0, double y0, double x1, double y1,
                           const std::vector<TParada>& paradas) = 0;
    virtual void Grosor(double mm) = 0;
    virtual void Extremo(cairo_line_cap_t c) = 0;
    virtual void Union(cairo_line_join_t u) = 0;
    virtual void Discontinuo(const double* trazos, int n) = 0;
    // Raster pages only: hard edges for whole-pixel modules.
    virtual void SinSuavizado() = 0;

    // What is drawn between the two is painted at the end with opacity `alfa`.
    virtual void EmpezarGrupo() = 0;
    virtual void TerminarGrupo(double alfa) = 0;

    // The picture with its top-left corner at the user origin, one unit per pixel.
    virtual void Imagen(cairo_surface_t* imagen) = 0;
    // Glyphs of a scaled font at user positions on their baselines, in the source colour.
    // `caracteres` (may be null) holds the character each glyph shows, for text search.
    virtual void Glifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                        const char32_t* caracteres) = 0;
    // A laid-out line with its baseline starting at (x, y); a whole layout with its top-left
    // corner at (x, y). Runs without a colour of their own take the source colour.
    virtual void LineaPango(PangoLayoutLine* linea, double x, double y) = 0;
    virtual void LayoutPango(PangoLayout* layout, double x, double y) = 0;
};

// Saves the surface's state and restores it at scope end.
class TGuardado {
  public:
    explicit TGuardado(TSuperficie& s) : s_(s) { s_.Guardar(); }
    ~TGuardado() { s_.Restaurar(); }
    TGuardado(const TGuardado&) = delete;
    TGuardado& operator=(const TGuardado&) = delete;

  private:
    TSuperficie& s_;
};

}  // namespace qv::render
