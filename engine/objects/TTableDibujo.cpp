// Drawing of table lines: line rectangles, cell backgrounds and contents, separators,
// fixed column separators, and the choice of the lines a record prints.
#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/IContextoTabla.h"
#include "engine/objects/TQvBarcode.h"
#include "engine/objects/TQvImage.h"
#include "engine/objects/TRichText.h"
#include "engine/objects/TTablaClaves.h"
#include "engine/objects/TTablaModelo.h"
#include "engine/objects/TTable.h"
#include "engine/objects/TText.h"

namespace qv {

namespace {

constexpr auto HashDe = &TTablaModelo::HashDe;
constexpr auto ArrayDe = &TTablaModelo::ArrayDe;
constexpr auto Num = &TTablaModelo::Num;

// Millimetres as the document writes them: the shortest decimal form, rounded to a
// millionth so that sums of decimal widths do not show binary noise.
Value Mm(double d) {
    // Rounding first turns 0.1 + 0.2 back into 0.3. An infinite or NaN result has no decimals to
    // look for, so it leaves here before the scaling loop.
    const double r = std::round(d * 1e6) / 1e6;
    if (!std::isfinite(r)) return Value(Number::FromDouble(r));
    // Called for every coordinate of every record: the decimals are found by scaling,
    // not by printing the number.
    double escala = 1;
    // The first power of ten that makes the value whole gives its decimals: 12.5 fails at k = 0,
    // becomes 125 at k = 1 and is written with one decimal; 30 stops at k = 0.
    for (int k = 0; k <= 6; ++k, escala *= 10) {
        const double v = r * escala;
        if (std::fabs(v - std::round(v)) < 1e-6) return Value::Num(r, k);
    }
    // Reached when the scaled value is so large that floating-point noise exceeds the 1e-6 test
    // even at six decimals.
    return Value::Num(r, 6);
}

bool FlagSi(const Hash& h, std::string_view k) {
    return TTablaModelo::FlagSi(h.Get(k));
}

double Clamp01(double d) {
    // NaN has to be tested first: std::max(0.0, NaN) gives 0.0, so an unreadable opacity would
    // otherwise make the fill vanish instead of leaving it opaque.
    return std::isnan(d) ? 1.0 : std::min(1.0, std::max(0.0, d));
}

// Plain and rich text share the suffix "text". The suffix ends the content's id, so a new content
// type needs its own entry here as well as in NuevoContenido and in the type test of ObjetoCelda.
std::string SufijoContenido(std::string_view tipo) {
    if (tipo == "TBarcode") return "barcode";
    if (tipo == "TImage") return "image";
    return "text";
}

// The three stacking keys carry one value. ContenidoCelda rewrites the same three when it reuses a
// kept record, so a key added here must be added there too.
void Apilar(Hash& r, double z) {
    r.Append("ordenOriginal", Mm(z));
    r.Append("capa", Mm(z));
    r.Append("zIndex", Mm(z));
}

// The keys every drawn record of a table ends with: no rotation, no shadow, stacking.
void Cerrar(Hash& r, double z) {
    r.Append("rotacionOriginal", 0);
    r.Append("rotacion", 0);
    r.Append("opacidad", 1);
    r.Append("sombraTamano", 0);
    r.Append("sombraTransparencia", 50);
    r.Append("sombraColor", "#000000");
    Apilar(r, z);
}

void SinBordes(Hash& r) {
    for (const char* k : {"bordeSuperior", "bordeDerecho", "bordeInferior", "bordeIzquierdo"}) r.Append(k, false);
}

// Null for an unknown type. ObjetoCelda uses the result without testing it, because it has already
// turned away types other than these four; the two lists must stay equal.
std::shared_ptr<TObjectBase> NuevoContenido(std::string_view tipo, TObject* padre) {
    if (tipo == "TText") return std::make_shared<TText>(padre);
    if (tipo == "richText") return std::make_shared<TRichText>(padre);
    if (tipo == "TBarcode") return std::make_shared<TQvBarcode>(padre);
    if (tipo == "TImage") return std::make_shared<TQvImage>(padre);
    return nullptr;
}

}  // namespace

// ---- identifiers ----

// Ids are built for every drawn record: one buffer, no temporaries.
std::string TTable::IdBase(std::string_view k, std::optional<std::int64_t> r) const {
    // With id "T1", section "detail" and record 5 this gives "T1_detail_r5"; without a record,
    // "T1_detail". DibujarLineaPlan appends the "_r" part itself to a prefix made here without a
    // record, so both must write it alike. The 40 spare characters leave room for the suffixes
    // added by the callers.
    std::string id;
    id.reserve(cIdTexto_.size() + k.size() + 40);
    id.append(cIdTexto_).append("_").append(k);
    if (r) id.append("_r").append(std::to_string(*r));
    return id;
}

std::string TTable::IdLinea(std::string_view k, std::int64_t n, std::optional<std::int64_t> r) const {
    // For example "T1_detail_r5_line_0". PlanLinea builds the same ending as a ready suffix, and
    // the two have to agree or a line's id would depend on which way it was drawn.
    return IdBase(k, r).append("_line_").append(std::to_string(n));
}

std::string TTable::IdCelda(std::string_view k, std::int64_t n, std::int64_t c, std::optional<std::int64_t> r,
                            std::string_view sufijo) const {
    return IdBase(k, r).append("_").append(std::to_string(n)).append("_").append(std::to_string(c)).append("_").append(
        sufijo);
}

std::string TTable::IdSeparador(std::string_view k, std::int64_t n, std::size_t i, std::optional<std::int64_t> r) const {
    return IdBase(k, r).append("_v_").append(std::to_string(n)).append("_").append(std::to_string(i));
}

// ---- choosing lines ----

bool TTable::CondicionCierta(std::string_view condicion, IContextoTabla& ctx, const std::string& prefijoAviso) {
    // A blank condition counts as not met, the opposite of LineaVisible, because a true answer
    // here hides the line. Designer mode also answers false, so suppression never removes a line
    // there.
    const std::string c = Trim(condicion);
    if (c.empty() || lDisenador_) return false;
    const Value r = ctx.EvaluarCondicion(c);
    // An unreadable condition adds a warning, but the answer still comes from lVisible below.
    if (ValorAString(HGet(r, "cMotivo", Value())) == "condicion no valida") ctx.AddAviso(prefijoAviso + ": " + c);
    return TTablaModelo::FlagNo(HGet(r, "lVisible", Value()));
}

bool TTable::LineaVisible(const Hash& linea, std::int64_t n, std::string_view k, IContextoTabla& ctx) {
    const std::string c = Trim(ValorAString(linea.Get(kClaveCConditionFormula)));
    // No condition means visible, and designer mode shows the line whatever its condition says,
    // without evaluating it.
    if (c.empty() || lDisenador_) return true;
    const Value r = ctx.EvaluarCondicion(c);
    // FlagNo answering true is read as the flag being set, here and in the rest of these methods.
    if (TTablaModelo::FlagNo(HGet(r, "lVisible", Value()))) return true;
    std::string motivo = ValorAString(HGet(r, "cMotivo", Value()));
    if (motivo.empty()) motivo = "condicion falsa";
    const std::string donde = cIdTexto_ + "[" + std::to_string(n) + "]";
    const std::string texto = "Linea de tabla " + std::string(k) + " no visible en " + donde + ": " + motivo;
    // A condition that held false did what the template asks; one that cannot be read did not.
    if (motivo == "condicion no valida") {
        ctx.AddAviso(texto);
        ctx.AddAviso("Condicion no valida en linea de tabla " + std::string(k) + " " + donde + ": " + c);
    } else {
        ctx.AddNota(texto);
    }
    return false;
}

bool TTable::LineaSuprimida(const Hash& linea, std::int64_t n, std::string_view k, IContextoTabla& ctx) {
    const Value& c = linea.Get(kClaveCSuppressCondition);
    // A value that is not text, or is blank, counts as no condition, and the warning text is not
    // built for it.
    if (!c.IsString() || IsBlankText(c.AsStringView())) return false;
    const std::string donde = " " + cIdTexto_ + "[" + std::to_string(n) + "]";
    if (!CondicionCierta(c.AsStringView(), ctx, "Condicion de supresion no valida en linea de tabla " +
                                                    std::string(k) + donde)) {
        return false;
    }
    ctx.AddNota("Linea de tabla " + std::string(k) + " suprimida en " + cIdTexto_ + "[" + std::to_string(n) + "]");
    return true;
}

bool TTable::TieneContenido(const Value& registro) {
    const Hash* h = registro.HashPtr();
    if (!h) return false;
    // The kind is read in place, without a copy. A text or barcode record needs non-blank text to
    // count; a record of another kind, such as an image, counts by existing, and a nil record does
    // not count.
    const std::string_view tipo = h->Get(kClaveTipo).IsString() ? h->Get(kClaveTipo).AsStringView() : std::string_view();
    if (tipo == "texto" || tipo == "barcode") return !IsBlankText(ValueToText(h->Get(kClaveTexto)));
    return true;
}

bool TTable::LineaVacia(const Hash& linea, std::int64_t n, std::string_view k, IContextoTabla& ctx,
                        std::optional<std::int64_t> r) {
    // Without the ignore-empty flag the cells are not rendered here at all, so the render cache
    // stays empty and drawing can take its shorter path.
    if (!TTablaModelo::FlagNo(linea.Get(kClaveLIgnoreEmpty)) || lDisenador_) return false;
    const double h = std::max(0.1, Num(linea.Get(kClaveNHeight), 8));
    std::int64_t c = 0;
    bool vacia = true;
    // The loop goes on after a cell with content is found: each cell is rendered with guardar =
    // true, which keeps its record for the drawing that follows. A flagged line without cells
    // comes out as empty.
    for (const Value& celda : ArrayDe(linea.Get(kClaveACells))) {
        const double w = std::max(0.1, Num(HashDe(celda).Get(kClaveNWidth), 1));
        // Position and depth are zeros because they do not matter to the test; ContenidoCelda
        // writes the real id, place, size and depth when the kept record is drawn.
        const Value registro = ContenidoCelda(HashDe(celda), k, n, c++, r, 0, 0, w, h, 0, ctx, true);
        if (TieneContenido(registro)) vacia = false;
    }
    return vacia;
}

TTable::Lineas TTable::PartirLineas(const Hash& secciones, std::string_view k, IContextoTabla& ctx,
                                    std::optional<std::int64_t> r) {
    const std::int64_t inicio = MicrosecondCounter();
    Lineas out;
    std::int64_t n = 0;
    // An invisible line goes into neither list, while a suppressed or empty one goes to ocultas,
    // so the caller can tell the two apart. The counter n advances for skipped lines too: it is
    // the line's place in its section, on which ids, cache keys and plans depend.
    for (const Value& linea : ArrayDe(HashDe(secciones.Get(k)).Get(kClaveALines))) {
        const Hash& l = HashDe(linea);
        if (LineaVisible(l, n, k, ctx)) {
            // Suppression is tested first so that a suppressed line does not get its cells
            // rendered and kept.
            const bool oculta = LineaSuprimida(l, n, k, ctx) || LineaVacia(l, n, k, ctx, r);
            (oculta ? out.ocultas : out.visibles).Add(Entrada(n, linea));
        }
        ++n;
    }
    SumarTiempo(kTiempoParticion, inicio);
    return out;
}

// ---- geometry and colours ----

double TTable::AnchoLinea(const Hash& linea) const {
    double w = 0;
    // A negative width adds nothing. Cells of 20, -5 and 30 give 50; when the sum is 0 the line
    // takes the table's width, at least 0.1.
    for (const Value& celda : ArrayDe(linea.Get(kClaveACells))) w += std::max(0.0, Num(HashDe(celda).Get(kClaveNWidth), 0));
    return w > 0 ? w : std::max(0.1, ValorANumero(nWidth).AsDouble());
}

// Any positive reserved space at the left or right turns centring off, and the line starts at the
// table's left plus the left reserve. Otherwise group headers stay at the left and other sections
// are centred when narrower than the table: left 10, table width 100 and line width 60 give 10 +
// 20 = 30. A line as wide as the table or wider starts at its left edge.
double TTable::IzquierdaLinea(const Hash& linea, double w, std::string_view k) const {
    const double izquierda = ValorANumero(nLeft).AsDouble();
    const Hash& reservado = HashDe(linea.Get(kClaveHReservedSpace));
    const double rl = Num(reservado.Get(kClaveNLeft), 0);
    if (rl > 0 || Num(reservado.Get(kClaveNRight), 0) > 0) return izquierda + rl;
    if (k == "groupHeader" || k == "groupHeaderRepeat") return izquierda;
    const double ancho = std::max(0.1, ValorANumero(nWidth).AsDouble());
    return w >= ancho ? izquierda : izquierda + (ancho - w) / 2;
}

double TTable::GrosorBorde(const Hash& borde) const {
    // The presence of the key decides, not its value: a width present but unreadable becomes 0 and
    // then the 0.1 minimum, and does not fall back to the table's border width.
    if (borde.Find(kClaveNWidth)) return std::max(0.1, Num(borde.Get(kClaveNWidth), 0));
    return std::max(0.1, ValorANumero(nBorderWidth).AsDouble());
}

namespace {

// A colour member as lower-case text; a plain text is looked at in place (every line and
// cell of every record asks).
std::string ColorEscrito(const Value& v) {
    if (v.IsString()) {
        const std::string_view t = TrimView(v.AsStringView());
        // The short path checks length, the leading '#' and the absence of capitals, not that the
        // rest is hexadecimal; ColorBorde and ColorFondo test that with EsTextoColorHex.
        if (t.size() == 7 && t[0] == '#' &&
            std::none_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            return std::string(t);
        }
        return LowerCase(t);
    }
    return LowerCase(TrimView(TObjectBase::ValorAString(v)));
}

// The colour formula, trimmed; none when it is blank.
std::optional<std::string> FormulaColor(const Value& v) {
    // The usual cases, nil and blank text, are settled without building a string. The second test
    // below covers other kinds of value whose text turns out blank.
    if (v.IsNil() || (v.IsString() && IsBlankText(v.AsStringView()))) return std::nullopt;
    std::string f = Trim(TObjectBase::ValorAString(v));
    if (f.empty()) return std::nullopt;
    return f;
}

}  // namespace

// A formula wins over the written colour, which is passed along with it. Without a formula a valid
// hex colour is used, and failing that the frame's colour, so cColorMarco_ must be set before any
// line is drawn or planned.
std::string TTable::ColorBorde(const Hash& borde, IContextoTabla& ctx) {
    if (const auto formula = FormulaColor(borde.Get(kClaveCColorFormula))) {
        return LowerCase(EvaluarColor(ctx, Value(*formula), borde.Get(kClaveCColor), true));
    }
    std::string color = ColorEscrito(borde.Get(kClaveCColor));
    if (EsTextoColorHex(color)) return color;
    return cColorMarco_;
}

std::string TTable::ColorFondo(const Hash& fondo, IContextoTabla& ctx) {
    if (const auto formula = FormulaColor(fondo.Get(kClaveCColorFormula))) {
        return LowerCase(EvaluarColor(ctx, Value(*formula), fondo.Get(kClaveCColor), true));
    }
    std::string color = ColorEscrito(fondo.Get(kClaveCColor));
    // FondoCelda compares with this exact lower-case word to decide that a cell has no background
    // record, which is also why the formula's result is lowered above.
    return EsTextoColorHex(color) ? color : "transparent";
}

// The index g counts records along the run, not on the page, so the stripes carry on from one page
// to the next: even records take cColor1, odd ones cColor2. A stripe colour that is not valid hex
// leaves the line's own colour in place.
std::string TTable::ColorZebra(const Hash& linea, std::int64_t g, const std::string& color) const {
    const Hash& z = HashDe(linea.Get(kClaveHZebraPattern));
    if (!TTablaModelo::FlagNo(z.Get(kClaveLEnabled))) return color;
    const std::string zebra = LowerCase(ValorAString(z.Get(g % 2 == 0 ? "cColor1" : "cColor2")));
    return EsTextoColorHex(zebra) ? zebra : color;
}

Value TTable::OpacidadZebra(const Hash& linea, std::int64_t g) {
    const Hash& z = HashDe(linea.Get(kClaveHZebraPattern));
    // Without a pattern the fill is opaque. With one, a missing opacity also counts as 1 and the
    // rest are held between 0 and 1.
    if (!TTablaModelo::FlagNo(z.Get(kClaveLEnabled))) return Value(1);
    return Mm(Clamp01(Num(z.Get(g % 2 == 0 ? "nColor1Opacity" : "nColor2Opacity"), 1)));
}

// nRounded is a percentage of the largest possible radius, half the height: height 8 with 50 gives
// 8 * 50 / 200 = 2 mm, and 100 gives 4. The height is first limited by the table's width, so a
// very tall line does not get a radius based on its height alone.
double TTable::RedondeoBorde(double h, const Hash& borde) const {
    const double p = std::min(100.0, std::max(0.0, Num(borde.Get(kClaveNRounded), 0)));
    const double hh = std::min(std::max(0.0, h), ValorANumero(nWidth).AsDouble());
    return std::min(hh / 2, hh * p / 200);
}

bool TTable::SeparadorInterno(const Array& celdas, std::size_t i) {
    // i is 1-based: the separator between cell i and cell i + 1.
    const auto lado = [&celdas](std::size_t pos, const char* k) {
        // Positions outside the list answer false, so asking about the edge after the last cell
        // looks at that cell's lRight alone.
        return pos >= 1 && pos <= celdas.size() && TTablaModelo::FlagNo(HashDe(HashDe(celdas[pos - 1]).Get(kClaveHBorder)).Get(k));
    };
    // Either neighbour can ask for the separator: for i = 1, the right side of celdas[0] or the
    // left side of celdas[1].
    return lado(i, "lRight") || lado(i + 1, "lLeft");
}

// Tells whether the line about to be drawn at y touches a bottom border already drawn, in which
// case its own top border is left out so the edge is not drawn twice. The records are walked
// backwards, and the nearest rectangle with a bottom border and the same x and width decides
// alone. One at y 20 and 8 high ends at 28, so y = 28.2 matches within the 0.25 tolerance and y =
// 28.4 does not.
bool TTable::BordeInferiorPrevio(const Array& salida, double x, double y, double w) {
    for (std::size_t k = salida.size(); k-- > 0;) {
        const Hash& r = HashDe(salida[k]);
        if (const Value& tipo = r.Get(kClaveTipo); !tipo.IsString() || tipo.AsStringView() != "rectangulo") continue;
        // Cell backgrounds are rectangles too, but they are written with their four sides off, so
        // this test passes over them.
        if (!TTablaModelo::FlagNo(r.Get(kClaveBordeInferior))) continue;
        if (std::fabs(Num(r.Get(kClaveX), 0) - x) > kTolerancia || std::fabs(Num(r.Get(kClaveAncho), 0) - w) > kTolerancia) {
            continue;
        }
        return std::fabs(Num(r.Get(kClaveY), 0) + Num(r.Get(kClaveAlto), 0) - y) <= kTolerancia;
    }
    return false;
}

// ---- record builders ----

Value TTable::RegistroLinea(const std::string& id, double x, double y, double h, double w, double bw, double z,
                            const std::string& fondo, const std::string& color, const Hash& borde, double opacidad,
                            double redondeoMm) {
    Hash r;
    r.reserve(28);
    r.Append("id", id);
    r.Append("tipo", "rectangulo");
    r.Append("x", Mm(x));
    r.Append("y", Mm(y));
    // Width and height have a floor of 0.1, so a line with a zero height still yields a rectangle
    // with some extent, though y advances by the unraised height in the drawing.
    r.Append("ancho", Mm(std::max(0.1, w)));
    r.Append("alto", Mm(std::max(0.1, h)));
    r.Append("colorBorde", color);
    r.Append("grosorBorde", Mm(bw));
    r.Append("bordeSuperior", FlagSi(borde, "lTop"));
    r.Append("bordeDerecho", FlagSi(borde, "lRight"));
    r.Append("bordeInferior", FlagSi(borde, "lBottom"));
    r.Append("bordeIzquierdo", FlagSi(borde, "lLeft"));
    r.Append("colorFondo", fondo);
    r.Append("estiloRelleno", "solid");
    r.Append("colorRelleno2", "#ffffff");
    r.Append("colorRelleno3", "#ffffff");
    r.Append("opacidadRelleno", Mm(Clamp01(opacidad)));
    r.Append("redondeo", 0);
    r.Append("redondeoMm", Mm(redondeoMm));
    Cerrar(r, z);
    return r;
}

Value TTable::RegistroTrazo(const std::string& id, double x, double y, double w, double h, double z,
                            const std::string& color) {
    // A stroke thinner than 0.1 is widened to 0.1 and kept centred on the strip asked for: x = 10
    // and w = 0.04 give x = 10 + 0.02 - 0.05 = 9.97.
    const double t = std::max(0.1, w);
    Hash r;
    r.reserve(26);
    r.Append("id", id);
    r.Append("tipo", "linea");
    r.Append("x", Mm(x + w / 2 - t / 2));
    r.Append("y", Mm(y));
    r.Append("ancho", Mm(t));
    r.Append("alto", Mm(std::max(0.1, h)));
    r.Append("color", color);
    r.Append("grosor", Mm(t));
    r.Append("orientacion", "vertical");
    r.Append("estilo", "solid");
    r.Append("colorBorde", color);
    r.Append("grosorBorde", 0);
    SinBordes(r);
    r.Append("colorFondo", color);
    r.Append("redondeo", 0);
    Cerrar(r, z);
    return r;
}

Value TTable::FondoCelda(const Hash& celda, std::string_view k, std::int64_t n, std::int64_t c,
                         std::optional<std::int64_t> r, double x, double y, double w, double h, double z,
                         IContextoTabla& ctx) {
    const Hash& fondo = HashDe(celda.Get(kClaveHBackground));
    const std::string color = ColorFondo(fondo, ctx);
    // Nil means that no background record is added to the output.
    if (color == "transparent") return Value();
    Hash out;
    out.reserve(24);
    out.Append("id", IdCelda(k, n, c, r, "cell_bg"));
    out.Append("tipo", "rectangulo");
    out.Append("x", Mm(x));
    out.Append("y", Mm(y));
    out.Append("ancho", Mm(std::max(0.1, w)));
    out.Append("alto", Mm(std::max(0.1, h)));
    out.Append("colorBorde", "transparent");
    out.Append("grosorBorde", 0);
    SinBordes(out);
    out.Append("colorFondo", color);
    out.Append("estiloRelleno", fondo.Get(kClaveCFillStyle).IsString() ? fondo.Get(kClaveCFillStyle) : Value("solid"));
    out.Append("colorRelleno2", fondo.Get(kClaveCFillColor2).IsString() ? fondo.Get(kClaveCFillColor2) : Value("#ffffff"));
    out.Append("colorRelleno3", fondo.Get(kClaveCFillColor3).IsString() ? fondo.Get(kClaveCFillColor3) : Value("#ffffff"));
    out.Append("opacidadRelleno", Mm(Clamp01(Num(fondo.Get(kClaveNFillOpacity), 1))));
    out.Append("redondeo", 0);
    // Depths within a line, from z: the line's rectangle at 0, cell backgrounds at 0.01, fixed
    // separators at 0.015, contents at 0.02, inner separators and the border at 0.03. A background
    // at the wrong step would cover the text or be hidden by the line's fill.
    Cerrar(out, z + 0.01);
    return out;
}

std::shared_ptr<TObjectBase> TTable::ObjetoCelda(const Hash& celda, std::string_view k, std::int64_t n,
                                                std::int64_t c, std::string& tipo) {
    const Hash& contenido = HashDe(celda.Get(kClaveHContent));
    // The type is handed back even when the result is null. PlanLinea stores it with the cell and
    // builds the content's suffix from it.
    tipo = ValorAString(contenido.Get(kClaveCType));
    const Value& objeto = contenido.Get(kClaveHObject);
    if (!objeto.IsHash() || (tipo != "TText" && tipo != "richText" && tipo != "TBarcode" && tipo != "TImage")) {
        return nullptr;
    }
    // The cache key, built in a buffer kept between cells.
    std::string& posicion = cClaveCelda_;
    // ContenidoCelda reads this buffer right after the call to form its own key, so it must hold
    // the key of the cell just asked for. A null return leaves the previous cell's key in it.
    posicion.clear();
    posicion.append(k).append("|").append(std::to_string(n)).append("|").append(std::to_string(c)).append("|").append(
        tipo);
    // The key holds section, line, cell and type but no record and none of the content's data: one
    // object serves each record in turn, and a change in the content's definition is not noticed
    // until the entry is dropped.
    std::shared_ptr<TObjectBase>& o = hCellObjectCache_[posicion];
    if (!o) {
        o = NuevoContenido(tipo, this);
        // The data is copied before the type and layer are set, so the table's sections are not
        // altered by making the object.
        Hash datos = objeto.HashPtr()->Clone();
        datos.Set("cType", tipo);
        datos.Set("nLayerId", nLayerId);
        o->Load(datos).Create();
    }
    return o;
}

// The object is shared between records, so id, place, size, depth and layer are written before
// each rendering; any left out would keep the value of the record drawn before.
Value TTable::RenderizarCelda(TObjectBase& o, const std::string& tipo, std::string_view id, const Value& x,
                              const Value& y, const Value& w, const Value& h, const Value& z, IContextoTabla& ctx) {
    o.cId = Value(id);
    o.nLeft = x;
    o.nTop = y;
    o.nWidth = w;
    o.nHeight = h;
    o.nZIndex = z;
    o.nLayerId = nLayerId;
    Value registro = o.GenerarRenderizable(ctx);
    if (tipo == "TText") {
        if (Hash* h2 = registro.HashPtr()) {
            const Value& texto = h2->Get(kClaveTexto);
            // Trailing blanks are cut from plain text alone, and the record is written to only
            // when there is something to cut. Rich text keeps its text as rendered.
            if (texto.IsString() && TrimRightView(texto.AsStringView()).size() != texto.AsStringView().size()) {
                h2->Set("texto", std::string(TrimRightView(texto.AsStringView())));
            }
        }
    }
    return registro;
}

// Serves two callers through guardar. LineaVacia passes true, which renders the cell and keeps the
// record; the drawing passes false, which takes a kept record out of the cache or renders anew
// when there is none. A cell is thus not evaluated a second time between the test and the drawing.
Value TTable::ContenidoCelda(const Hash& celda, std::string_view k, std::int64_t n, std::int64_t c,
                             std::optional<std::int64_t> r, double x, double y, double w, double h, double z,
                             IContextoTabla& ctx, bool guardar) {
    std::string tipo;
    const std::shared_ptr<TObjectBase> o = ObjetoCelda(celda, k, n, c, tipo);
    if (!o) return Value();
    const std::string id = IdCelda(k, n, c, r, SufijoContenido(tipo));
    // Only lines that skip empty cells keep records; the key is built when there are any.
    std::string clave;
    if (guardar || !hCellRenderCache_.empty()) {
        // The record index joins the key, with "nil" for lines without a record, as the same cell
        // is kept separately for each record.
        clave = cClaveCelda_ + "|" + (r ? std::to_string(*r) : std::string("nil"));
    }
    if (auto it = hCellRenderCache_.empty() ? hCellRenderCache_.end() : hCellRenderCache_.find(clave);
        it != hCellRenderCache_.end()) {
        // The value is taken out before the erase, which would destroy the entry it points to.
        // Drawing uses each kept record once; a repeated emptiness test leaves it for the drawing
        // to come.
        Value guardado = it->second;
        if (!guardar) hCellRenderCache_.erase(it);
        const Hash* g = guardado.HashPtr();
        // A kept value that is not a record means the cell rendered to nothing; nil is returned
        // without trying again.
        if (!g) return Value();
        // The kept record was made at place 0 and depth 0, so the copy gets the real place, size
        // and depth, the depth in the same three keys that Apilar writes.
        Hash copia = g->Clone();
        copia.Set("id", id);
        copia.Set("x", Mm(x));
        copia.Set("y", Mm(y));
        copia.Set("ancho", Mm(w));
        copia.Set("alto", Mm(h));
        copia.Set("ordenOriginal", Mm(z + 0.02));
        copia.Set("capa", Mm(z + 0.02));
        copia.Set("zIndex", Mm(z + 0.02));
        return copia;
    }
    const std::int64_t inicio = MicrosecondCounter();
    Value registro = RenderizarCelda(*o, tipo, id, Mm(x), Mm(y), Mm(w), Mm(h), Mm(z + 0.02), ctx);
    SumarTiempo(kTiempoCeldas, inicio);
    // A copy is stored, so changes to the returned record do not reach the cache. A result that is
    // not a record is stored as false, which still marks the cell as rendered.
    if (guardar) hCellRenderCache_[clave] = registro.IsHash() ? Value(registro.HashPtr()->Clone()) : Value(false);
    return registro;
}

namespace {

TTablaPlanLinea::Registro Prototipo(Value registro) {
    TTablaPlanLinea::Registro r;
    // A copy of its own: the rows' records are derived from it, so nothing else may change it.
    r.proto = registro.AsHash().Clone();
    // The positions of the two fields that differ from row to row are looked up once and later
    // written by index. The record passed in must contain both "id" and "y", as those of
    // RegistroLinea, RegistroTrazo and FondoCelda do.
    r.id = static_cast<std::size_t>(r.proto.IndexOf("id"));
    r.y = static_cast<std::size_t>(r.proto.IndexOf("y"));
    return r;
}

// A record from its prototype: the id is the base in `id` followed by `sufijo`.
Hash DesdePrototipo(const TTablaPlanLinea::Registro& r, std::string& id, std::size_t base, std::string_view sufijo,
                    const Value& y, std::size_t otros = 0) {
    // Two fields, id and y, are replaced here; otros is the number of further fields the caller
    // overwrites afterwards, three for the line and one for its border.
    Hash h = r.proto.Derivado(2 + otros);
    // Cutting back to base drops the previous record's suffix and keeps the shared start, so one
    // buffer serves a whole line: "T1_detail_r5" is followed by "_line_0", then "_0_0_cell_bg".
    id.resize(base);
    id.append(sufijo);
    h.SetAt(r.id, Value(std::string_view(id)));
    h.SetAt(r.y, y);
    return h;
}

}  // namespace

// The line's own border record, copied only when this drawing changes a side: fixed
// column separators take the detail's left, right and inner edges.
Hash TTable::BordeDibujado(const Hash& linea, std::string_view k, bool& fijos) const {
    Hash borde = HashDe(linea.Get(kClaveHBorder));
    // Lines with a single cell keep their own sides. The callers also read fijos to leave out the
    // inner separators, which DibujarSeparadoresFijos draws once for the whole height.
    fijos = lFixedSeparators && k == "detail" && ArrayDe(linea.Get(kClaveACells)).size() > 1;
    if (fijos) {
        // Assigning a Hash shares its contents, so without this copy the three flags would be
        // switched off in the table's sections themselves.
        borde = borde.Clone();
        borde.Set("lLeft", false);
        borde.Set("lRight", false);
        borde.Set("lVerticalSeparators", false);
    }
    return borde;
}

// The table's position, width, border width and frame colour are worked into a plan but not
// compared here, so plans have to be dropped when one of them changes. The reference returned
// stays valid while more plans are added, because the vector holds pointers.
const TTablaPlanLinea& TTable::PlanLinea(std::string_view k, std::int64_t n, const Hash& linea, double z,
                                         IContextoTabla& ctx) {
    for (const auto& p : aPlanesLinea_) {
        if (p->n == n && p->k == k && p->linea.SameAs(linea) && p->z == z) return *p;
    }
    auto plan = std::make_unique<TTablaPlanLinea>();
    TTablaPlanLinea& p = *plan;
    p.k = std::string(k);
    p.n = n;
    p.linea = linea;
    p.z = z;
    const Hash& fondo = HashDe(linea.Get(kClaveHBackground));
    const Hash& bordeLinea = HashDe(linea.Get(kClaveHBorder));
    const Array& celdas = ArrayDe(linea.Get(kClaveACells));
    // A colour formula can give a different answer for each record, so one on the line's
    // background, its border or a cell's background rules out the shortened drawing.
    p.rapido = !FormulaColor(fondo.Get(kClaveCColorFormula)) && !FormulaColor(bordeLinea.Get(kClaveCColorFormula)) &&
               std::none_of(celdas.begin(), celdas.end(), [](const Value& c) {
                   return FormulaColor(HashDe(HashDe(c).Get(kClaveHBackground)).Get(kClaveCColorFormula)).has_value();
               });
    // The plan is kept even so, which spares repeating the search for formulas. Its other fields
    // are left unfilled, and the caller must look at rapido before using them.
    if (!p.rapido) {
        aPlanesLinea_.push_back(std::move(plan));
        return *aPlanesLinea_.back();
    }

    // What the long way works out for every record, worked out once.
    const Hash& reservado = HashDe(linea.Get(kClaveHReservedSpace));
    p.reservadoArriba = Num(reservado.Get(kClaveNTop), 0);
    p.reservadoAbajo = Num(reservado.Get(kClaveNBottom), 0);
    p.h = Num(linea.Get(kClaveNHeight), 8);
    p.w = AnchoLinea(linea);
    p.x = IzquierdaLinea(linea, p.w, k);
    bool fijos = false;
    const Hash borde = BordeDibujado(linea, k, fijos);
    const Hash& padding = HashDe(linea.Get(kClaveHPadding));
    const double bw = GrosorBorde(borde);
    p.relleno = ColorFondo(fondo, ctx);
    const Hash& z0 = HashDe(linea.Get(kClaveHZebraPattern));
    p.zebra = k == "detail" && TTablaModelo::FlagNo(z0.Get(kClaveLEnabled));
    if (p.zebra) {
        // Just the parity of the index matters to the stripes, so 0 and 1 stand for all even and
        // odd records.
        for (int par = 0; par < 2; ++par) {
            const std::string zebra = ColorZebra(linea, par, p.relleno);
            p.zebraColor[par] = zebra;
            p.zebraOpacidad[par] = OpacidadZebra(linea, par).AsDouble();
        }
    }
    const std::string color = ColorBorde(borde, ctx);
    // The top side is kept apart from the others because it also depends on what was drawn just
    // above, which is known only at drawing time.
    p.arriba = FlagSi(borde, "lTop");
    p.otrosBordes = FlagSi(borde, "lRight") || FlagSi(borde, "lBottom") || FlagSi(borde, "lLeft");
    const double redondeo = RedondeoBorde(p.h, borde);
    p.prefijo = IdBase(k, std::nullopt);
    p.sufijoLinea = "_line_" + std::to_string(n);
    p.sufijoBorde = p.sufijoLinea + "_border";
    // The empty id and y = 0 are placeholders that DesdePrototipo replaces for each record; the
    // remaining fields hold for each row unless DibujarLineaPlan overwrites them.
    p.linea0 = Prototipo(RegistroLinea("", p.x, 0, p.h, p.w, bw, z, p.relleno, color, borde, 1, redondeo));
    p.lineaFondo = static_cast<std::size_t>(p.linea0.proto.IndexOf("colorFondo"));
    p.lineaOpacidad = static_cast<std::size_t>(p.linea0.proto.IndexOf("opacidadRelleno"));
    p.lineaArriba = static_cast<std::size_t>(p.linea0.proto.IndexOf("bordeSuperior"));
    // The border is a second rectangle with a transparent fill, placed above backgrounds and
    // contents so that they do not cover the line's edges.
    p.borde = Prototipo(RegistroLinea("", p.x, 0, p.h, p.w, bw, z + 0.03, "transparent", color, borde, 1, redondeo));
    p.bordeArriba = static_cast<std::size_t>(p.borde.proto.IndexOf("bordeSuperior"));

    p.paddingArriba = Num(padding.Get(kClaveNTop), 0);
    // The cells' height is the line's less its top and bottom padding, with a floor of 0.1: a
    // height of 8 with padding 1 and 1.5 leaves 5.5.
    const double ch = std::max(0.1, p.h - p.paddingArriba - Num(padding.Get(kClaveNBottom), 0));
    p.ch = ch;
    p.mmCh = Mm(ch);
    p.mmZContenido = Mm(z + 0.02);
    double cx = p.x + Num(padding.Get(kClaveNLeft), 0);
    for (std::size_t i = 1; i <= celdas.size(); ++i) {
        TTablaPlanLinea::Celda c;
        c.celda = HashDe(celdas[i - 1]);
        const std::int64_t ci = static_cast<std::int64_t>(i - 1);
        c.w = Num(c.celda.Get(kClaveNWidth), 1);
        c.x = cx;
        c.mmX = Mm(cx);
        c.mmW = Mm(c.w);
        // No record index and y = 0 are enough here: the id and y are replaced later, and the
        // colour cannot vary because formulas were ruled out above.
        if (Value f = FondoCelda(c.celda, k, n, ci, std::nullopt, cx, 0, c.w, ch, z, ctx); f.IsHash()) {
            c.conFondo = true;
            c.fondo = Prototipo(std::move(f));
            c.sufijoFondo = "_" + std::to_string(n) + "_" + std::to_string(ci) + "_cell_bg";
        }
        // May be null for a cell with no printable content; the cell still stays in the plan, as
        // its background and separator are drawn all the same.
        c.objeto = ObjetoCelda(c.celda, k, n, ci, c.tipo);
        c.sufijoContenido = "_" + std::to_string(n) + "_" + std::to_string(ci) + "_" + SufijoContenido(c.tipo);
        cx += c.w;
        // cx has already moved past the cell, so the stroke is centred on the boundary with the
        // next one. The last cell is excluded: its right edge is not an inner separator.
        if (!fijos && i < celdas.size() && SeparadorInterno(celdas, i)) {
            c.conSeparador = true;
            c.separador = Prototipo(RegistroTrazo("", cx - bw / 2, 0, bw, ch, z + 0.03, color));
            c.sufijoSeparador = "_v_" + std::to_string(n) + "_" + std::to_string(i);
        }
        p.celdas.push_back(std::move(c));
    }
    aPlanesLinea_.push_back(std::move(plan));
    return *aPlanesLinea_.back();
}

// Draws a line from its plan, and must give the same records in the same order as the long way in
// DibujarLineas: line, then background, content and separator of each cell, then border. A change
// to one has to be made in the other. y comes in at the top of the reserved space and leaves below
// the line.
void TTable::DibujarLineaPlan(Array& salida, const TTablaPlanLinea& p, double& y, IContextoTabla& ctx,
                              std::optional<std::int64_t> r, std::int64_t& usCeldas) {
    y += p.reservadoArriba;
    const std::string* relleno = &p.relleno;
    double opacidad = 1;
    if (p.zebra && r) {
        const int par = IndiceGlobal(*r) % 2 == 0 ? 0 : 1;
        relleno = &p.zebraColor[par];
        opacidad = p.zebraOpacidad[par];
    }
    // Asked before the line's own record is added. Afterwards the search would find that record
    // first if it has a bottom border, and the line above would no longer be seen.
    const bool arriba = p.arriba && !BordeInferiorPrevio(salida, p.x, y, p.w);
    std::string& id = cIdRegistro_;
    id.assign(p.prefijo);
    if (r) id.append("_r").append(std::to_string(*r));
    const std::size_t base = id.size();

    const Value mmY = Mm(y);
    Hash linea = DesdePrototipo(p.linea0, id, base, p.sufijoLinea, mmY, 3);
    linea.SetAt(p.lineaFondo, Value(std::string_view(*relleno)));
    linea.SetAt(p.lineaOpacidad, Mm(Clamp01(opacidad)));
    linea.SetAt(p.lineaArriba, arriba);
    salida.Add(std::move(linea));

    const Value mmCy = Mm(y + p.paddingArriba);
    for (std::size_t i = 0; i < p.celdas.size(); ++i) {
        const TTablaPlanLinea::Celda& c = p.celdas[i];
        if (c.conFondo) salida.Add(DesdePrototipo(c.fondo, id, base, c.sufijoFondo, mmCy));
        if (c.objeto) {
            Value v;
            // With nothing kept, the cell is rendered directly and no cache key is built. The test
            // is repeated for each cell because ContenidoCelda removes the entries it uses.
            if (hCellRenderCache_.empty()) {
                id.resize(base);
                id.append(c.sufijoContenido);
                const std::int64_t inicio = MicrosecondCounter();
                v = RenderizarCelda(*c.objeto, c.tipo, id, c.mmX, mmCy, c.mmW, p.mmCh, p.mmZContenido, ctx);
                // Time is gathered in the caller's variable and added once per call of
                // DibujarLineas. The other branch needs no such sum, since ContenidoCelda records
                // its own time.
                usCeldas += MicrosecondCounter() - inicio;
            } else {
                // Records kept when the line's emptiness was tested are printed as they were.
                v = ContenidoCelda(c.celda, p.k, p.n, static_cast<std::int64_t>(i), r, c.x, y + p.paddingArriba, c.w,
                                   p.ch, p.z, ctx, false);
            }
            if (!v.IsNil()) salida.Add(std::move(v));
        }
        if (c.conSeparador) salida.Add(DesdePrototipo(c.separador, id, base, c.sufijoSeparador, mmCy));
    }
    // A line whose top was dropped and has no other side gets no border record.
    if (arriba || p.otrosBordes) {
        Hash b = DesdePrototipo(p.borde, id, base, p.sufijoBorde, mmY, 1);
        b.SetAt(p.bordeArriba, arriba);
        salida.Add(std::move(b));
    }
    y += p.h + p.reservadoAbajo;
}

// Draws the entries one below another from y and returns the y under the last, including its
// reserved space; with no entries, y comes back unchanged. Each line goes through its plan when it
// has a usable one, and otherwise has its colours evaluated anew for this record.
double TTable::DibujarLineas(Array& salida, std::string_view k, const Array& entradas, double y, double z,
                             IContextoTabla& ctx, std::optional<std::int64_t> r) {
    const std::int64_t inicio = MicrosecondCounter();
    std::int64_t usCeldas = 0;
    for (const Value& entrada : entradas) {
        // The index comes from the entry, not from the position in this list, because hidden lines
        // have been taken out and ids and plans follow the line's place in its section.
        const std::int64_t n = HashDe(entrada).Get(kClaveIndex).AsNumber().Trunc();
        const Hash& linea = HashDe(HashDe(entrada).Get(kClaveLine));
        if (const TTablaPlanLinea& plan = PlanLinea(k, n, linea, z, ctx); plan.rapido) {
            DibujarLineaPlan(salida, plan, y, ctx, r, usCeldas);
            continue;
        }
        const Hash& reservado = HashDe(linea.Get(kClaveHReservedSpace));
        y += Num(reservado.Get(kClaveNTop), 0);
        const double h = Num(linea.Get(kClaveNHeight), 8);
        const double w = AnchoLinea(linea);
        const double x = IzquierdaLinea(linea, w, k);
        const Hash& fondo = HashDe(linea.Get(kClaveHBackground));
        const Array& celdas = ArrayDe(linea.Get(kClaveACells));
        bool fijos = false;
        Hash borde = BordeDibujado(linea, k, fijos);
        const Hash& padding = HashDe(linea.Get(kClaveHPadding));
        const double bw = GrosorBorde(borde);
        std::string relleno = ColorFondo(fondo, ctx);
        double opacidad = 1;
        // Stripes apply to detail lines drawn for a record; ColorZebra and OpacidadZebra
        // themselves check whether the pattern is enabled.
        if (k == "detail" && r) {
            const std::int64_t g = IndiceGlobal(*r);
            relleno = ColorZebra(linea, g, relleno);
            opacidad = OpacidadZebra(linea, g).AsDouble();
        }
        const std::string color = ColorBorde(borde, ctx);
        if (FlagSi(borde, "lTop") && BordeInferiorPrevio(salida, x, y, w)) {
            // The border still shares its contents with the sections unless BordeDibujado already
            // copied it, which it does exactly when fijos is true. Without the copy the line would
            // lose its top border for good.
            if (!fijos) borde = borde.Clone();
            borde.Set("lTop", false);
        }
        const double redondeo = RedondeoBorde(h, borde);
        const std::string id = IdLinea(k, n, r);
        salida.Add(RegistroLinea(id, x, y, h, w, bw, z, relleno, color, borde, opacidad, redondeo));

        const double cy = y + Num(padding.Get(kClaveNTop), 0);
        const double ch = std::max(0.1, h - Num(padding.Get(kClaveNTop), 0) - Num(padding.Get(kClaveNBottom), 0));
        double cx = x + Num(padding.Get(kClaveNLeft), 0);
        for (std::size_t i = 1; i <= celdas.size(); ++i) {
            const Hash& celda = HashDe(celdas[i - 1]);
            const double wi = Num(celda.Get(kClaveNWidth), 1);
            const std::int64_t c = static_cast<std::int64_t>(i - 1);
            if (Value f = FondoCelda(celda, k, n, c, r, cx, cy, wi, ch, z, ctx); !f.IsNil()) salida.Add(std::move(f));
            if (Value v = ContenidoCelda(celda, k, n, c, r, cx, cy, wi, ch, z, ctx, false); !v.IsNil()) {
                salida.Add(std::move(v));
            }
            cx += wi;
            if (!fijos && i < celdas.size() && SeparadorInterno(celdas, i)) {
                salida.Add(RegistroTrazo(IdSeparador(k, n, i, r), cx - bw / 2, cy, bw, ch, z + 0.03, color));
            }
        }
        // Read after lTop may have been cleared, so a line left without sides adds no border
        // rectangle.
        if (FlagSi(borde, "lTop") || FlagSi(borde, "lRight") || FlagSi(borde, "lBottom") || FlagSi(borde, "lLeft")) {
            salida.Add(RegistroLinea(id + "_border", x, y, h, w, bw, z + 0.03, "transparent", color, borde, 1, redondeo));
        }
        y += h + Num(reservado.Get(kClaveNBottom), 0);
    }
    // The sum comes from planned lines alone. Cell time also lies within the line time added next,
    // so the two figures overlap and should not be added together.
    if (usCeldas > 0) SumarMicros(kTiempoCeldas, usCeldas);
    SumarTiempo(kTiempoLineas, inicio);
    return y;
}

void TTable::DibujarSeparadoresFijos(Array& salida, const Hash& secciones, double yTop, double yBottom, double z,
                                     IContextoTabla& ctx) {
    // A height within the tolerance, 0.25 or less, has no room for columns and draws nothing.
    if (!lFixedSeparators || yBottom - yTop <= kTolerancia) return;
    const Hash* referencia = nullptr;
    // The first detail line with more than one cell sets the columns for the whole height; later
    // lines with other widths do not change them.
    for (const Value& linea : ArrayDe(HashDe(secciones.Get(kClaveDetail)).Get(kClaveALines))) {
        if (ArrayDe(HashDe(linea).Get(kClaveACells)).size() > 1) {
            referencia = &HashDe(linea);
            break;
        }
    }
    if (!referencia) return;
    const Hash borde = TTablaModelo::NormalizeLineBorder(referencia->Get(kClaveHBorder), true);
    const double bw = GrosorBorde(borde);
    const std::string color = ColorBorde(borde, ctx);
    const Hash& padding = HashDe(referencia->Get(kClaveHPadding));
    const Array& celdas = ArrayDe(referencia->Get(kClaveACells));
    const auto ladoCelda = [&celdas](std::size_t pos, const char* k) {
        return TTablaModelo::FlagNo(HashDe(HashDe(celdas[pos]).Get(kClaveHBorder)).Get(k));
    };
    // An outer edge is drawn when either the line or its outermost cell asks for it. The reference
    // line has at least two cells, so both positions exist.
    const bool izquierda = FlagSi(borde, "lLeft") || ladoCelda(0, "lLeft");
    const bool derecha = FlagSi(borde, "lRight") || ladoCelda(celdas.size() - 1, "lRight");
    double total = 0;
    for (const Value& c : celdas) total += Num(HashDe(c).Get(kClaveNWidth), 0);
    // The empty section name matches neither group header, so the columns are placed by the same
    // rule as detail lines and fall on their cells.
    double x = IzquierdaLinea(*referencia, total, "") + Num(padding.Get(kClaveNLeft), 0);
    // The strokes run past yBottom by the border width, at least 0.2, to overlap the edge below:
    // from 40 to 100 with a width of 0.3 they measure 60.3.
    const double alto = std::max(0.1, yBottom - yTop + std::max(0.2, bw));
    // Both outer edges come from one rectangle with its top and bottom off. Its bottom side being
    // off also keeps BordeInferiorPrevio from taking it for a line above.
    if (izquierda || derecha) {
        Hash r;
        r.reserve(22);
        r.Append("id", cIdTexto_ + "_fixed_sep_edges");
        r.Append("tipo", "rectangulo");
        r.Append("x", Mm(x));
        r.Append("y", Mm(yTop));
        r.Append("ancho", Mm(std::max(0.1, total)));
        r.Append("alto", Mm(alto));
        r.Append("colorBorde", color);
        r.Append("grosorBorde", Mm(bw));
        r.Append("bordeSuperior", false);
        r.Append("bordeDerecho", derecha);
        r.Append("bordeInferior", false);
        r.Append("bordeIzquierdo", izquierda);
        r.Append("colorFondo", "transparent");
        r.Append("redondeo", 0);
        Cerrar(r, z + 0.015);
        salida.Add(std::move(r));
    }
    for (std::size_t i = 1; i <= celdas.size(); ++i) {
        x += Num(HashDe(celdas[i - 1]).Get(kClaveNWidth), 0);
        if (i < celdas.size() && SeparadorInterno(celdas, i)) {
            // These ids count from 0, so the boundary after the first cell is "_fixed_sep_0",
            // while IdSeparador numbers the same boundary 1.
            salida.Add(RegistroTrazo(cIdTexto_ + "_fixed_sep_" + std::to_string(i - 1), x - bw / 2, yTop, bw, alto,
                                     z + 0.015, color));
        }
    }
}

}  // namespace qv
