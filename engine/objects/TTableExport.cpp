// The table's detail data as columns and rows, for hosts that export it.
#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/IContextoTabla.h"
#include "engine/objects/TTablaModelo.h"
#include "engine/objects/TTable.h"

namespace qv {

namespace {

// Turns the table's detail section into a flat data set, with one column per detail cell and one
// row per record that prints at least one detail line. The columns are settled first, from the
// cells' formulas and the header's titles; then the records are pushed in turn, the visibility of
// their lines is decided and the formulas are evaluated against the current record. Columns,
// formula texts and compiled plans are parallel lists under one index, so they must grow together.
// A context that is not an IContextoTabla gets the columns but no rows.
constexpr auto HashDe = &TTablaModelo::HashDe;
constexpr auto ArrayDe = &TTablaModelo::ArrayDe;

// The formula a cell shows: its text, rich content, code or image source.
std::string FormulaExportable(const Value& celda) {
    const Hash& contenido = HashDe(HashDe(celda).Get("hContent"));
    const Hash& objeto = HashDe(contenido.Get("hObject"));
    const std::string tipo = TObjectBase::ValorAString(contenido.Get("cType"));
    const auto primero = [&objeto](const char* a, const char* b) {
        // The choice goes by presence, not content: a first key that exists but is empty still
        // wins over the second.
        const Value& v = objeto.Find(a) ? objeto.Get(a) : objeto.Get(b);
        return TObjectBase::ValorAString(v);
    };
    if (tipo == "TText") return primero("cText", "cFormula");
    if (tipo == "richText") return primero("cContent", "cText");
    if (tipo == "TBarcode") return TObjectBase::ValorAString(objeto.Get("cContent"));
    if (tipo == "TImage") return TObjectBase::ValorAString(objeto.Get("cSource"));
    return "";
}

// The field a formula names (LINEAS.TEXTO gives TEXTO); "" for anything but a name.
std::string CampoExportable(const std::string& formula) {
    const std::string f = Trim(formula);
    if (f.empty()) return "";
    // The upper-case copy serves the test only; the name returned keeps its own case. SUM(X) fails
    // on the parenthesis and gives "".
    for (const char c : UpperCase(f)) {
        const bool valido = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!valido) return "";
    }
    const std::size_t punto = f.rfind('.');
    return punto == std::string::npos ? f : f.substr(punto + 1);
}

// Anything without a letter of its own, nil included, gives "U", the same mark a new column starts
// with.
const char* LetraTipo(const Value& v) {
    switch (v.kind()) {
        case Kind::String: return "C";
        case Kind::Number: return "N";
        case Kind::Date: return "D";
        case Kind::Timestamp: return "T";
        case Kind::Logical: return "L";
        case Kind::Array: return "A";
        case Kind::Hash: return "H";
        default: return "U";
    }
}

}  // namespace

