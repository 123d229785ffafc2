#pragma once

#include <string>
#include <string_view>

#include "engine/core/Number.h"
#include "engine/core/Value.h"

namespace qv {

// The section model of a table: turns any loaded JSON into complete, well-formed
// sections, lines and cells, so that drawing and pagination read every key without
// checks. Pure functions of their arguments.
class TTablaModelo {
  public:
    static constexpr double kAnchoMinimoColumna = 5.0;  // a cell without a positive width
    static constexpr double kTolerancia = 0.25;          // every fit test, body start, border adjacency
    static constexpr double kToleranciaAncho = 0.01;     // cell widths that count as the line's width
    static constexpr double kResiduoAncho = 0.000001;    // smallest difference given to the last cell

    static constexpr const char* kSecciones[5] = {"header", "detail", "footer", "groupHeader", "groupFooter"};

    // The table's members as normalisation reads and rewrites them.
    struct Tabla {
        Hash hSections;
        Hash hHeader;
        Hash hGroup;
        std::string cPageBreakCondition;
        Number nWidth = Number::Int(80);
    };

    // Normalises sections, header and group settings of t in place (adopting a line's
    // page-break condition when the table has none); returns the sections record.
    static Hash NormalizeSections(Tabla& t);
    // {"aLines"} of section key k, its lines normalised; lShowGrid is the default of
    // every line's vertical separators.
    static Hash NormalizeLines(const Value& seccion, std::string_view k, bool lShowGrid, const Number& nAnchoTabla);
    static Hash NormalizeGroupSettings(const Value& grupo);
    static Hash NormalizeLineAdvancedOptions(const Value& linea, std::string_view k);
    static Hash NormalizeZebraPattern(const Value& zebra);
    static Hash NormalizeBackground(const Value& fondo);
    static Hash NormalizeLineBorder(const Value& borde, bool lSeparadores);
    static Hash NormalizeCellBorder(const Value& borde);
    static Hash NormalizeSpacing(const Value& espacio);  // padding and reserved space
    static Hash NormalizeCell(const Value& celda, const Number& nAncho);
    // {"cType", "hObject"} for the content kinds a cell holds; nil for anything else.
    static Value NormalizeCellContent(const Value& contenido);
    // The cell widths of one line fitted to the available width: cells that overflow
    // shrink in proportion (one decimal), and a total within 0.01 of the width gives
    // the residue to the last cell. aCeldas holds normalised cells; changed in place.
    static void AjustarAnchos(Array& aCeldas, const Number& nDisponible);

    // Flags: "default true" holds unless the value is the logical false; "default false"
    // only when it is the logical true.
    static bool FlagSi(const Value& v) { return !(v.IsLogical() && !v.AsBool()); }
    static bool FlagNo(const Value& v) { return v.IsLogical() && v.AsBool(); }
    static Number Numero(const Value& v);
    // What a normalised record holds where it holds something of that kind; empty otherwise.
    static const Hash& HashDe(const Value& v);
    static const Array& ArrayDe(const Value& v);
    // A member's number (def when nil) and integer part (def when nil).
    static double Num(const Value& v, double def);
    static std::int64_t Entero(const Value& v, std::int64_t def);
    static Number Minimo(const Number& n, const Number& minimo);
    static Number Acotar(const Number& n, double lo, double hi);

  private:
    static std::string Texto(const Value& v, std::string_view def);
};

}  // namespace qv
