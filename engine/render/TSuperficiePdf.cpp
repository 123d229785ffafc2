/*
 * Turns the drawing calls of TSuperficie into a PDF content stream. State changes are only noted
 * in estado_, a stack that Guardar and Restaurar push and pop; operators are written when
 * something is painted, and only where a value differs from what the stream already has, kept in
 * its `e`. Paths are stored in device points as they are built, and a fill, stroke or clip then
 * uses them. flujos_ is a second stack, with the page's stream at the bottom and one more for each
 * open group. Pango text arrives through a PangoRenderer subclass. Terminar gives the stream away,
 * so it comes last.
 */
#include "engine/render/TSuperficiePdf.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>

#include "engine/render/TDocumentoPdf.h"
#include "engine/render/TFuentePdf.h"

// Pango lays out, this renderer hands its glyph runs and rules to the PDF surface, with the
// text each glyph shows.
struct QvPangoPdf {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    PangoRenderer padre;
    // Not owned. It is set again before each drawing call.
    qv::render::TSuperficiePdf* superficie;
};
struct QvPangoPdfClass {
    PangoRendererClass padre;
};
// Makes qv_pango_pdf_get_type and expects the init and class_init functions further down under
// exactly these name prefixes.
G_DEFINE_TYPE(QvPangoPdf, qv_pango_pdf, PANGO_TYPE_RENDERER)

