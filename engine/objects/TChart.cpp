/*
 * Turns detail records into the data a chart or a crosstab is drawn from. GenerarRenderizable
 * drives it: it finds the source rows, turns them into records of one group, has BuildChart or
 * BuildCrosstab evaluate the formulas of hChartSpec on each record, and wraps the result with the
 * object's position and look. Two things are kept between calls: plans by formula text, and the
 * last result together with the source it was made from. Load and End drop both, because they
 * replace the settings those were made with.
 */
#include "engine/objects/TChart.h"

#include <utility>

#include "engine/core/TextUtil.h"
#include "engine/data/IContextoTabla.h"
#include "engine/data/TConectorDatos.h"
#include "engine/formula/TEvaluadorFormulas.h"

namespace qv {
namespace {

// Stands in for an absent entry; it outlives the calls, so Entrada can return a reference to it.
const Value kSinValor;

const Value& Entrada(const Hash& h, std::string_view key) {
    const Value* v = h.Find(key);
    return v ? *v : kSinValor;
}

// The default applies only when the key is absent. A key that holds an empty text gives that empty
// text, which BuildCrosstab relies on to tell an unset cell or label formula.
std::string Formula(const Hash& h, std::string_view key, std::string_view def) {
    const Value* v = h.Find(key);
    return v ? TObjectBase::ValorAString(*v) : std::string(def);
}

Hash HashOVacio(const Value& v) {
    const Hash* h = v.HashPtr();
    return h ? *h : Hash();
}

// Whether the key names a field of the group (compared as the connector spells groups).
bool DelGrupo(std::string_view clave, std::string_view grupo) {
    // The size test comes first so that the index stays in range. For group "ventas",
    // "Ventas.Total" has its dot at position 6 and goes on to the letters; "VentasX.Total" has "X"
    // there and is refused.
    if (clave.size() <= grupo.size() || clave[grupo.size()] != '.') return false;
    for (std::size_t i = 0; i < grupo.size(); ++i) {
        if (MinusculaAscii(clave[i]) != MinusculaAscii(grupo[i])) return false;
    }
    return true;
}

// A row holds something of the group: a row of another group leaves every field of this
// one empty.
bool TieneDatosDe(const Hash& registro, std::string_view grupo) {
    for (const Hash::Entry& e : registro) {
        // An empty group name accepts any field, so then one non-nil value of any key is enough.
        if (!e.value.IsNil() && (grupo.empty() || DelGrupo(e.key.view(), grupo))) return true;
    }
    return false;
}

// Accumulates a number into a cell of a nested hash, keeping first-seen order.
Hash& Fila(Hash& tabla, const std::string& clave) {
    // A missing entry, or one that is not a hash, is replaced by an empty hash. The result points
    // into tabla, so use it before adding another row to the same table.
    if (Value* v = tabla.Find(clave); v && v->IsHash()) return *v->HashPtr();
    tabla.Set(clave, Hash());
    return *tabla.Find(clave)->HashPtr();
}

}  // namespace

TChart& TChart::Init(TObject* parent) {
    TObjectBase::Init(parent);
    cName = "Grafico";
    cType = "TChart";
    cChartKind = "chart";
    hChartSpec = Hash();
    cQv12SourceJson = "";
    return *this;
}

void TChart::End() {
    TObjectBase::End();
    hChartSpec = Hash();
    aPlanes_.clear();
    aOrigenGuardado_ = Array();
    hGuardado_ = Hash();
    lGuardado_ = false;
}

Hash TChart::Save() {
    Hash h = TObjectBase::Save();
    h.Append("cChartKind", cChartKind);
    h.Append("hChartSpec", hChartSpec);
    h.Append("cQv12SourceJson", cQv12SourceJson);
    return h;
}

// A record that is a hash resets all three chart fields, absent ones to their defaults; any other
// value leaves them as they were.
TChart& TChart::Load(const Value& record) {
    TObjectBase::Load(record);
    if (const Hash* h = record.HashPtr()) {
        const Value* kind = h->Find("cChartKind");
        cChartKind = kind ? ValorAString(*kind) : std::string("chart");
        const Value* ajustes = h->Find("hChartSpec");
        hChartSpec = ajustes && ajustes->IsHash() ? *ajustes->HashPtr() : Hash();
        const Value* fuente = h->Find("cQv12SourceJson");
        cQv12SourceJson = fuente ? ValorAString(*fuente) : std::string();
    }
    // Without this, data built with the former settings would be given again for the same source
    // rows, and plans of former formulas would still count when deciding whether a result may be
    // kept.
    aPlanes_.clear();
    aOrigenGuardado_ = Array();
    hGuardado_ = Hash();
    lGuardado_ = false;
    return *this;
}

// Returns true when the rows are the run's ready records and false when they are table rows that
// RegistrosDe must still convert. Only the first group of "DetalleVar" is used. With no detail,
// origen and grupo stay as the caller passed them.
bool TChart::OrigenRegistros(IContextoTabla& oContexto, Array& origen, std::string& grupo) {
    const Hash datos = oContexto.GetData();
    const Hash* detalle = datos.Get("DetalleVar").HashPtr();
    if (!detalle || detalle->empty()) return false;
    grupo = detalle->KeyAt(0).str();
    // A report run executes page by page with one record in the connector; the run's
    // records stand in the options.
    if (const Array* todos = oContexto.GetOpciones().Get("aRegistrosDetalleRuntime").ArrayPtr();
        todos && !todos->empty()) {
        origen = *todos;
        return true;
    }
    if (const Array* tabla = detalle->ValueAt(0).ArrayPtr()) origen = *tabla;
    return false;
}

Array TChart::RegistrosDe(const Array& origen, const std::string& grupo, bool delRun) {
    // The run's records may belong to several groups. When all of them hold data of this one, the
    // list is returned as it is; otherwise a second pass picks the matching ones in their order.
    if (delRun) {
        bool todosDelGrupo = true;
        for (const Value& r : origen) {
            const Hash* h = r.HashPtr();
            if (!h || !TieneDatosDe(*h, grupo)) {
                todosDelGrupo = false;
                break;
            }
        }
        if (todosDelGrupo) return origen;
        Array propios;
        for (const Value& r : origen) {
            if (const Hash* h = r.HashPtr(); h && TieneDatosDe(*h, grupo)) propios.Add(r);
        }
        return propios;
    }
    Array registros;
    registros.reserve(origen.size());
    for (const Value& fila : origen) {
        Hash registro = TConectorDatos::RegistroDetalleVar(grupo, fila);
        // Rows that yield no value for the group would otherwise add blank points or cells, and
        // would count in the total passed to the formulas.
        if (TieneDatosDe(registro, grupo)) registros.Add(std::move(registro));
    }
    return registros;
}

Array TChart::DetailRecords(IContextoTabla& oContexto) {
    Array origen;
    std::string grupo;
    const bool delRun = OrigenRegistros(oContexto, origen, grupo);
    return RegistrosDe(origen, grupo, delRun);
}

// Each distinct text is compiled once, and a null plan is kept too, so it is not compiled again.
// The reference points into aPlanes_: use it before asking for another formula, which may move the
// list's contents.
const PlanPtr& TChart::Plan(IContextoTabla& oContexto, const std::string& formula) {
    for (const auto& [texto, plan] : aPlanes_) {
        if (texto == formula) return plan;
    }
    aPlanes_.emplace_back(formula, oContexto.CompilarPlanFormula(formula));
    return aPlanes_.back().second;
}

Value TChart::Evaluar(IContextoTabla& oContexto, const std::string& formula) {
    const PlanPtr& plan = Plan(oContexto, formula);
    return oContexto.EvaluarPlanFormulaResultado(plan, formula).valor;
}

Hash TChart::BuildChart(IContextoTabla& oContexto, const Array& registros) {
    const std::string categoria = Formula(hChartSpec, "cCategoryFormula", "\"\"");
    const std::string valor = Formula(hChartSpec, "cValueFormula", "0");
    Array puntos;
    puntos.reserve(registros.size());
    const std::size_t n = registros.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Formulas see the current record, its zero-based position, the count and both neighbours.
        // With three records, the first has an empty hash as previous and the last, at position 2,
        // an empty hash as next.
        oContexto.PushRegistroDetalle(registros[i], Value::Int(static_cast<std::int64_t>(i)),
                                      Value::Int(static_cast<std::int64_t>(n)), i > 0 ? registros[i - 1] : Value(Hash()),
                                      i + 1 < n ? registros[i + 1] : Value(Hash()));
        // The destructor takes the record off at the end of each turn, also when an evaluation
        // throws, so pushes and pops stay paired.
        struct Pop {
            IContextoTabla& c;
            ~Pop() { c.PopRegistroDetalle(); }
        } pop{oContexto};
        Value etiqueta(StringValue(Evaluar(oContexto, categoria)));
        Value numero(NumberValue(Evaluar(oContexto, valor)));
        puntos.Add(Hash{{"label", std::move(etiqueta)}, {"value", std::move(numero)}});
    }
    return Hash{{"puntos", std::move(puntos)}};
}

