/*
 * Ties cairo, pango and glib objects to C++ scopes through unique_ptr aliases whose deleters carry
 * the release function in their type. A handle takes over one reference, so a pointer merely
 * borrowed from a library getter needs its own reference before it goes into one. CairoGuardado
 * applies the same scope rule to the drawing state instead of to an object.
 */
#pragma once

// Owning handles for cairo, pango and glib objects: each releases its object with the
// library's own call, so no drawing path leaks on an early return.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

namespace qv::render {

template <class T, void (*Liberar)(T*)>
struct Liberador {
    void operator()(T* p) const noexcept {
        if (p) Liberar(p);
    }
};

// g_object_unref takes an untyped pointer, so it does not fit the void (*)(T*) parameter of
// Liberador; hence the second deleter template.
inline void LiberarGObject(void* p) {
    g_object_unref(p);
}
template <class T>
struct LiberadorGObject {
    void operator()(T* p) const noexcept {
        if (p) LiberarGObject(p);
    }
};

using CairoPtr = std::unique_ptr<cairo_t, Liberador<cairo_t, cairo_destroy>>;
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Liberador<cairo_surface_t, cairo_surface_destroy>>;
using PatternPtr =
    std::unique_ptr<cairo_pattern_t, Liberador<cairo_pattern_t, cairo_pattern_destroy>>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t,
                                       Liberador<cairo_font_options_t, cairo_font_options_destroy>>;
using FontDescPtr = std::unique_ptr<PangoFontDescription,
                                    Liberador<PangoFontDescription, pango_font_description_free>>;
using AttrListPtr = std::unique_ptr<PangoAttrList, Liberador<PangoAttrList, pango_attr_list_unref>>;
using FontMetricsPtr =
    std::unique_ptr<PangoFontMetrics, Liberador<PangoFontMetrics, pango_font_metrics_unref>>;
using GlyphStringPtr =
    std::unique_ptr<PangoGlyphString, Liberador<PangoGlyphString, pango_glyph_string_free>>;
using LayoutPtr = std::unique_ptr<PangoLayout, LiberadorGObject<PangoLayout>>;
using PangoContextPtr = std::unique_ptr<PangoContext, LiberadorGObject<PangoContext>>;
using PangoFontPtr = std::unique_ptr<PangoFont, LiberadorGObject<PangoFont>>;
using FontMapPtr = std::unique_ptr<PangoFontMap, LiberadorGObject<PangoFontMap>>;

// Saves the cairo state and restores it at scope end.
class CairoGuardado {
  public:
    // The context is borrowed and must outlive the guard. Nested guards on one context have to end
    // in reverse order, which block scope gives.
    explicit CairoGuardado(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }
    ~CairoGuardado() { cairo_restore(cr_); }
    // A copy would call cairo_restore twice for one cairo_save, which puts the context in an error
    // state.
    CairoGuardado(const CairoGuardado&) = delete;
    CairoGuardado& operator=(const CairoGuardado&) = delete;

  private:
    cairo_t* cr_;
};

}  // namespace qv::render
