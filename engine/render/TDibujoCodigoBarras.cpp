/*
 * Draws a barcode record as filled rectangles, from either one row of modules or a matrix of rows.
 * Dibujar first takes the error label or the text line out of the box, then counts modules and
 * quiet zone, fits a module size, and lets Fila add the dark runs to one path that is filled at
 * the end. On an unrotated raster page the box is converted to device pixels before the fitting,
 * so the rounding works on real pixels.
 */
#include "engine/render/TDibujoCodigoBarras.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/CairoRecursos.h"

namespace qv::render {
namespace {

// One point is 25.4 / 72 mm.
constexpr double kMmPorPt = 0.352777777777778;

// Module geometry in the units of the current drawing: device pixels when snapping.
struct Rejilla {
    double x0, y0, modulo, altoFila;
};

// Adds the dark runs of one row ("1" dark) as rectangles to the path.
void Fila(TSuperficie& s, std::string_view bits, const Rejilla& g, double y, double alto) {
    // Neighbouring dark modules merge into one rectangle: "1101" gives a run of two at 0 and a run
    // of one at 3.
    for (std::size_t i = 0; i < bits.size();) {
        if (bits[i] != '1') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < bits.size() && bits[j] == '1') ++j;
        s.Rectangulo(g.x0 + static_cast<double>(i) * g.modulo, y,
                        static_cast<double>(j - i) * g.modulo, alto);
        i = j;
    }
}

}  // namespace

void TDibujoCodigoBarras::Dibujar(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    TSuperficie& s = l.s();
    l.Fondo(r, o.x, o.y, o.w, o.h, 0, false);
    const TLienzo::Caja interior = o.Interior(r);
    const double x = interior.x, y = interior.y, w = interior.w;
    double h = interior.h;
    if (w <= 0 || h <= 0) return;
    const TColor color = r.Color("color").value_or(TColor{});
    const std::string fuente = r.Tiene("fuente") ? r.Texto("fuente") : "Arial";
    const double puntos = std::clamp(r.Num("tamano", 8), 1.0, 200.0);

    const std::string error = r.Texto("error");
    const Array* matriz = r.Get("matriz").ArrayPtr();
    const std::string_view bits = r.Vista("bits");
    // An error wins even when modules are present. A record with neither error nor modules is
    // counted too, but adds no warning.
    if (!error.empty() || (bits.empty() && (!matriz || matriz->empty()))) {
        ++diag_.nCodigosConError;
        if (!error.empty())
            diag_.Avisar("Codigo de barras sin modulos en " + r.Texto("id") + ": " + error);
        textos_.Rotulo(l, error, x, y, w, std::min(h, puntos * kMmPorPt * 1.3), fuente, puntos,
                       false, TColor{0.6, 0, 0, 1}, 'c');
        return;
    }
    // The text takes a line below the symbol, at most a third of the box.
    const std::string texto = r.Texto("texto");
    double altoTexto = 0;
    if (r.Bool("mostrarTexto") && !texto.empty()) {
        // With 8 points the line needs 8 * 0.3528 * 1.2 = 3.4 mm; a box 6 mm high grants 2,
        // leaving the symbol at least two thirds.
        altoTexto = std::min(h / 3, puntos * kMmPorPt * 1.2);
        textos_.Rotulo(l, texto, x, y + h - altoTexto, w, altoTexto, fuente, puntos,
                       r.Bool("negrita"), color, 'c');
        h -= altoTexto;
    }

    int columnas = 0, filas = 1;
    double izquierda = 0, derecha = 0, arriba = 0;
    // When a record has both, the single row is drawn and the matrix is ignored.
    if (!bits.empty()) {
        columnas = static_cast<int>(bits.size());
        izquierda = std::max(0.0, r.Num("margenIzquierdoModulos", 10));
        derecha = std::max(0.0, r.Num("margenDerechoModulos", 10));
    } else {
        filas = static_cast<int>(matriz->size());
        // The longest row sets the width; a shorter one just leaves its right end light.
        for (const Value& f : *matriz)
            columnas = std::max(columnas, static_cast<int>(f.AsStringView().size()));
        izquierda = derecha = arriba = std::max(0.0, r.Num("margenModulos", 4));
    }
    if (columnas == 0) return;
    const double totalX = izquierda + columnas + derecha;

    TGuardado guardado(s);
    // On a raster page without rotation, work in device pixels: whole-pixel modules.
    cairo_matrix_t m = s.Matriz();
    // Rotation, shear and mirroring are excluded because the two transformed corners would no
    // longer describe the box.
    const bool ajustar = l.EsRaster() && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
    double bx = x, by = y, bw = w, bh = h;
    if (ajustar) {
        cairo_matrix_transform_point(&m, &bx, &by);
        double ex = x + w, ey = y + h;
        cairo_matrix_transform_point(&m, &ex, &ey);
        bw = ex - bx;
        bh = ey - by;
        // The corners are already in pixels, so keeping the old matrix would scale them a second
        // time.
        cairo_matrix_init_identity(&m);
        s.PonerMatriz(m);
        s.SinSuavizado();
    }
    Rejilla g{};
    if (!bits.empty()) {
        g.modulo = bw / totalX;
        // 400 pixels for 115 modules give 3.48, floored to 3; the 55 spare pixels are split
        // between both sides. Below one pixel the fraction stays, since flooring would give zero.
        if (ajustar && g.modulo >= 1) g.modulo = std::floor(g.modulo);
        g.x0 = bx + (bw - g.modulo * totalX) / 2 + izquierda * g.modulo;
        g.y0 = by;
        g.altoFila = bh;
        // With a whole-pixel module, rounding the start is enough to put the remaining edges on
        // whole pixels.
        if (ajustar) g.x0 = std::round(g.x0);
    } else {
        const double totalY = arriba * 2 + filas;
        // Matrix modules are square, so the tighter direction decides: 29 by 29 modules in 200 by
        // 150 pixels give 5.17, then 5 when snapping.
        g.modulo = std::min(bw / totalX, bh / totalY);
        if (ajustar && g.modulo >= 1) g.modulo = std::floor(g.modulo);
        g.x0 = bx + (bw - g.modulo * totalX) / 2 + izquierda * g.modulo;
        g.y0 = by + (bh - g.modulo * totalY) / 2 + arriba * g.modulo;
        g.altoFila = g.modulo;
        if (ajustar) {
            g.x0 = std::round(g.x0);
            g.y0 = std::round(g.y0);
        }
    }
    if (!bits.empty()) {
        Fila(s, bits, g, g.y0, g.altoFila);
    } else {
        for (int i = 0; i < filas; ++i)
            Fila(s, (*matriz)[static_cast<std::size_t>(i)].AsStringView(), g, g.y0 + i * g.modulo,
                 g.modulo);
    }
    // One fill for all modules: no seams where rectangles meet.
    s.ReglaPar(false);
    l.Color(color);
    s.Rellenar();
}

}  // namespace qv::render