// Runs each definition over all records and adds into shared tables, so definitions that give the
// same row and column keys add up in one cell. Take records (A, X, 2), (A, X, 3) and (B, X, 4): a
// plain definition gives A/X 5 and B/X 4, and one with nRowLevel 1 adds a row "__summary_row_1"
// with X 9.
Hash TChart::BuildCrosstab(IContextoTabla& oContexto, const Array& registros) {
    Array definiciones;
    if (const Array* a = hChartSpec.Get("aDefinitions").ArrayPtr()) {
        definiciones = *a;
    } else {
        // Settings without a list of definitions are themselves the single definition.
        definiciones.Add(hChartSpec);
    }
    Hash filas, columnas, celdas, estilosFilas, estilosColumnas, estilosCeldas;
    const std::size_t n = registros.size();
    for (const Value& d : definiciones) {
        const Hash* def = d.HashPtr();
        if (!def) continue;
        const std::int64_t nivelFila = ValorAEntero(Entrada(*def, "nRowLevel"));
        const std::int64_t nivelColumna = ValorAEntero(Entrada(*def, "nColumnLevel"));
        // A summary is left out only when its flag is present and false; an absent flag shows it.
        // Level 0 means an ordinary row or column, which these flags do not touch.
        if (nivelFila > 0 && def->Has("lShowRowSummary") && !ValorALogico(def->Get("lShowRowSummary"))) continue;
        if (nivelColumna > 0 && def->Has("lShowColumnSummary") && !ValorALogico(def->Get("lShowColumnSummary")))
            continue;
        const std::string celda = Formula(*def, "cCellFormula", "");
        if (celda.empty()) continue;
        const std::string fila = Formula(*def, "cRowFormula", "\"\"");
        const std::string columna = Formula(*def, "cColumnFormula", "\"\"");
        const std::string etiquetaFila = Formula(*def, "cRowLabelFormula", "");
        const std::string etiquetaColumna = Formula(*def, "cColumnLabelFormula", "");
        const Hash estiloFila = HashOVacio(Entrada(*def, "hRowStyle"));
        const Hash estiloColumna = HashOVacio(Entrada(*def, "hColumnStyle"));
        const Hash estiloCelda = HashOVacio(Entrada(*def, "hCellStyle"));

        for (std::size_t i = 0; i < n; ++i) {
            oContexto.PushRegistroDetalle(registros[i], Value::Int(static_cast<std::int64_t>(i)),
                                          Value::Int(static_cast<std::int64_t>(n)),
                                          i > 0 ? registros[i - 1] : Value(Hash()),
                                          i + 1 < n ? registros[i + 1] : Value(Hash()));
            struct Pop {
                IContextoTabla& c;
                ~Pop() { c.PopRegistroDetalle(); }
            } pop{oContexto};
            // A summary level replaces the formula's key with a fixed one, so all records fall
            // into the same row or column; the level number keeps subtotals of different levels
            // apart.
            const std::string claveFila =
                nivelFila > 0 ? "__summary_row_" + std::to_string(nivelFila) : StringValue(Evaluar(oContexto, fila));
            const std::string claveColumna = nivelColumna > 0 ? "__summary_col_" + std::to_string(nivelColumna)
                                                              : StringValue(Evaluar(oContexto, columna));
            const Number valor = NumberValue(Evaluar(oContexto, celda));
            const std::string rotuloFila = etiquetaFila.empty() ? "" : StringValue(Evaluar(oContexto, etiquetaFila));
            const std::string rotuloColumna =
                etiquetaColumna.empty() ? "" : StringValue(Evaluar(oContexto, etiquetaColumna));

            // An empty label falls back to the key. When several records share a key, the label of
            // the last one stays, and so does the style of the last definition.
            filas.Set(claveFila, nivelFila > 0 ? "Total" : rotuloFila.empty() ? claveFila : rotuloFila);
            columnas.Set(claveColumna, nivelColumna > 0 ? "Total" : rotuloColumna.empty() ? claveColumna : rotuloColumna);
            estilosFilas.Set(claveFila, estiloFila);
            estilosColumnas.Set(claveColumna, estiloColumna);
            // This reference into celdas stays good through the Fila call below, which grows a
            // different table.
            Hash& sumas = Fila(celdas, claveFila);
            const Value* previo = sumas.Find(claveColumna);
            sumas.Set(claveColumna, NumberAdd(previo ? NumberValue(*previo) : Number::Int(0), valor));
            Fila(estilosCeldas, claveFila).Set(claveColumna, estiloCelda);
        }
    }
    return Hash{{"filas", std::move(filas)},
                {"columnas", std::move(columnas)},
                {"celdas", std::move(celdas)},
                {"estilos", Hash{{"filas", std::move(estilosFilas)},
                                 {"columnas", std::move(estilosColumnas)},
                                 {"celdas", std::move(estilosCeldas)}}}};
}

