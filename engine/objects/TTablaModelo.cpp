/*
 * Rebuilds loosely typed table JSON as complete records, so that a missing node and one of the
 * wrong type both end up with the same defaults. NormalizeSections drives the work: it takes the
 * sections one at a time, NormalizeLines rebuilds their lines and cells, and AjustarAnchos then
 * fits the cell widths to the room the line has. Reading goes through HashDe and ArrayDe, which
 * stand in an empty container for anything else, so the normalisers need no type checks of their
 * own. The output is meant to be normalised again, on load after save, without losing options.
 */
#include "engine/objects/TTablaModelo.h"

#include <cmath>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/objects/TObjectBase.h"

namespace qv {

namespace {

// The display names of the sections below the header, as the designer names them.
struct Seccion {
    const char* clave;
};
// Their order here is the order in which the keys follow "header" in the sections record.
constexpr Seccion kOtras[] = {{"detail"}, {"footer"}, {"groupHeader"}, {"groupFooter"}};

// A hexadecimal colour is lowercased, so the same colour typed in another case gives the same
// record; other values take def.
Value ColorZebra(const Value& v, const char* def) {
    if (v.IsString() && TObjectBase::EsTextoColorHex(v.AsStringView())) return Value(LowerCase(v.AsStringView()));
    return Value(def);
}

}  // namespace

// The reference points into what v holds, or to one shared empty hash, so it is good only while
// v's content lives.
const Hash& TTablaModelo::HashDe(const Value& v) {
    static const Hash kVacio;
    const Hash* h = v.HashPtr();
    return h ? *h : kVacio;
}

const Array& TTablaModelo::ArrayDe(const Value& v) {
    static const Array kVacio;
    const Array* a = v.ArrayPtr();
    return a ? *a : kVacio;
}

// Only nil takes def: a text or a logical goes through the number conversion instead.
double TTablaModelo::Num(const Value& v, double def) {
    return v.IsNil() ? def : TObjectBase::ValorANumero(v).AsDouble();
}

std::int64_t TTablaModelo::Entero(const Value& v, std::int64_t def) {
    return v.IsNil() ? def : TObjectBase::ValorAEntero(v);
}

Number TTablaModelo::Numero(const Value& v) {
    return TObjectBase::ValorANumero(v);
}

// NaN has no useful order against the minimum, so it is tested apart and gives the minimum. A
// value that passes is returned as the same Number, not rebuilt from a double.
Number TTablaModelo::Minimo(const Number& n, const Number& minimo) {
    return CompareNumbers(n, minimo) < 0 || std::isnan(n.AsDouble()) ? minimo : n;
}

// NaN falls to lo. Within 0 to 1, 1.7 gives 1 and -0.2 gives 0, while 0.35 comes back as the
// Number it was.
Number TTablaModelo::Acotar(const Number& n, double lo, double hi) {
    const double d = n.AsDouble();
    if (std::isnan(d) || d < lo) return Number::FromDouble(lo);
    if (d > hi) return Number::FromDouble(hi);
    return n;
}

std::string TTablaModelo::Texto(const Value& v, std::string_view def) {
    return v.IsString() ? v.AsStr().str() : std::string(def);
}

// Find tells an absent opacity, which is fully opaque, from one that is present, which is
// converted and held between 0 and 1.
Hash TTablaModelo::NormalizeBackground(const Value& fondo) {
    const Hash& h = HashDe(fondo);
    return Hash{{"cColor", Texto(h.Get("cColor"), "")},
                {"cColorFormula", Texto(h.Get("cColorFormula"), "")},
                {"cFillStyle", Texto(h.Get("cFillStyle"), "solid")},
                {"cFillColor2", Texto(h.Get("cFillColor2"), "#ffffff")},
                {"cFillColor3", Texto(h.Get("cFillColor3"), "#ffffff")},
                {"nFillOpacity", h.Find("nFillOpacity") ? Value(Acotar(Numero(h.Get("nFillOpacity")), 0, 1)) : Value(1)}};
}

// lSeparadores counts only when the key is absent: a separator flag that is present wins, and then
// anything but the logical false means yes. The width has no upper limit, while the rounding is
// held between 0 and 100.
Hash TTablaModelo::NormalizeLineBorder(const Value& borde, bool lSeparadores) {
    const Hash& h = HashDe(borde);
    const Value* sep = h.Find("lVerticalSeparators");
    return Hash{{"lTop", FlagSi(h.Get("lTop"))},
                {"lBottom", FlagSi(h.Get("lBottom"))},
                {"lLeft", FlagSi(h.Get("lLeft"))},
                {"lRight", FlagSi(h.Get("lRight"))},
                {"lVerticalSeparators", sep ? FlagSi(*sep) : lSeparadores},
                {"cColor", Texto(h.Get("cColor"), "")},
                {"cColorFormula", Texto(h.Get("cColorFormula"), "")},
                {"nWidth", h.Find("nWidth") ? Value(Minimo(Numero(h.Get("nWidth")), Number::Int(0))) : Value(0)},
                {"nRounded", h.Find("nRounded") ? Value(Acotar(Numero(h.Get("nRounded")), 0, 100)) : Value(0)}};
}

Hash TTablaModelo::NormalizeCellBorder(const Value& borde) {
    const Hash& h = HashDe(borde);
    return Hash{{"lTop", FlagSi(h.Get("lTop"))},
                {"lRight", FlagSi(h.Get("lRight"))},
                {"lBottom", FlagSi(h.Get("lBottom"))},
                {"lLeft", FlagSi(h.Get("lLeft"))},
                {"cColor", Texto(h.Get("cColor"), "")},
                {"nWidth", h.Find("nWidth") ? Value(Minimo(Numero(h.Get("nWidth")), Number::Int(0))) : Value(0)}};
}

// A negative side becomes zero, so NormalizeLines can subtract the sides from the table's width
// without ever widening it.
Hash TTablaModelo::NormalizeSpacing(const Value& espacio) {
    const Hash& h = HashDe(espacio);
    Hash out;
    for (const char* k : {"nTop", "nRight", "nBottom", "nLeft"}) {
        out.Append(k, h.Find(k) ? Value(Minimo(Numero(h.Get(k)), Number::Real(0.0, 1))) : Value::Num(0.0, 1));
    }
    return out;
}

Hash TTablaModelo::NormalizeZebraPattern(const Value& zebra) {
    const Hash& h = HashDe(zebra);
    const auto opacidad = [&h](const char* k) {
        return h.Find(k) ? Value(Acotar(Numero(h.Get(k)), 0, 1)) : Value(1);
    };
    return Hash{{"lEnabled", FlagNo(h.Get("lEnabled"))},
                {"nPattern", Value::Int(std::max<std::int64_t>(0, TObjectBase::ValorAEntero(h.Get("nPattern"))))},
                {"cColor1", ColorZebra(h.Get("cColor1"), "#ffffff")},
                {"cColor2", ColorZebra(h.Get("cColor2"), "#f3f4f6")},
                {"nColor1Opacity", opacidad("nColor1Opacity")},
                {"nColor2Opacity", opacidad("nColor2Opacity")}};
}

// A kind without an object, or an object without a known kind, is no content at all. The kinds are
// compared exactly, case included, and keys other than these two are dropped.
Value TTablaModelo::NormalizeCellContent(const Value& contenido) {
    const Hash* h = contenido.HashPtr();
    if (!h) return Value();
    const Value& tipo = h->Get("cType");
    const Value& objeto = h->Get("hObject");
    if (!tipo.IsString() || !objeto.IsHash()) return Value();
    const std::string_view t = tipo.AsStringView();
    if (t != "TText" && t != "TBarcode" && t != "TImage" && t != "richText") return Value();
    return Hash{{"cType", tipo}, {"hObject", objeto}};
}

// The width comes from nAncho; the cell's own nWidth is ignored here because NormalizeLines has
// already read it and chosen a starting value.
Hash TTablaModelo::NormalizeCell(const Value& celda, const Number& nAncho) {
    const Hash& h = HashDe(celda);
    return Hash{{"nWidth", nAncho},
                {"hContent", NormalizeCellContent(h.Get("hContent"))},
                {"hBackground", NormalizeBackground(h.Get("hBackground"))},
                {"hBorder", NormalizeCellBorder(h.Get("hBorder"))}};
}

// The section key decides which options exist at all: a "header" line gets just the first four,
// and an option loaded under a section that does not use it is dropped.
Hash TTablaModelo::NormalizeLineAdvancedOptions(const Value& linea, std::string_view k) {
    const Hash& h = HashDe(linea);
    Hash out{{"lKeepTogether", FlagSi(h.Get("lKeepTogether"))},
             {"lIgnoreEmpty", FlagNo(h.Get("lIgnoreEmpty"))},
             {"lPageBreakBefore", FlagNo(h.Get("lPageBreakBefore"))},
             {"cSuppressCondition", Texto(h.Get("cSuppressCondition"), "")}};
    if (k == "detail" || k == "groupFooter" || k == "footer") out.Append("lPageBreakAfter", FlagNo(h.Get("lPageBreakAfter")));
    if (k == "groupHeader" || k == "groupFooter") {
        out.Append("cGroupExpression", Texto(h.Get("cGroupExpression"), ""));
        const Value& conPrevia = h.Get("lKeepWithPrevious");
        // The default depends on the section: with the key absent, a group footer stays with what
        // precedes it and a group header does not.
        out.Append("lKeepWithPrevious", k == "groupFooter" ? FlagSi(conPrevia) : FlagNo(conPrevia));
        Array nombres;
        for (const Value& n : ArrayDe(h.Get("aResetAcumuladores"))) {
            if (n.IsString()) nombres.Add(n);
        }
        out.Append("aResetAcumuladores", std::move(nombres));
    }
    if (k == "groupHeader") out.Append("lRepeatAsHeader", FlagNo(h.Get("lRepeatAsHeader")));
    if (k == "detail") {
        out.Append("lForceAccumulators", FlagNo(h.Get("lForceAccumulators")));
        out.Append("hZebraPattern", NormalizeZebraPattern(h.Get("hZebraPattern")));
    }
    return out;
}

// Three cells of 30 in a width of 80 total 90, so each is scaled by 80/90 and rounded to 26.7;
// they now add up to 80.1, and the last one takes the residue of -0.1 and ends at 26.6. Cells that
// total 50 in 80 are left alone, since a short line is allowed to stay short.
void TTablaModelo::AjustarAnchos(Array& aCeldas, const Number& nDisponible) {
    if (aCeldas.empty()) return;
    const auto ancho = [](const Value& celda) { return HashDe(celda).Get("nWidth").AsNumber(); };
    // The pointer is used without a check, so every element must already be a hash.
    const auto fijar = [](Value& celda, const Number& n) { celda.HashPtr()->Set("nWidth", n); };
    double total = 0;
    for (const Value& c : aCeldas) total += ancho(c).AsDouble();
    const double disponible = nDisponible.AsDouble();
    const bool desborda = total > disponible + kToleranciaAncho;
    if (desborda) {
        const Number factor = Number::FromDouble(disponible / total);
        for (Value& c : aCeldas) fijar(c, NumberRound(NumberMul(ancho(c), factor), 1));
    }
    // The sum is taken again because scaling and rounding have changed the widths. The last cell
    // keeps at least 0.1 even when the residue would take it lower.
    if (desborda || std::fabs(total - disponible) <= kToleranciaAncho) {
        Number suma = Number::Int(0);
        for (const Value& c : aCeldas) suma = NumberAdd(suma, ancho(c));
        const Number residuo = NumberSub(nDisponible, suma);
        if (std::fabs(residuo.AsDouble()) > kResiduoAncho) {
            Value& ultima = aCeldas[aCeldas.size() - 1];
            fijar(ultima, Minimo(NumberAdd(ancho(ultima), residuo), Number::Real(0.1, 1)));
        }
    }
}

Hash TTablaModelo::NormalizeLines(const Value& seccion, std::string_view k, bool lShowGrid, const Number& nAnchoTabla) {
    Array lineas;
    std::int64_t n = 0;
    for (const Value& entrada : ArrayDe(HashDe(seccion).Get("aLines"))) {
        // Counts entries for the default name, so an unnamed third line is "Cabecera 3". An entry
        // that is not a hash still gives a complete line made of defaults.
        ++n;
        const Hash& h = HashDe(entrada);
        const Hash padding = NormalizeSpacing(h.Get("hPadding"));
        const Hash reservado = NormalizeSpacing(h.Get("hReservedSpace"));
        // In a table 80 wide, 2 reserved and 1 of padding on either side leave 74 for the cells.
        Number disponible = nAnchoTabla;
        for (const Hash* e : {&reservado, &padding}) {
            disponible = NumberSub(disponible, e->Get("nLeft").AsNumber());
            disponible = NumberSub(disponible, e->Get("nRight").AsNumber());
        }
        // Margins wider than the table would leave nothing or less; the floor keeps the width that
        // AjustarAnchos divides by the total positive.
        disponible = Minimo(disponible, Number::Real(kAnchoMinimoColumna, 1));

        Array celdas;
        const Array& entradas = ArrayDe(h.Get("aCells"));
        if (entradas.empty()) {
            // The cell starts at the full table width, so with 74 available it overflows and is
            // scaled from 80 down to 74.
            celdas.Add(NormalizeCell(Hash{{"nWidth", nAnchoTabla}}, nAnchoTabla));
        } else {
            for (const Value& celda : entradas) {
                const Number w = Numero(HashDe(celda).Get("nWidth"));
                // Zero, negative and NaN widths fail the test and take the minimum column width,
                // while a tiny positive one such as 0.02 is raised to 0.1.
                const Number inicial = w.AsDouble() > 0 ? Minimo(w, Number::Real(0.1, 1))
                                                        : Number::Real(kAnchoMinimoColumna, 1);
                celdas.Add(NormalizeCell(celda, inicial));
            }
        }
        // A line without cells is one cell as wide as the table, fitted like any other.
        AjustarAnchos(celdas, disponible);

        Hash linea;
        linea.Append("cName", Texto(h.Get("cName"), "Cabecera " + std::to_string(n)));
        linea.Append("nHeight", h.Find("nHeight") ? Minimo(Numero(h.Get("nHeight")), Number::Real(1.0, 1))
                                                  : Number::Int(8));
        linea.Append("cConditionFormula", Texto(h.Get("cConditionFormula"), ""));
        for (const Hash::Entry& e : NormalizeLineAdvancedOptions(entrada, k)) linea.Append(e.key, e.value);
        linea.Append("hBackground", NormalizeBackground(h.Get("hBackground")));
        linea.Append("hBorder", NormalizeLineBorder(h.Get("hBorder"), lShowGrid));
        linea.Append("hPadding", padding);
        linea.Append("hReservedSpace", reservado);
        linea.Append("aCells", std::move(celdas));
        lineas.Add(std::move(linea));
    }
    // Other keys of the section are left out, so callers add those they need. lShowGrid can go
    // because its effect is already written into lVerticalSeparators of every line, where a second
    // pass finds it.
    return Hash{{"aLines", std::move(lineas)}};
}

// Blank and repeated expressions are dropped, comparing the exact text. With a list of A and B, a
// break expression C gives C, A, B, whereas a break expression B leaves A, B.
Hash TTablaModelo::NormalizeGroupSettings(const Value& grupo) {
    const Hash& h = HashDe(grupo);
    const std::string ruptura = Texto(h.Get("cBreakExpression"), "");
    Array lista;
    const auto contiene = [&lista](std::string_view t) {
        for (const Value& v : lista) {
            if (v.AsStringView() == t) return true;
        }
        return false;
    };
    for (const Value& e : ArrayDe(h.Get("aBreakExpressions"))) {
        if (e.IsString() && !IsBlankText(e.AsStringView()) && !contiene(e.AsStringView())) lista.Add(e);
    }
    // First only when the list does not name it already: a listed level keeps its place.
    if (!IsBlankText(ruptura) && !contiene(ruptura)) {
        Array conRuptura{Value(ruptura)};
        for (Value& e : lista) conRuptura.Add(std::move(e));
        lista = std::move(conRuptura);
    }
    return Hash{{"cBreakExpression", ruptura},
                {"aBreakExpressions", std::move(lista)},
                {"lSkipEmptyValues", FlagNo(h.Get("lSkipEmptyValues"))}};
}

Hash TTablaModelo::NormalizeSections(Tabla& t) {
    // A line's own page-break condition becomes the table's when the table has none.
    if (IsBlankText(t.cPageBreakCondition)) {
        // This search has to come before the lines are rebuilt, because NormalizeLines does not
        // carry cPageBreakCondition over. The first non-blank condition in this section order
        // wins.
        for (const char* k : {"header", "groupHeader", "groupFooter", "detail", "footer"}) {
            bool hallada = false;
            for (const Value& linea : ArrayDe(HashDe(t.hSections.Get(k)).Get("aLines"))) {
                const Value& c = HashDe(linea).Get("cPageBreakCondition");
                if (c.IsString() && !IsBlankText(c.AsStringView())) {
                    t.cPageBreakCondition = Trim(c.AsStringView());
                    hallada = true;
                    break;
                }
            }
            if (hallada) break;
        }
    }
    // The conditional gives a Value of its own that the reference keeps alive, so cab can point
    // into it until the function ends.
    const Value& cabeceraEntrada = t.hSections.Get("header").IsHash() ? t.hSections.Get("header") : Value(t.hHeader);
    const Hash& cab = HashDe(cabeceraEntrada);
    // The key chooses the line options of the header: with "detail", for example, its lines also
    // get a zebra pattern.
    const std::string claveCabecera = cab.Get("cSectionKey").IsString() ? cab.Get("cSectionKey").AsStr().str() : "header";
    Hash cabecera = NormalizeLines(cabeceraEntrada, claveCabecera, FlagSi(cab.Get("lShowGrid")), t.nWidth);
    // Kept so that the saved form, normalised again, keeps the options of its key.
    if (claveCabecera != "header") cabecera.Append("cSectionKey", claveCabecera);

    Hash secciones;
    secciones.Append("header", cabecera);
    for (const Seccion& s : kOtras) {
        const Value& entrada = t.hSections.Get(s.clave);
        const Hash& e = HashDe(entrada);
        Hash normal = NormalizeLines(entrada, s.clave, FlagSi(e.Get("lShowGrid")), t.nWidth);
        // These section flags are read from the loaded entry, because the record from
        // NormalizeLines holds nothing but lines.
        if (std::string_view(s.clave) == "groupHeader") {
            normal.Append("lConcatNextDataLine", FlagNo(e.Get("lConcatNextDataLine")));
        } else if (std::string_view(s.clave) == "groupFooter") {
            normal.Append("lAlsoOnEmptyGroup", FlagNo(e.Get("lAlsoOnEmptyGroup")));
        }
        secciones.Append(s.clave, std::move(normal));
    }
    // Replaced only after the loop, which still reads the loaded sections through references into
    // t.hSections.
    t.hSections = secciones;
    t.hHeader = cabecera;
    t.hGroup = NormalizeGroupSettings(Value(t.hGroup));
    return secciones;
}

}  // namespace qv