Value TTable::GenerarDatosExportables(IContextoObjeto& oContexto) {
    cIdTexto_ = ValorAString(cId);
    lDisenador_ = oContexto.EsModoDisenador();
    const Hash secciones = SeccionesNormalizadas();
    Array titulos;
    // Header cells of all lines are flattened into one list, so titles pair with detail cells by
    // running position, not by line: the fourth header cell titles the fourth detail cell. Surplus
    // header cells are ignored.
    for (const Value& linea : ArrayDe(HashDe(secciones.Get("header")).Get("aLines"))) {
        for (const Value& celda : ArrayDe(HashDe(linea).Get("aCells"))) titulos.Add(celda);
    }
    auto* ctx = dynamic_cast<IContextoTabla*>(&oContexto);
    Array columnas;
    std::vector<std::string> formulas;
    std::vector<PlanPtr> planes;
    const Array& lineas = ArrayDe(HashDe(secciones.Get("detail")).Get("aLines"));
    for (const Value& linea : lineas) {
        for (const Value& celda : ArrayDe(HashDe(linea).Get("aCells"))) {
            const std::string formula = FormulaExportable(celda);
            const std::string campo = CampoExportable(formula);
            // The field name is the fallback title; it stays when there is no header cell at this
            // position or when its formula gives a blank or non-string value.
            std::string titulo = campo;
            if (ctx && columnas.size() < titulos.size()) {
                const std::string f = Trim(FormulaExportable(titulos[columnas.size()]));
                if (!f.empty()) {
                    const Value v = ctx->EvaluarFormula(f);
                    const std::string t = v.IsString() ? Trim(v.AsStringView()) : std::string();
                    if (!t.empty()) titulo = t;
                }
            }
            columnas.Add(Hash{{"cId", "column_" + std::to_string(columnas.size() + 1)},
                              {"cTitle", titulo},
                              {"cField", campo},
                              {"cFormula", formula},
                              {"cType", "U"}});
            formulas.push_back(formula);
            // Compiled once: every record evaluates every column.
            planes.push_back(ctx && !IsBlankText(formula) ? ctx->CompilarPlanFormula(formula) : nullptr);
        }
    }
    Array filas;
    if (ctx) {
        LeerOpciones(*ctx);
        // The run's records are held for this call only.
        const SoltarOpciones soltar{oOpcionesRegistros_};
        const Array registros = RegistrosTabla(*ctx);
        const std::int64_t n = static_cast<std::int64_t>(registros.size());
        // A context with progress may ask to stop: the data is then not wanted.
        const bool progreso = ctx->TieneProgreso();
        for (std::int64_t i = 0; i < n; ++i) {
            if (progreso && !ctx->InformarRegistroExaminado(Value::Int(i + 1))) break;
            // A skipped record was never pushed, so skipping the pop at the end of the loop body
            // as well keeps pushes and pops paired.
            if (!registros[i].IsHash() || !PushRegistro(*ctx, registros[i], i, n, registros)) continue;
            std::vector<bool> impresa;
            bool alguna = false;
            std::int64_t pos = 0;
            for (const Value& linea : lineas) {
                const Hash& l = HashDe(linea);
                // Decided after the push, because line conditions have to see this record.
                const bool si = LineaVisible(l, pos, "detail", *ctx) && !LineaSuprimida(l, pos, "detail", *ctx);
                impresa.push_back(si);
                alguna = alguna || si;
                ++pos;
            }
            if (alguna) {
                Array fila;
                std::size_t columna = 0;
                for (std::size_t li = 0; li < lineas.size(); ++li) {
                    // The column index also advances over lines that do not print, which keeps the
                    // row aligned with aColumns. Their cells stay nil, while a blank formula on a
                    // printed line gives an empty string.
                    for (std::size_t c = 0; c < ArrayDe(HashDe(lineas[li]).Get("aCells")).size(); ++c, ++columna) {
                        Value v;
                        if (impresa[li]) {
                            const std::string& f = formulas[columna];
                            if (IsBlankText(f)) v = Value("");
                            else if (planes[columna]) v = ctx->EvaluarPlanFormula(planes[columna], f);
                            else v = ctx->EvaluarFormula(f);
                        }
                        Hash& col = *columnas[columna].HashPtr();
                        // The first value with a known kind fixes the column type. With nil, 5 and
                        // "x" in successive rows the column becomes "N" and stays so.
                        if (!v.IsNil() && col.Get("cType").AsStringView() == "U") col.Set("cType", LetraTipo(v));
                        fila.Add(std::move(v));
                    }
                }
                filas.Add(std::move(fila));
            }
            PopRegistro(*ctx);
        }
    }
    const std::string nombre = ValorAString(cName);
    // The rows are copied, not moved: braced initialisers run left to right, and nRecordCount
    // reads the size of filas after aRows has been built.
    return Hash{{"cId", cIdTexto_},
                {"cName", IsBlankText(nombre) ? cIdTexto_ : nombre},
                {"aColumns", std::move(columnas)},
                {"aRows", filas},
                {"nRecordCount", Value::Int(static_cast<std::int64_t>(filas.size()))},
                {"lHasGroupHeaders", false},
                {"lHasGroupFooters", false},
                {"lHasTotals", false}};
}

}  // namespace qv
