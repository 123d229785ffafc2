/*
 * Carries out the drawing steps that take more than one cairo call, acting at once on the shared
 * context, whose source and current point carry over from one step to the next.
 */
#include "engine/render/TSuperficieCairo.h"

#include <pango/pangocairo.h>

#include "engine/render/CairoRecursos.h"

namespace qv::render {

cairo_matrix_t TSuperficieCairo::Matriz() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return m;
}

void TSuperficieCairo::Degradado(double x0, double y0, double x1, double y1,
                                 const std::vector<TParada>& paradas) {
    // The context takes its own reference to the pattern, so p may go at scope end.
    PatternPtr p(cairo_pattern_create_linear(x0, y0, x1, y1));
    for (const TParada& s : paradas)
        cairo_pattern_add_color_stop_rgba(p.get(), s.pos, s.r, s.g, s.b, s.a);
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, p.get());
}

void TSuperficieCairo::TerminarGrupo(double alfa) {
    // The group is left as the source, so a later fill needs its colour set again.
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alfa);
}

void TSuperficieCairo::Imagen(cairo_surface_t* imagen) {
    cairo_set_source_surface(cr_, imagen, 0, 0);
    // The filter belongs to the pattern just made by the line above, so the order matters.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
}

void TSuperficieCairo::Glifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                              const char32_t*) {
    cairo_set_scaled_font(cr_, fuente);
    cairo_show_glyphs(cr_, glifos, n);
}

void TSuperficieCairo::LineaPango(PangoLayoutLine* linea, double x, double y) {
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout_line(cr_, linea);
    // Drops the current point, or a following LineaA or Arco would join to it.
    cairo_new_path(cr_);
}

void TSuperficieCairo::LayoutPango(PangoLayout* layout, double x, double y) {
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    cairo_new_path(cr_);
}

}  // namespace qv::render
