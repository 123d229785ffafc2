/*
 * Forwards the drawing steps to one cairo context, mostly one call each, and keeps no state
 * besides the pointer. Path, matrix, source and clip all live in the context, so calls made on it
 * directly mix with these.
 */
#pragma once

#include "engine/render/TSuperficie.h"

namespace qv::render {

// The drawing steps on a cairo context (PNG and SVG pages, and PDF through cairo).
class TSuperficieCairo final : public TSuperficie {
  public:
    // The context is borrowed: it must outlive this object, which never destroys it.
    explicit TSuperficieCairo(cairo_t* cr) : cr_(cr) {}

    // The current path is not part of what cairo saves, so a path begun inside a save survives the
    // restore.
    void Guardar() override { cairo_save(cr_); }
    void Restaurar() override { cairo_restore(cr_); }
    void Trasladar(double x, double y) override { cairo_translate(cr_, x, y); }
    void Escalar(double sx, double sy) override { cairo_scale(cr_, sx, sy); }
    void Rotar(double radianes) override { cairo_rotate(cr_, radianes); }
    cairo_matrix_t Matriz() const override;
    // Replaces the matrix instead of multiplying it, so a value read from Matriz puts it back
    // exactly.
    void PonerMatriz(const cairo_matrix_t& m) override { cairo_set_matrix(cr_, &m); }

    void MoverA(double x, double y) override { cairo_move_to(cr_, x, y); }
    void LineaA(double x, double y) override { cairo_line_to(cr_, x, y); }
    void Rectangulo(double x, double y, double w, double h) override {
        cairo_rectangle(cr_, x, y, w, h);
    }
    // Angles grow from desde to hasta; when hasta is smaller, cairo adds whole turns until it is
    // not.
    void Arco(double xc, double yc, double radio, double desde, double hasta) override {
        cairo_arc(cr_, xc, yc, radio, desde, hasta);
    }
    void NuevoSubtrazo() override { cairo_new_sub_path(cr_); }
    void CerrarTrazo() override { cairo_close_path(cr_); }

    void Rellenar(bool conservar) override {
        conservar ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
    }
    void Trazar() override { cairo_stroke(cr_); }
    void Recortar() override { cairo_clip(cr_); }
    void ReglaPar(bool parImpar) override {
        cairo_set_fill_rule(cr_, parImpar ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    }

    void Color(double r, double g, double b, double a) override {
        cairo_set_source_rgba(cr_, r, g, b, a);
    }
    void Degradado(double x0, double y0, double x1, double y1,
                   const std::vector<TParada>& paradas) override;
    void Grosor(double mm) override { cairo_set_line_width(cr_, mm); }
    void Extremo(cairo_line_cap_t c) override { cairo_set_line_cap(cr_, c); }
    void Union(cairo_line_join_t u) override { cairo_set_line_join(cr_, u); }
    // With n at 0 the line is solid again; the last 0 starts the pattern at its first dash.
    void Discontinuo(const double* trazos, int n) override { cairo_set_dash(cr_, trazos, n, 0); }
    void SinSuavizado() override { cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE); }

    // Also saves the context's state, which TerminarGrupo restores, so the two must pair like
    // Guardar and Restaurar.
    void EmpezarGrupo() override { cairo_push_group(cr_); }
    void TerminarGrupo(double alfa) override;

    void Imagen(cairo_surface_t* imagen) override;
    void Glifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                const char32_t* caracteres) override;
    void LineaPango(PangoLayoutLine* linea, double x, double y) override;
    void LayoutPango(PangoLayout* layout, double x, double y) override;

  private:
    cairo_t* cr_;
};

}  // namespace qv::render
