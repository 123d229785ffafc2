/*
 * Draws chart records as bars, lines, pies or cross tables. Dibujar paints the background and the
 * title, shrinking the free area as it goes, and hands what is left to TablaCruzada, Tarta or
 * Barras. It also refills colores_ from the record's settings, which ColorSerie reads, so the
 * other methods count on Dibujar having run for the same record. Values of points are read through
 * Valor, which makes them finite before any scale or sum is worked out.
 */
#include "engine/render/TDibujoGrafico.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "engine/core/ValueConvert.h"
#include "engine/render/CairoRecursos.h"
#include "engine/render/TRegistro.h"

namespace qv::render {
namespace {

constexpr const char* kFuente = "Liberation Sans";
constexpr TColor kTinta{0.2, 0.2, 0.2, 1};
constexpr TColor kRejilla{0.85, 0.85, 0.85, 1};
// Red, green and blue from the high byte down; ColorSerie unpacks them and starts again after the
// tenth.
constexpr unsigned kPaleta[] = {0x4e79a7, 0xf28e2b, 0xe15759, 0x76b7b2, 0x59a14f,
                                0xedc948, 0xb07aa1, 0xff9da7, 0x9c755f, 0xbab0ac};

// Short text of a value on an axis or in a cell: up to two decimals, none when whole.
std::string Numero(double v) {
    char buf[48];
    // The tolerance hides rounding noise: 2.9999999999 prints as "3", while 12.5 prints as
    // "12.50".
    if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", v);
    }
    return buf;
}

// Cut at +-1e150, so that the spans and sums of a chart's values stay finite.
double Valor(const Value& punto) {
    const Hash* h = punto.HashPtr();
    if (!h) return 0;
    // The finite test comes before the clamp, so infinity and NaN count as 0 and not as the limit.
    // A point that is not a hash is 0 as well.
    const double v = ValueToDouble(h->Get("value"));
    return std::isfinite(v) ? std::clamp(v, -1e150, 1e150) : 0;
}

std::string Etiqueta(const Value& punto) {
    const Hash* h = punto.HashPtr();
    return h ? ValueToText(h->Get("label")) : std::string();
}

}  // namespace