Value TChart::GenerarRenderizable(IContextoObjeto& oContexto) {
    if (!EsVisibleEnEjecucion(oContexto)) return Value();
    // Any kind other than exactly "crosstab" is built as a chart.
    const bool cruzada = cChartKind.IsString() && cChartKind.AsStringView() == "crosstab";

    Hash datos;
    auto* ctx = dynamic_cast<IContextoTabla*>(&oContexto);
    Array origen;
    std::string grupo;
    const bool delRun = ctx && OrigenRegistros(*ctx, origen, grupo);
    // Kept data is checked before the records are made: a chart on every label of a sheet
    // would otherwise convert every record once per label.
    const bool guardado =
        lGuardado_ && !origen.empty() && origen.SameAs(aOrigenGuardado_) && origen.size() == nRegistrosGuardados_;
    const Array registros = ctx && !guardado ? RegistrosDe(origen, grupo, delRun) : Array();
    if (guardado) {
        datos = hGuardado_;
    } else if (!ctx || registros.empty()) {
        // The empty result has the same keys as a filled one, so a reader finds the same shape. It
        // is not kept, and data kept earlier for another source stays.
        datos = cruzada ? Hash{{"filas", Hash()},
                               {"columnas", Hash()},
                               {"celdas", Hash()},
                               {"estilos", Hash{{"filas", Hash()}, {"columnas", Hash()}, {"celdas", Hash()}}}}
                        : Hash{{"puntos", Array()}};
    } else {
        // The context is shared with the caller, so its record state is taken before building and
        // put back afterwards.
        const IContextoTabla::EstadoRegistro antes = ctx->GetEstadoRegistro();
        datos = cruzada ? BuildCrosstab(*ctx, registros) : BuildChart(*ctx, registros);
        ctx->SetEstadoRegistro(antes);
        // Formulas that read only the records' fields give this again for these records.
        bool soloCampos = true;
        // Every plan compiled so far must pass against every record. A null plan cannot be
        // checked, so it rules out keeping the result, and the next call builds it again.
        for (const auto& [texto, plan] : aPlanes_) {
            if (!plan) {
                soloCampos = false;
                break;
            }
            for (const Value& r : registros) {
                const Hash* h = r.HashPtr();
                if (!h || !TEvaluadorFormulas::LeeSoloDe(*plan, *h)) {
                    soloCampos = false;
                    break;
                }
            }
            if (!soloCampos) break;
        }
        lGuardado_ = soloCampos;
        if (soloCampos) {
            aOrigenGuardado_ = origen;
            nRegistrosGuardados_ = origen.size();
            hGuardado_ = datos;
        } else {
            aOrigenGuardado_ = Array();
            hGuardado_ = Hash();
        }
    }

    // The kept data is shared: the record gets its own top level.
    Hash r;
    // The 10 is the number of fields appended below the data's own keys.
    r.reserve(datos.size() + 10);
    for (const Hash::Entry& e : datos) r.Append(e.key, e.value);
    r.Append("id", cId);
    r.Append("tipo", cChartKind);
    r.Append("x", nLeft);
    r.Append("y", nTop);
    r.Append("ancho", nWidth);
    r.Append("alto", nHeight);
    r.Append("zIndex", nZIndex);
    r.Append("opacidad", nOpacity);
    r.Append("rotacion", nRotation);
    r.Append("spec", hChartSpec);
    return r;
}

}  // namespace qv