namespace {

using qv::render::TSuperficiePdf;

// Pango units per user unit, 1024: a Pango length of 2560 is 2.5 user units.
constexpr double kPango = PANGO_SCALE;

// The colour of a part when the run gives one; false: the source colour.
bool ColorParte(PangoRenderer* r, PangoRenderPart parte, double* rgba) {
    // Null means that the run sets no colour for this part, and rgba is then left unfilled.
    const PangoColor* c = pango_renderer_get_color(r, parte);
    if (!c) return false;
    rgba[0] = c->red / 65535.0;
    rgba[1] = c->green / 65535.0;
    rgba[2] = c->blue / 65535.0;
    const guint16 a = pango_renderer_get_alpha(r, parte);
    // Pango gives 0 for an opacity that was not set. It is passed on as -1, and each caller picks
    // its own default.
    rgba[3] = a ? a / 65535.0 : -1;
    return true;
}

// Collects a run's glyphs, in user units, with the characters each one shows, and hands them over
// in one call. `texto` and `item` are null when Pango gives no text; the glyphs are then drawn
// with empty strings.
void DibujarGlifos(PangoRenderer* r, PangoFont* font, PangoGlyphString* glifos, int x, int y,
                   const char* texto, const PangoGlyphItem* item) {
    auto* self = reinterpret_cast<QvPangoPdf*>(r);
    // Only a cairo font can give the scaled font that the PDF writer works from.
    if (!font || !PANGO_IS_CAIRO_FONT(font)) return;
    cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    if (!sf) return;
    std::vector<cairo_glyph_t> gs;
    std::vector<std::u32string> textos;
    gs.reserve(static_cast<std::size_t>(glifos->num_glyphs));
    // Where each glyph's cluster text ends: the least cluster start after the glyph that is
    // greater than its own (-1: the item's end). Worked out in one pass from the end; a scan
    // per cluster would be quadratic in a long run.
    std::vector<int> finCluster;
    if (texto && item && glifos->num_glyphs > 0) {
        const int n = glifos->num_glyphs;
        const int* c = glifos->log_clusters;
        finCluster.assign(static_cast<std::size_t>(n), -1);
        bool creciente = true, decreciente = true;
        for (int i = 1; i < n; ++i) {
            creciente = creciente && c[i] >= c[i - 1];
            decreciente = decreciente && c[i] <= c[i - 1];
        }
        if (creciente) {
            // Each glyph takes the next different start, and glyphs of the same cluster share it:
            // starts 0, 0, 3, 5 give ends 3, 3, 5 and -1 for the last.
            for (int i = n - 2; i >= 0; --i)
                finCluster[i] = c[i + 1] != c[i] ? c[i + 1] : finCluster[i + 1];
        } else if (!decreciente) {
            std::set<int> despues;
            for (int i = n - 1; i >= 0; --i) {
                const auto it = despues.upper_bound(c[i]);
                finCluster[i] = it == despues.end() ? -1 : *it;
                despues.insert(c[i]);
            }
        }
    }
    int avance = 0;
    for (int i = 0; i < glifos->num_glyphs; ++i) {
        const PangoGlyphInfo& gi = glifos->glyphs[i];
        // The glyph's own offset moves only that glyph, while `avance` carries the widths of those
        // before it: x 1024, avance 2048 and offset 512 give 3.5.
        const double gx = (x + avance + gi.geometry.x_offset) / kPango;
        const double gy = (y + gi.geometry.y_offset) / kPango;
        // Added before the test for an empty glyph, so that one which draws nothing still takes up
        // its width.
        avance += gi.geometry.width;
        if (gi.glyph == PANGO_GLYPH_EMPTY) continue;
        // A character no font has is drawn as the font's .notdef glyph (a box), as cairo
        // draws a box for it, and keeps its character for copying.
        const PangoGlyph glifo = (gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? 0 : gi.glyph;
        std::u32string t;
        // The first glyph of a cluster carries the cluster's characters.
        if (texto && item && (i == 0 || glifos->log_clusters[i] != glifos->log_clusters[i - 1])) {
            // Cluster starts count bytes from the start of the item, so its offset in the whole
            // text is added.
            const int desde = item->item->offset + glifos->log_clusters[i];
            int hasta = item->item->offset + item->item->length;
            if (finCluster[i] >= 0) hasta = std::min(hasta, item->item->offset + finCluster[i]);
            for (const char* p = texto + desde; p < texto + hasta;) {
                const gunichar c = g_utf8_get_char_validated(p, texto + hasta - p);
                // The two values stand for invalid and for incomplete UTF-8. Reading stops there,
                // and the characters before it are kept.
                if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
                t += static_cast<char32_t>(c);
                p = g_utf8_next_char(p);
            }
        }
        // The two vectors grow together, so that textos[i] always belongs to gs[i].
        gs.push_back(cairo_glyph_t{glifo, gx, gy});
        textos.push_back(std::move(t));
    }
    if (gs.empty()) return;
    double rgba[4];
    const bool propio = ColorParte(r, PANGO_RENDER_PART_FOREGROUND, rgba);
    // A null colour asks for the surface's source colour, gradient included.
    self->superficie->GlifosConTexto(sf, gs.data(), static_cast<int>(gs.size()), textos.data(),
                                     propio ? rgba : nullptr);
}

// Reached when Pango has glyphs but no text for them.
void PangoGlifos(PangoRenderer* r, PangoFont* font, PangoGlyphString* glifos, int x, int y) {
    DibujarGlifos(r, font, glifos, x, y, nullptr, nullptr);
}

// Pango calls this one when it has the text, which is what makes the words in the PDF searchable.
void PangoElemento(PangoRenderer* r, const char* texto, PangoGlyphItem* item, int x, int y) {
    DibujarGlifos(r, item->item->analysis.font, item->glyphs, x, y, texto, item);
}

// Rules and backgrounds: a filled path in the part's colour.
void Relleno(PangoRenderer* r, PangoRenderPart parte, std::initializer_list<double> puntos) {
    // The points come as x, y pairs in user units. Saving and restoring the state keeps the part's
    // colour from becoming the source colour of what is drawn next.
    auto* self = reinterpret_cast<QvPangoPdf*>(r);
    TSuperficiePdf& s = *self->superficie;
    double rgba[4];
    const bool propio = ColorParte(r, parte, rgba);
    s.Guardar();
    if (propio) {
        // An opacity that was not set means opaque here, unlike for glyphs, which take the
        // source's.
        s.Color(rgba[0], rgba[1], rgba[2], rgba[3] < 0 ? 1 : rgba[3]);
    }
    s.NuevoSubtrazo();
    const double* p = puntos.begin();
    s.MoverA(p[0], p[1]);
    for (std::size_t i = 2; i + 1 < puntos.size(); i += 2) s.LineaA(p[i], p[i + 1]);
    s.CerrarTrazo();
    s.Rellenar(false);
    s.Restaurar();
}

void PangoRectangulo(PangoRenderer* r, PangoRenderPart parte, int x, int y, int w, int h) {
    const double x0 = x / kPango, y0 = y / kPango, x1 = (x + w) / kPango, y1 = (y + h) / kPango;
    Relleno(r, parte, {x0, y0, x1, y0, x1, y1, x0, y1});
}

void PangoTrapecio(PangoRenderer* r, PangoRenderPart parte, double y1, double x11, double x21,
                   double y2, double x12, double x22) {
    Relleno(r, parte, {x11 / kPango, y1 / kPango, x21 / kPango, y1 / kPango, x22 / kPango,
                       y2 / kPango, x12 / kPango, y2 / kPango});
}

// Drawn as a straight bar at half the height given and a quarter as thick: a height of 1024 puts
// it 512 down and makes it 256 thick. The minimum of one unit keeps it from vanishing.
void PangoOndulado(PangoRenderer* r, int x, int y, int w, int h) {
    PangoRectangulo(r, PANGO_RENDER_PART_UNDERLINE, x, y + h / 2, w, std::max(h / 4, 1));
}

}  // namespace

static void qv_pango_pdf_init(QvPangoPdf* self) {
    self->superficie = nullptr;
}

// The slots not set here keep PangoRenderer's own behaviour.
static void qv_pango_pdf_class_init(QvPangoPdfClass* k) {
    PangoRendererClass* r = PANGO_RENDERER_CLASS(k);
    r->draw_glyphs = PangoGlifos;
    r->draw_glyph_item = PangoElemento;
    r->draw_rectangle = PangoRectangulo;
    r->draw_trapezoid = PangoTrapecio;
    r->draw_error_underline = PangoOndulado;
}

namespace qv::render {
namespace {

// NaN differs from every number, itself included, so a field of the written state that holds it
// forces the next value to be written.
const double kNada = std::numeric_limits<double>::quiet_NaN();

// Tells whether the matrix only turns, mirrors and scales evenly, so that a round pen stays round
// and `escala` alone gives the line width. Scaling by (2, 2) is true with 2; scaling by (2, 1) is
// false. The tolerance grows with the matrix, to allow for rounding after a turn.
bool Similar(const cairo_matrix_t& m, double& escala) {
    const double e = 1e-9 * (std::fabs(m.xx) + std::fabs(m.yy) + std::fabs(m.xy) + std::fabs(m.yx));
    const bool giro = std::fabs(m.xx - m.yy) <= e && std::fabs(m.xy + m.yx) <= e;
    const bool espejo = std::fabs(m.xx + m.yy) <= e && std::fabs(m.xy - m.yx) <= e;
    escala = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    return giro || espejo;
}

}  // namespace

TSuperficiePdf::TSuperficiePdf(TDocumentoPdf& doc, const cairo_matrix_t& inicial) : doc_(doc) {
    // The bottom entry, which Restaurar never removes, so estado_.back() can always be used.
    estado_.emplace_back();
    estado_.back().ctm = inicial;
    // The stream starts from the PDF defaults, in points from the top-left corner.
    TFlujo f;
    f.e = TEmitido{0, 0, 0, 0, 0, 0, "", "", 1, 1, 0, 0, "[] 0 d\n"};
    // Kept apart because SincronizarRecorte goes back to it when it undoes the clips.
    f.inicial = f.e;
    // Room for a page like the last one (and its enclosing q/Q), so that the stream is not
    // copied as it grows: the pages of a report are alike.
    const std::size_t ultima = doc.TamanoUltimaPagina();
    f.c.reserve(std::max<std::size_t>(32 * 1024, ultima + ultima / 8 + 64));
    // Turns the axis so that y runs down: on a page 842 points high, device y 0 lands at 842, the
    // top edge. The q after it opens the level that a change of clip can close and open again
    // without losing this matrix.
    f.c = "1 0 0 -1 0 ";
    TDocumentoPdf::Numero(f.c, doc.Alto());
    f.c += " cm\nq\n";
    flujos_.push_back(std::move(f));
}

TSuperficiePdf::~TSuperficiePdf() {
    // The renderer exists only if some Pango text was drawn.
    if (pango_) g_object_unref(pango_);
}

void TSuperficiePdf::Num(double v) {
    TDocumentoPdf::Numero(flujos_.back().c, v);
}

// Groups still open are closed as opaque, and the last Q matches the q written by the constructor.
// The stream is moved out, so nothing may be drawn afterwards.
std::string TSuperficiePdf::Terminar() {
    while (flujos_.size() > 1) TerminarGrupo(1);
    flujos_.back().c += "Q\n";
    return std::move(flujos_.back().c);
}

// Only the copy in memory is pushed; no q is written, since the stream catches up at the next
// painting step.
void TSuperficiePdf::Guardar() {
    estado_.push_back(estado_.back());
}

void TSuperficiePdf::Restaurar() {
    // An extra call does nothing, because the bottom state has to remain.
    if (estado_.size() > 1) estado_.pop_back();
}

// As in cairo, the shift comes before the transformation already in force, so it is measured in
// current user units. Points already in the path are in device space and do not move.
void TSuperficiePdf::Trasladar(double x, double y) {
    cairo_matrix_translate(&estado_.back().ctm, x, y);
}

void TSuperficiePdf::Escalar(double sx, double sy) {
    cairo_matrix_scale(&estado_.back().ctm, sx, sy);
}

void TSuperficiePdf::Rotar(double radianes) {
    cairo_matrix_rotate(&estado_.back().ctm, radianes);
}

void TSuperficiePdf::PonerMatriz(const cairo_matrix_t& m) {
    estado_.back().ctm = m;
}

void TSuperficiePdf::Dispositivo(double& x, double& y) const {
    cairo_matrix_transform_point(&estado_.back().ctm, &x, &y);
}

// Holds up to six numbers, which is what a curve needs; the places not given stay zero.
void TSuperficiePdf::Agregar(char op, std::initializer_list<double> v) {
    TPunto p{op, {0, 0, 0, 0, 0, 0}};
    std::size_t i = 0;
    for (double d : v) p.v[i++] = d;
    ruta_.push_back(p);
}

void TSuperficiePdf::MoverA(double x, double y) {
    Dispositivo(x, y);
    Agregar('m', {x, y});
    hayPunto_ = true;
    // The current point and the start of the sub-path, both in device space. CerrarTrazo goes back
    // to the latter.
    px_ = sx_ = x;
    py_ = sy_ = y;
}

void TSuperficiePdf::LineaA(double x, double y) {
    Dispositivo(x, y);
    // With no current point a line only starts a sub-path, as in cairo.
    if (!hayPunto_) {
        Agregar('m', {x, y});
        hayPunto_ = true;
        sx_ = x;
        sy_ = y;
    } else {
        Agregar('l', {x, y});
    }
    px_ = x;
    py_ = y;
}

void TSuperficiePdf::Rectangulo(double x, double y, double w, double h) {
    const cairo_matrix_t& m = estado_.back().ctm;
    double x0 = x, y0 = y;
    Dispositivo(x0, y0);
    // With no turn or skew the rectangle stays one entry, written later as a single operator. Its
    // sides take the scale and may come out negative under a mirror; 10 by 5 mm at 2.8346 points
    // per mm is stored as 28.35 by 14.17.
    if (m.xy == 0 && m.yx == 0) {
        Agregar('r', {x0, y0, w * m.xx, h * m.yy});
        ruta_.back().op = 'r';
    } else {
        MoverA(x, y);
        LineaA(x + w, y);
        LineaA(x + w, y + h);
        LineaA(x, y + h);
        CerrarTrazo();
        return;
    }
    // As cairo: the rectangle is a closed sub-path, the current point its corner.
    hayPunto_ = true;
    px_ = sx_ = x0;
    py_ = sy_ = y0;
}

// PDF has no arc operator, so the arc is cut into cubic curves. The control points are worked out
// in user space and then transformed, which turns a circle into the right ellipse when the scale
// is uneven.
void TSuperficiePdf::Arco(double xc, double yc, double radio, double desde, double hasta) {
    constexpr double kDosPi = 2 * std::numbers::pi;
    if (!std::isfinite(desde) || !std::isfinite(hasta) || !std::isfinite(radio)) return;
    // An end before the start goes forward by whole turns: from pi to 0 becomes from pi to 2 pi.
    // More than a full turn is then cut to one.
    if (hasta < desde) hasta = desde + std::fmod(hasta - desde, kDosPi) + kDosPi;
    if (hasta - desde > kDosPi) hasta = desde + kDosPi;
    const double x0 = xc + radio * std::cos(desde), y0 = yc + radio * std::sin(desde);
    if (hayPunto_)
        LineaA(x0, y0);
    else
        MoverA(x0, y0);
    // A radius of zero still leaves its centre in the path, through the line or move just made.
    if (radio <= 0) return;
    // A quarter turn per piece at most. The small amount taken off keeps rounding from giving a
    // full circle a fifth piece.
    const int piezas = std::max(1, static_cast<int>(std::ceil((hasta - desde) / (std::numbers::pi / 2) - 1e-9)));
    const double paso = (hasta - desde) / piezas;
    // Length of the control arms relative to the radius, for a piece of this angle: about 0.5523
    // for a quarter turn.
    const double k = 4.0 / 3.0 * std::tan(paso / 4);
    double a = desde;
    for (int i = 0; i < piezas; ++i, a += paso) {
        const double b = a + paso;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        double x1 = xc + radio * (ca - k * sa), y1 = yc + radio * (sa + k * ca);
        double x2 = xc + radio * (cb + k * sb), y2 = yc + radio * (sb - k * cb);
        double x3 = xc + radio * cb, y3 = yc + radio * sb;
        Dispositivo(x1, y1);
        Dispositivo(x2, y2);
        Dispositivo(x3, y3);
        Agregar('c', {x1, y1, x2, y2, x3, y3});
        px_ = x3;
        py_ = y3;
    }
}

// After closing, the current point is the start of the sub-path, so a following LineaA goes on
// from there.
void TSuperficiePdf::CerrarTrazo() {
    if (!hayPunto_) return;
    Agregar('h', {});
    px_ = sx_;
    py_ = sy_;
}

// Writes the stored path in device points or, given `inversa`, in the user units that Trazar sets
// up for an uneven scale.
void TSuperficiePdf::EscribirRuta(std::string& destino, const cairo_matrix_t* inversa) const {
    TEscrituraPdf c(destino);
    auto punto = [&](double x, double y) {
        if (inversa) cairo_matrix_transform_point(inversa, &x, &y);
        c.NumeroYEspacio(x).NumeroYEspacio(y);
    };
    for (const TPunto& p : ruta_) {
        switch (p.op) {
            case 'm':
                punto(p.v[0], p.v[1]);
                c.Texto("m\n");
                break;
            case 'l':
                punto(p.v[0], p.v[1]);
                c.Texto("l\n");
                break;
            case 'c':
                punto(p.v[0], p.v[1]);
                punto(p.v[2], p.v[3]);
                punto(p.v[4], p.v[5]);
                c.Texto("c\n");
                break;
            case 'h':
                c.Texto("h\n");
                break;
            case 'r':
                // The rectangle was aligned in device space and may not be after the inverse, so
                // its four corners are sent through one by one.
                if (inversa) {
                    const double x = p.v[0], y = p.v[1], w = p.v[2], h = p.v[3];
                    punto(x, y);
                    c.Texto("m\n");
                    punto(x + w, y);
                    c.Texto("l\n");
                    punto(x + w, y + h);
                    c.Texto("l\n");
                    punto(x, y + h);
                    c.Texto("l\nh\n");
                } else {
                    for (int i = 0; i < 4; ++i) c.NumeroYEspacio(p.v[i]);
                    c.Texto("re\n");
                }
                break;
        }
    }
}

// PDF can narrow a clip but not widen it, short of going back to an earlier saved state. With A
// then B written, wanting A then C writes "Q q", A and C; with only A written, wanting A then B
// just adds B.
void TSuperficiePdf::SincronizarRecorte() {
    TFlujo& f = flujos_.back();
    const std::shared_ptr<const TRecorte>& deseado = estado_.back().recorte;
    if (deseado == f.recorte) return;
    // The clips to add, innermost last; a clip that is not inside the written one starts
    // over from the stream's own start.
    std::vector<const TRecorte*> agregar;
    const TRecorte* n = deseado.get();
    // Climbs towards the outermost clip and stops at the one already written, or at the one in
    // force where the stream's group began.
    while (n && n != f.recorte.get() && n != f.base.get()) {
        agregar.push_back(n);
        n = n->padre.get();
    }
    if (n != f.recorte.get()) {
        f.c += "Q q\n";
        // The Q has also undone colours, widths and dashes, so the record of them goes back to the
        // start.
        f.e = f.inicial;
    }
    for (auto it = agregar.rbegin(); it != agregar.rend(); ++it) f.c += (*it)->ruta;
    f.recorte = deseado;
}

// PDF sets opacity through a named graphics state and not a number, so the document supplies the
// name. One value is tracked for fills, strokes, images and groups.
void TSuperficiePdf::SincronizarAlfa(double a) {
    TFlujo& f = flujos_.back();
    a = std::clamp(a, 0.0, 1.0);
    if (f.e.alfa == a) return;
    f.c += doc_.Alfa(a);
    f.c += " gs\n";
    f.e.alfa = a;
}

void TSuperficiePdf::SincronizarRelleno(double r, double g, double b, double a,
                                        const std::string& patron) {
    TFlujo& f = flujos_.back();
    if (!patron.empty()) {
        if (f.e.patronRelleno != patron) {
            f.c += "/Pattern cs " + patron + " scn\n";
            f.e.patronRelleno = patron;
            // Choosing a pattern replaces the plain colour in the stream, so the next one must be
            // written even if its numbers are the same.
            f.e.fr = kNada;
        }
    } else if (!(f.e.fr == r && f.e.fg == g && f.e.fb == b) || !f.e.patronRelleno.empty()) {
        TEscrituraPdf(f.c).NumeroYEspacio(r).NumeroYEspacio(g).Numero(b).Texto(" rg\n");
        f.e.fr = r;
        f.e.fg = g;
        f.e.fb = b;
        f.e.patronRelleno.clear();
    }
    SincronizarAlfa(a);
}

void TSuperficiePdf::Rellenar(bool conservar) {
    if (ruta_.empty()) return;
    // Has to come before AbrirMascara: a change of clip may write a Q, which would close the q of
    // the mask.
    SincronizarRecorte();
    const TEstado& e = estado_.back();
    auto antes = AbrirMascara();
    // Comes after the mask is opened, so the colour is set inside its q and forgotten together
    // with it.
    SincronizarRelleno(e.r, e.g, e.b, e.a, e.patron);
    TFlujo& f = flujos_.back();
    EscribirRuta(f.c, nullptr);
    f.c += e.parImpar ? "f*\n" : "f\n";
    CerrarMascara(antes);
    // With `conservar` the path remains, so that the same outline can be stroked after it is
    // filled.
    if (!conservar) {
        ruta_.clear();
        hayPunto_ = false;
    }
}

// Strokes the path and always uses it up. Width and dashes are multiplied by the scale when it is
// even; otherwise the user matrix goes into the stream and the pen is stretched by it, as in
// cairo.
void TSuperficiePdf::Trazar() {
    if (ruta_.empty()) return;
    SincronizarRecorte();
    const TEstado& e = estado_.back();
    TFlujo& f = flujos_.back();
    auto antesMascara = AbrirMascara();
    if (!e.patron.empty()) {
        if (f.e.patronTrazo != e.patron) {
            f.c += "/Pattern CS " + e.patron + " SCN\n";
            f.e.patronTrazo = e.patron;
            f.e.sr = kNada;
        }
    } else if (!(f.e.sr == e.r && f.e.sg == e.g && f.e.sb == e.b) || !f.e.patronTrazo.empty()) {
        TEscrituraPdf(f.c).NumeroYEspacio(e.r).NumeroYEspacio(e.g).Numero(e.b).Texto(" RG\n");
        f.e.sr = e.r;
        f.e.sg = e.g;
        f.e.sb = e.b;
        f.e.patronTrazo.clear();
    }
    SincronizarAlfa(e.a);
    double escala = 1;
    const bool similar = Similar(e.ctm, escala);
    // A stretched user space strokes in its own units: the path goes back into them.
    cairo_matrix_t inversa = e.ctm;
    const bool propio = !similar && cairo_matrix_invert(&inversa) == CAIRO_STATUS_SUCCESS;
    // A matrix with no inverse flattens everything into a line or a point, so nothing is drawn.
    // The mask is closed all the same, to keep q and Q in pairs.
    if (!similar && !propio) {
        CerrarMascara(antesMascara);
        ruta_.clear();
        hayPunto_ = false;
        return;
    }
    // 0.5 mm at 2.8346 points per mm is written as 1.417; under the user matrix it is written as
    // 0.5.
    const double k = propio ? 1 : escala;
    std::optional<TEmitido> antes;
    if (propio) {
        // What is set inside this q ends with its Q, so the written state is kept here and put
        // back after the stroke.
        antes = f.e;
        f.c += "q ";
        TDocumentoPdf::Numeros(f.c, {e.ctm.xx, e.ctm.yx, e.ctm.xy, e.ctm.yy, e.ctm.x0, e.ctm.y0});
        f.c += "cm\n";
        // Widths and dashes now count in other units, so the values in the stream cannot be relied
        // on and are written again.
        f.e.grosor = kNada;
        f.e.trazos = "?";
    }
    const double grosor = e.grosor * k;
    if (f.e.grosor != grosor) {
        Num(grosor);
        f.c += " w\n";
        f.e.grosor = grosor;
    }
    if (f.e.extremo != e.extremo) {
        f.c += e.extremo == CAIRO_LINE_CAP_ROUND ? "1 J\n" : e.extremo == CAIRO_LINE_CAP_SQUARE ? "2 J\n" : "0 J\n";
        f.e.extremo = e.extremo;
    }
    if (f.e.union_ != e.union_) {
        f.c += e.union_ == CAIRO_LINE_JOIN_ROUND ? "1 j\n" : e.union_ == CAIRO_LINE_JOIN_BEVEL ? "2 j\n" : "0 j\n";
        f.e.union_ = e.union_;
    }
    // Solid lines, the most, compare with no dash array made.
    constexpr std::string_view kContinuo = "[] 0 d\n";
    if (!e.trazos.empty() || f.e.trazos != kContinuo) {
        std::string trazos = "[";
        for (double d : e.trazos) {
            TDocumentoPdf::Numero(trazos, d * k);
            trazos += ' ';
        }
        trazos += "] 0 d\n";
        if (f.e.trazos != trazos) {
            f.c += trazos;
            f.e.trazos = trazos;
        }
    }
    EscribirRuta(f.c, propio ? &inversa : nullptr);
    f.c += "S\n";
    if (propio) {
        f.c += "Q\n";
        f.e = std::move(*antes);
    }
    CerrarMascara(antesMascara);
    ruta_.clear();
    hayPunto_ = false;
}

// Adds a link to a chain of clips and writes nothing yet. The links are shared and not changed
// afterwards, so Restaurar undoes a clip just by going back to a state that holds an earlier link.
void TSuperficiePdf::Recortar() {
    auto n = std::make_shared<TRecorte>();
    n->padre = estado_.back().recorte;
    if (ruta_.empty()) {
        // Clipping to nothing hides everything after it.
        n->ruta = "0 0 0 0 re W n\n";
    } else {
        EscribirRuta(n->ruta, nullptr);
        n->ruta += estado_.back().parImpar ? "W* n\n" : "W n\n";
    }
    estado_.back().recorte = std::move(n);
    ruta_.clear();
    hayPunto_ = false;
}

void TSuperficiePdf::Color(double r, double g, double b, double a) {
    TEstado& e = estado_.back();
    e.r = std::clamp(r, 0.0, 1.0);
    e.g = std::clamp(g, 0.0, 1.0);
    e.b = std::clamp(b, 0.0, 1.0);
    e.a = std::clamp(a, 0.0, 1.0);
    // A plain colour replaces the whole source, so a gradient and its mask must go too.
    e.patron.clear();
    e.mascara.clear();
}

void TSuperficiePdf::Degradado(double x0, double y0, double x1, double y1,
                               const std::vector<TParada>& paradas) {
    // Without stops the source stays as it was.
    if (paradas.empty()) return;
    TEstado& e = estado_.back();
    std::vector<double> p;
    for (const TParada& s : paradas) {
        p.insert(p.end(), {std::clamp(s.pos, 0.0, 1.0), std::clamp(s.r, 0.0, 1.0),
                           std::clamp(s.g, 0.0, 1.0), std::clamp(s.b, 0.0, 1.0)});
    }
    // The pattern lives in the page's default space: y up from the bottom edge.
    cairo_matrix_t giro;
    cairo_matrix_init(&giro, 1, 0, 0, -1, 0, doc_.Alto());
    cairo_matrix_t m;
    // The user matrix applies first and the flip second: on a page 842 points high, device y 100
    // becomes 742.
    cairo_matrix_multiply(&m, &e.ctm, &giro);
    e.patron = doc_.Degradado(x0, y0, x1, y1, m, p);
    // One opacity for the whole gradient, or a soft mask when its stops differ.
    e.mascara.clear();
    e.a = std::clamp(paradas.front().a, 0.0, 1.0);
    for (const TParada& s : paradas) {
        if (std::clamp(s.a, 0.0, 1.0) != e.a) {
            std::vector<double> alfas;
            for (const TParada& t : paradas) alfas.insert(alfas.end(), {std::clamp(t.pos, 0.0, 1.0), std::clamp(t.a, 0.0, 1.0)});
            e.mascara = doc_.MascaraDegradado(x0, y0, x1, y1, e.ctm, alfas);
            // The mask now carries the opacity, and any other value here would apply it a second
            // time.
            e.a = 1;
            break;
        }
    }
}

// Turns the mask on inside a q of its own and returns the written state from before, or nothing
// when the source has no mask. The result must go to CerrarMascara, or the mask would stay on for
// what is drawn next.
std::optional<TSuperficiePdf::TEmitido> TSuperficiePdf::AbrirMascara() {
    const TEstado& e = estado_.back();
    if (e.mascara.empty()) return std::nullopt;
    std::optional<TEmitido> antes = flujos_.back().e;
    flujos_.back().c += "q " + e.mascara + " gs\n";
    return antes;
}

void TSuperficiePdf::CerrarMascara(std::optional<TEmitido>& antes) {
    if (!antes) return;
    flujos_.back().c += "Q\n";
    flujos_.back().e = std::move(*antes);
}

// A negative or NaN length, or lengths that add up to zero, give a solid line.
void TSuperficiePdf::Discontinuo(const double* trazos, int n) {
    TEstado& e = estado_.back();
    e.trazos.assign(trazos, trazos + std::max(0, n));
    double total = 0;
    for (double d : e.trazos) {
        // Negated so that NaN is caught as well.
        if (!(d >= 0)) {
            e.trazos.clear();
            return;
        }
        total += d;
    }
    if (total <= 0) e.trazos.clear();
}

void TSuperficiePdf::EmpezarGrupo() {
    Guardar();
    // Writes the clip in the outer stream, while that is still the top one.
    SincronizarRecorte();
    TFlujo f;
    // A transparency group starts opaque and inherits the rest of the state, unknown here.
    f.e = TEmitido{kNada, kNada, kNada, kNada, kNada, kNada, "?", "?", kNada, kNada, -1, -1, "?"};
    f.e.alfa = 1;
    f.inicial = f.e;
    // The outer stream already applies this clip to the group as a whole, so the inner one adds
    // only the clips made after it.
    f.base = f.recorte = estado_.back().recorte;
    f.c = "q\n";
    flujos_.push_back(std::move(f));
}

// The group is drawn as one object, so shapes that overlap inside it do not show through each
// other when `alfa` is below 1. A call with no group open does nothing.
void TSuperficiePdf::TerminarGrupo(double alfa) {
    if (flujos_.size() < 2) return;
    flujos_.back().c += "Q\n";
    const std::string nombre = doc_.Grupo(flujos_.back().c);
    flujos_.pop_back();
    Restaurar();
    // With the group's stream popped, these steps act on the outer one. They come before the
    // drawing operator so that clip and opacity apply to it.
    SincronizarRecorte();
    SincronizarAlfa(alfa);
    flujos_.back().c += nombre + " Do\n";
}

void TSuperficiePdf::Imagen(cairo_surface_t* imagen) {
    if (!imagen || cairo_surface_get_type(imagen) != CAIRO_SURFACE_TYPE_IMAGE) return;
    const int w = cairo_image_surface_get_width(imagen), h = cairo_image_surface_get_height(imagen);
    if (w <= 0 || h <= 0) return;
    SincronizarRecorte();
    // A picture is drawn opaque, whatever the opacity of the source colour.
    SincronizarAlfa(1);
    const std::string nombre = doc_.Imagen(imagen);
    cairo_matrix_t u, m;
    // PDF draws an image in a unit square with its top row at y = 1. This matrix takes (0, 1) to
    // (0, 0) and (0, 0) to (0, h), so the top row lands at the user origin with one unit per
    // pixel.
    cairo_matrix_init(&u, w, 0, 0, -h, 0, h);
    cairo_matrix_multiply(&m, &u, &estado_.back().ctm);
    TFlujo& f = flujos_.back();
    f.c += "q ";
    TDocumentoPdf::Numeros(f.c, {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0});
    f.c += "cm " + nombre + " Do Q\n";
}

// One character at most per glyph; GlifosConTexto takes a string for each, as ligatures and
// clusters need.
void TSuperficiePdf::Glifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                            const char32_t* caracteres) {
    PintarGlifos(fuente, glifos, n, nullptr, caracteres, nullptr);
}

void TSuperficiePdf::GlifosConTexto(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos,
                                    int n, const std::u32string* textos, const double* color) {
    PintarGlifos(fuente, glifos, n, textos, nullptr, color);
}

namespace {

// Each byte's two hex digits, as a glyph number is written.
constexpr std::array<char, 512> kHexPares = [] {
    std::array<char, 512> t{};
    constexpr char kHex[] = "0123456789ABCDEF";
    // Byte 0x2F fills entries 94 and 95 with '2' and 'F'.
    for (int i = 0; i < 256; ++i) {
        t[i * 2] = kHex[i >> 4];
        t[i * 2 + 1] = kHex[i & 15];
    }
    return t;
}();

// std::round (half away from zero, the sign of zero kept) without its call; a double of
// 2^52 or more is whole already.
double Redondeado(double x) {
    // Negated so that NaN is returned as it is; infinities also leave here, before a cast that
    // could not hold them.
    if (!(std::fabs(x) < 4503599627370496.0)) return x;
    double r = static_cast<double>(static_cast<long long>(x));
    const double resto = x - r;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (resto >= 0.5)
        r += 1;
    else if (resto <= -0.5)
        r -= 1;
    return std::copysign(r, x);
}

}  // namespace

// Writes the run as one text block with the font at size 1 and the real size in the text matrix.
// Glyphs on the same baseline share one array, with numbers between them where the font's own
// widths do not lead to the right place.
void TSuperficiePdf::PintarGlifos(cairo_scaled_font_t* fuente, const cairo_glyph_t* glifos, int n,
                                  const std::u32string* textos, const char32_t* caracteres,
                                  const double* color) {
    if (n <= 0 || !fuente) return;
    TFuentePdf& fp = doc_.Fuente(fuente);
    if (!fp.Valida()) {
        // Only counted; TerminarPdf warns with the total for the file.
        sinFuente_ += n;
        return;
    }
    SincronizarRecorte();
    const TEstado& e = estado_.back();
    std::optional<TEmitido> antes;
    // The mask belongs to the source's gradient, so a run with its own colour is drawn without it.
    if (!color) antes = AbrirMascara();
    if (color)
        SincronizarRelleno(std::clamp(color[0], 0.0, 1.0), std::clamp(color[1], 0.0, 1.0),
                           std::clamp(color[2], 0.0, 1.0), color[3] < 0 ? e.a : color[3],
                           std::string());
    else
        SincronizarRelleno(e.r, e.g, e.b, e.a, e.patron);
    cairo_matrix_t fm, m, inversa;
    cairo_scaled_font_get_font_matrix(fuente, &fm);
    // `m` takes ems to device points, while `inversa` takes user distances back to ems, the unit
    // in which the pen is tracked.
    cairo_matrix_multiply(&m, &fm, &e.ctm);
    inversa = fm;
    if (cairo_matrix_invert(&inversa) != CAIRO_STATUS_SUCCESS) {
        CerrarMascara(antes);
        return;
    }
    {
        // Writes into the stream's own string, so it ends with this block, before CerrarMascara
        // appends to the same string.
        TEscrituraPdf c(flujos_.back().c);
        c.Texto("BT\n").Texto(fp.Recurso()).Texto(" 1 Tf\n");
        double ox = 0, oy = 0, pluma = 0;  // segment origin (user) and pen (em) along it
        bool abierto = false, hex = false;
        auto cerrar = [&] {
            if (hex) c.Caracter('>');
            if (abierto) c.Texto("]TJ\n");
            abierto = hex = false;
        };
        for (int i = 0; i < n; ++i) {
            const cairo_glyph_t& g = glifos[i];
            // Tells the font which glyph is used and what text it shows, and gives back its width
            // in thousandths of an em.
            const double ancho = fp.Usar(static_cast<unsigned>(g.index),
                                         textos       ? std::u32string_view(textos[i])
                                         : caracteres ? std::u32string_view(caracteres + i, 1)
                                                      : std::u32string_view());
            // cairo_matrix_transform_distance, written out: it is asked for every glyph.
            const double dx = g.x - ox, dy = g.y - oy;
            double du = inversa.xx * dx + inversa.xy * dy, dv = inversa.yx * dx + inversa.yy * dy;
            // `dv` is the distance off the baseline in ems. A glyph that leaves it cannot be
            // reached by a shift along the line, so a new segment starts at its own position.
            if (!abierto || std::fabs(dv) > 1e-6) {
                cerrar();
                double x = g.x, y = g.y;
                Dispositivo(x, y);
                // The second column changes sign because glyph outlines have y upwards while
                // device space here has it downwards.
                for (double v : {m.xx, m.yx, -m.xy, -m.yy, x, y}) c.NumeroYEspacio(v);
                c.Texto("Tm\n[");
                abierto = true;
                ox = g.x;
                oy = g.y;
                pluma = 0;
                du = 0;
            }
            // In thousandths of an em, to two decimals, and subtracted from the pen by the PDF
            // reader: with the pen at 0.5 and the glyph due at 0.52 the number is -20, which moves
            // it forward.
            const double ajuste = Redondeado((pluma - du) * 1000 * 100) / 100;
            if (std::fabs(ajuste) >= 0.01) {
                if (hex) c.Caracter('>');
                hex = false;
                c.Numero(ajuste);
                // Uses the rounded number, as a reader will, so that rounding errors do not add up
                // along the line.
                pluma -= ajuste / 1000;
            }
            if (!hex) c.Caracter('<');
            hex = true;
            // Each glyph number takes two bytes, four hex digits: glyph 300 is written 012C.
            const unsigned id = static_cast<unsigned>(g.index) & 0xFFFF;
            c.Bytes<2>(kHexPares.data() + (id >> 8) * 2)
                .Bytes<2>(kHexPares.data() + (id & 0xFF) * 2);
            pluma += ancho / 1000;
        }
        cerrar();
        c.Texto("ET\n");
    }
    CerrarMascara(antes);
}

void TSuperficiePdf::LineaPango(PangoLayoutLine* linea, double x, double y) {
    // Made at the first text drawn and kept until the destructor.
    if (!pango_) pango_ = PANGO_RENDERER(g_object_new(qv_pango_pdf_get_type(), nullptr));
    reinterpret_cast<QvPangoPdf*>(pango_)->superficie = this;
    // Pango takes whole units, so the position is rounded to 1/1024 of a user unit: 2.5 becomes
    // 2560.
    pango_renderer_draw_layout_line(pango_, linea, static_cast<int>(std::lround(x * kPango)),
                                    static_cast<int>(std::lround(y * kPango)));
}

void TSuperficiePdf::LayoutPango(PangoLayout* layout, double x, double y) {
    if (!pango_) pango_ = PANGO_RENDERER(g_object_new(qv_pango_pdf_get_type(), nullptr));
    // Set on each call, as the callbacks find the surface only through this field.
    reinterpret_cast<QvPangoPdf*>(pango_)->superficie = this;
    pango_renderer_draw_layout(pango_, layout, static_cast<int>(std::lround(x * kPango)),
                               static_cast<int>(std::lround(y * kPango)));
}

}  // namespace qv::render