TColor TDibujoGrafico::ColorSerie(std::size_t i) const {
    // Colours repeat in a cycle: with three given, index 3 takes the first again. From the
    // palette, 0x4e79a7 becomes 78, 121 and 167, each over 255.
    if (!colores_.empty()) return colores_[i % colores_.size()];
    const unsigned c = kPaleta[i % std::size(kPaleta)];
    return {((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, 1};
}

void TDibujoGrafico::Dibujar(const TLienzo& l, const TRegistro& r) {
    TLienzo::Objeto o(l, r);
    if (o.w <= 0 || o.h <= 0) return;
    const Hash ajustes = r.Get("spec").AsHash();  // the chart's own settings
    // The object is reused between records, so colours of the previous chart must go first. The
    // lists under the three keys are joined in this order, and entries that cannot be read as a
    // colour are skipped.
    colores_.clear();
    for (const char* k : {"aColors", "aColores", "colors"}) {
        if (const Array* a = ajustes.Get(k).ArrayPtr()) {
            for (const Value& c : *a) {
                if (auto col = TRegistro::LeerColor(c.AsStringView())) colores_.push_back(*col);
            }
        }
    }
    if (auto fondo = TRegistro::LeerColor(ajustes.Get("cBackgroundColor").AsStringView())) {
        l.Color(*fondo);
        l.s().Rectangulo(o.x, o.y, o.w, o.h);
        l.s().Rellenar();
    }
    // From here x, y, w and h are the area still free, and may be negative in a tiny box until the
    // check after the title.
    double x = o.x + 2, y = o.y + 2, w = o.w - 4, h = o.h - 4;
    std::string titulo;
    for (const char* k : {"cTitle", "cTitulo", "title"}) {
        if (titulo.empty()) titulo = ValueToText(ajustes.Get(k));
    }
    // The title takes 7 of the height, 6 for the text and 1 of gap. Asking for more than 12 leaves
    // over 5, enough to pass the size check below.
    if (!titulo.empty() && h > 12) {
        textos_.Rotulo(l, titulo, x, y, w, 6, kFuente, 11, true, kTinta, 'c');
        y += 7;
        h -= 7;
    }
    if (w <= 4 || h <= 4) return;
    const std::string tipo = TRegistro::Minusculas(r.Vista("tipo"));
    // A cross table is known by its keys and not by its type. This must come before the points are
    // looked at, since a table without "puntos" would otherwise end as "Sin datos".
    if (r.Tiene("celdas") || r.Tiene("filas")) {
        TablaCruzada(l, r, x, y, w, h);
        return;
    }
    const Array puntos = r.Get("puntos").AsArray();
    if (puntos.empty()) {
        textos_.Rotulo(l, "Sin datos", x, y + h / 2 - 3, w, 6, kFuente, 9, false, kTinta, 'c');
        return;
    }
    if (tipo.find("pie") != std::string::npos || tipo.find("tarta") != std::string::npos ||
        tipo.find("donut") != std::string::npos || tipo.find("doughnut") != std::string::npos ||
        tipo.find("sector") != std::string::npos) {
        // "donut" and "doughnut" share the ending "nut", which asks for the hole.
        Tarta(l, puntos, tipo.find("nut") != std::string::npos, x, y, w, h);
    } else {
        Barras(l, puntos,
               tipo.find("line") != std::string::npos || tipo.find("linea") != std::string::npos ||
                   tipo.find("area") != std::string::npos,
               x, y, w, h);
    }
}

void TDibujoGrafico::Barras(const TLienzo& l, const Array& puntos, bool lineas, double x, double y,
                            double w, double h) {
    TSuperficie& s = l.s();
    // Starting both limits at 0 keeps the zero line inside the range, so bars always have a base:
    // values 5 and 8 give 0 to 8, values -3 and 4 give -3 to 4.
    double minimo = 0, maximo = 0;
    for (const Value& p : puntos) {
        minimo = std::min(minimo, Valor(p));
        maximo = std::max(maximo, Valor(p));
    }
    // The limits are equal just when all values are 0; widening the range to 0 to 1 avoids a
    // division by zero in aY.
    if (maximo == minimo) maximo = minimo + 1;
    // Axis labels on the left, category labels below.
    const double margenIzq = std::min(w * 0.2, 14.0), margenAbajo = std::min(h * 0.2, 6.0);
    const double px = x + margenIzq, pw = w - margenIzq, ph = h - margenAbajo;
    // Turns a value into a height on the page, where y grows downwards. With a range of 0 to 8 and
    // 40 of height, the value 2 lies at y + 30.
    auto aY = [&](double v) { return y + ph - (v - minimo) / (maximo - minimo) * ph; };
    s.Grosor(l.Grosor(0.1));
    // Five grid lines split the range into quarters: 0, 2, 4, 6 and 8 for a maximum of 8. Labels
    // are 3 high and start 1.5 above their line, which centres them on it.
    for (int i = 0; i <= 4; ++i) {
        const double v = minimo + (maximo - minimo) * i / 4;
        l.Color(kRejilla);
        s.MoverA(px, aY(v));
        s.LineaA(px + pw, aY(v));
        s.Trazar();
        textos_.Rotulo(l, Numero(v), x, aY(v) - 1.5, margenIzq - 1, 3, kFuente, 7, false, kTinta,
                       'r');
    }
    const double n = static_cast<double>(puntos.size());
    // Each point owns an equal slot and is drawn at its centre: four points in a width of 100 get
    // 25 each, the first centred at 12.5, with bars 17.5 wide. Dibujar has already turned away an
    // empty list, so n is not zero.
    const double paso = pw / n;
    for (std::size_t i = 0; i < puntos.size(); ++i) {
        const double cx = px + paso * (static_cast<double>(i) + 0.5);
        textos_.Rotulo(l, Etiqueta(puntos[i]), cx - paso / 2, y + ph + 0.5, paso, margenAbajo - 0.5,
                       kFuente, 7, false, kTinta, 'c');
        if (!lineas) {
            const double v = Valor(puntos[i]);
            // A bar lies between its value and zero: a positive one rises from the zero line, a
            // negative one hangs from it.
            const double top = aY(std::max(v, 0.0)), bottom = aY(std::min(v, 0.0));
            l.Color(ColorSerie(i));
            s.Rectangulo(cx - paso * 0.35, top, paso * 0.7, std::max(bottom - top, 0.0));
            s.Rellenar();
        }
    }
    if (lineas) {
        l.Color(ColorSerie(0));
        s.Grosor(l.Grosor(0.5));
        for (std::size_t i = 0; i < puntos.size(); ++i) {
            const double cx = px + paso * (static_cast<double>(i) + 0.5);
            if (i == 0)
                s.MoverA(cx, aY(Valor(puntos[i])));
            else
                s.LineaA(cx, aY(Valor(puntos[i])));
        }
        s.Trazar();
        for (std::size_t i = 0; i < puntos.size(); ++i) {
            // Without a new subpath each dot would be joined to the one before by a straight line,
            // and the fill would take in the area between them.
            s.NuevoSubtrazo();
            s.Arco(px + paso * (static_cast<double>(i) + 0.5), aY(Valor(puntos[i])), 0.8, 0,
                      2 * std::numbers::pi);
        }
        s.Rellenar();
    }
    // The axes go last, over bars and curves. The horizontal one is at the value 0, which is above
    // the bottom edge when there are negative values.
    l.Color(kTinta);
    s.Grosor(l.Grosor(0.2));
    s.MoverA(px, y);
    s.LineaA(px, y + ph);
    s.MoverA(px, aY(0));
    s.LineaA(px + pw, aY(0));
    s.Trazar();
}

void TDibujoGrafico::Tarta(const TLienzo& l, const Array& puntos, bool anillo, double x, double y,
                           double w, double h) {
    TSuperficie& s = l.s();
    double total = 0;
    // Negative values add nothing, so they cannot turn the shares of the others wrong. With a
    // total of 0 no slice is drawn, but the legend still is.
    for (const Value& p : puntos) total += std::max(0.0, Valor(p));
    // The pie on the left, its legend on the right.
    const double leyenda = w * 0.4;
    const double radio = std::max(0.0, std::min(w - leyenda, h) / 2 - 1);
    const double cx = x + (w - leyenda) / 2, cy = y + h / 2;
    // Slices start at twelve o'clock and run clockwise: values 3 and 1 take 270 and 90 degrees.
    double angulo = -std::numbers::pi / 2;
    for (std::size_t i = 0; i < puntos.size() && total > 0; ++i) {
        const double parte = std::max(0.0, Valor(puntos[i])) / total * 2 * std::numbers::pi;
        // A skipped slice still uses up its index, so the colours stay matched with the legend.
        if (parte <= 0) continue;
        l.Color(ColorSerie(i));
        s.MoverA(cx, cy);
        s.Arco(cx, cy, radio, angulo, angulo + parte);
        s.CerrarTrazo();
        // The path is kept after filling, because the white outline strokes that same path.
        s.Rellenar(true);
        s.Color(1, 1, 1);
        s.Grosor(l.Grosor(0.2));
        s.Trazar();
        angulo += parte;
    }
    if (anillo && radio > 0) {
        // The hole is a white disc over the finished slices, so it must come after them.
        s.Color(1, 1, 1);
        s.Arco(cx, cy, radio * 0.5, 0, 2 * std::numbers::pi);
        s.Rellenar();
    }
    // Rows shrink so that the whole legend fits: 20 points in a height of 60 get 3 each instead of
    // 5.
    const double alto = std::min(5.0, h / static_cast<double>(puntos.size()));
    for (std::size_t i = 0; i < puntos.size(); ++i) {
        const double ly = y + alto * static_cast<double>(i);
        l.Color(ColorSerie(i));
        s.Rectangulo(x + w - leyenda, ly + alto * 0.2, alto * 0.6, alto * 0.6);
        s.Rellenar();
        const std::string texto = Etiqueta(puntos[i]) + " (" + Numero(Valor(puntos[i])) + ")";
        textos_.Rotulo(l, texto, x + w - leyenda + alto, ly, leyenda - alto, alto, kFuente, 8,
                       false, kTinta, 'l');
    }
}

void TDibujoGrafico::TablaCruzada(const TLienzo& l, const TRegistro& r, double x, double y,
                                  double w, double h) {
    TSuperficie& s = l.s();
    const Hash filas = r.Get("filas").AsHash(), columnas = r.Get("columnas").AsHash();
    const Hash celdas = r.Get("celdas").AsHash();
    if (filas.empty() || columnas.empty()) {
        textos_.Rotulo(l, "Sin datos", x, y + h / 2 - 3, w, 6, kFuente, 9, false, kTinta, 'c');
        return;
    }
    // One extra column and row hold the headings.
    const double nc = static_cast<double>(columnas.size()) + 1,
                 nf = static_cast<double>(filas.size()) + 1;
    const double cw = w / nc, ch = std::min(h / nf, 7.0);
    // Letters take 60% of the row height, turned from millimetres into points: a row of 4 gives
    // about 6.8, and the tallest, 7, would give 11.9 and is held at 10.
    const double puntos = std::clamp(ch / 0.3528 * 0.6, 4.0, 10.0);
    l.Color(TColor{0.9, 0.92, 0.95, 1});
    s.Rectangulo(x, y, w, ch);
    s.Rectangulo(x, y, cw, ch * nf);
    s.Rellenar();
    for (std::size_t j = 0; j < columnas.size(); ++j)
        textos_.Rotulo(l, ValueToText(columnas.ValueAt(j)), x + cw * (j + 1) + 0.5, y, cw - 1, ch,
                       kFuente, puntos, true, kTinta, 'c');
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const double fy = y + ch * (i + 1);
        textos_.Rotulo(l, ValueToText(filas.ValueAt(i)), x + 0.5, fy, cw - 1, ch, kFuente, puntos,
                       true, kTinta, 'l');
        // Cells are found by the keys of their row and column; the values stored under those keys
        // are the headings shown.
        const Hash fila = celdas.Get(filas.KeyAt(i).view()).AsHash();
        for (std::size_t j = 0; j < columnas.size(); ++j) {
            const Value& v = fila.Get(columnas.KeyAt(j).view());
            // A combination without data stays blank, which tells it apart from a sum of 0.
            if (v.IsNil()) continue;
            textos_.Rotulo(l, Numero(ValueToDouble(v)), x + cw * (j + 1) + 0.5, fy, cw - 1, ch,
                           kFuente, puntos, false, kTinta, 'r');
        }
    }
    l.Color(kRejilla);
    s.Grosor(l.Grosor(0.1));
    // The counters hold whole numbers, so comparing doubles is exact here. Three data rows make nf
    // 4 and need five lines, the closing edge included.
    for (double i = 0; i <= nf; ++i) {
        s.MoverA(x, y + ch * i);
        s.LineaA(x + w, y + ch * i);
    }
    for (double j = 0; j <= nc; ++j) {
        s.MoverA(x + cw * j, y);
        s.LineaA(x + cw * j, y + ch * nf);
    }
    s.Trazar();
}

}  // namespace qv::render
