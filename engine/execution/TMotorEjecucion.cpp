/*
 * Runs a template once: each object is composed into a flat list of records, gaps in text flows
 * are closed, and the paginator turns the list into a document. Each step is timed into
 * hPerformanceDiagnostics, along with the sums the objects report about themselves. Label
 * templates leave for EjecutarEtiquetas before any of these steps. The collaborators are plain
 * pointers that End lets go of without ending them; without a template the list is empty, and
 * without a paginator the document is null.
 */
#include "engine/execution/TMotorEjecucion.h"

#include <unordered_map>

#include "engine/core/Clock.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TMotorComposicion.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

// Keys this file names, hashed while compiling; some are read for every record.
constinit const Clave kClaveAlturaLineaFlujoTexto{"alturaLineaFlujoTexto"};
constinit const Clave kClaveGrupoFlujoTexto{"grupoFlujoTexto"};
constinit const Clave kClaveX{"x"};
constinit const Clave kClaveY{"y"};

// Every time key starts as 0.0 so that its text form stays the same once timed.
Value Milisegundos(std::int64_t ms) {
    return Value::Num(static_cast<double>(ms), 1);
}

// The object's own key and the sum it feeds, in the order of the performance hash.
struct ClaveTabla {
    const char* objeto;
    const char* suma;
};
// Both the initial hash and the summing loop walk this table, so a new row is enough to have a
// figure started at zero and added up.
constexpr ClaveTabla kClavesTabla[] = {
    {"nSetupMs", "nTableSetupMs"},
    {"nRecordLoopMs", "nTableRecordLoopMs"},
    {"nFinishMs", "nTableFinishMs"},
    {"nPartitionMs", "nTablePartitionMs"},
    {"nRenderLinesMs", "nTableRenderLinesMs"},
    {"nCellContentMs", "nTableCellContentMs"},
    {"nAccumulateMs", "nTableAccumulateMs"},
    {"nRecordsExamined", "nTableRecordsExamined"},
};

// Answers a reference to one of its arguments, so a result built from a temporary must be copied
// within the same expression, as the callers here do.
const Number& Mayor(const Number& a, const Number& b) {
    return CompareNumbers(a, b) >= 0 ? a : b;
}
const Number& Menor(const Number& a, const Number& b) {
    return CompareNumbers(a, b) <= 0 ? a : b;
}

}  // namespace

TMotorEjecucion& TMotorEjecucion::Init(TPlantilla* plantilla, TConectorDatos* conector,
                                       TMotorComposicion* composicion, TMotorPaginacion* paginacion,
                                       TContextoEjecucion* contexto) {
    oPlantilla = plantilla;
    oConectorDatos = conector;
    oComposicion = composicion;
    oPaginacion = paginacion;
    oContextoEjecucion = contexto;
    hPerformanceDiagnostics = DiagnosticosIniciales();
    return *this;
}

void TMotorEjecucion::End() {
    oPlantilla = nullptr;
    oConectorDatos = nullptr;
    oComposicion = nullptr;
    oPaginacion = nullptr;
    oContextoEjecucion = nullptr;
    hPerformanceDiagnostics = Hash();
}

TMotorEjecucion& TMotorEjecucion::SetPlantilla(TPlantilla* plantilla) {
    oPlantilla = plantilla;
    return *this;
}
TMotorEjecucion& TMotorEjecucion::SetConectorDatos(TConectorDatos* conector) {
    oConectorDatos = conector;
    return *this;
}
TMotorEjecucion& TMotorEjecucion::SetComposicion(TMotorComposicion* composicion) {
    oComposicion = composicion;
    return *this;
}
TMotorEjecucion& TMotorEjecucion::SetPaginacion(TMotorPaginacion* paginacion) {
    oPaginacion = paginacion;
    return *this;
}
TMotorEjecucion& TMotorEjecucion::SetContextoEjecucion(TContextoEjecucion* contexto) {
    oContextoEjecucion = contexto;
    return *this;
}

Hash TMotorEjecucion::DiagnosticosIniciales() {
    Hash h;
    // Four step times plus the eight rows of kClavesTabla.
    h.reserve(12);
    for (const char* key : {"nSetupMs", "nCompositionMs", "nReflowMs", "nPaginationMs"})
        h.Append(key, Milisegundos(0));
    // The records examined are a count and start as an integer; the other rows are times.
    for (const ClaveTabla& c : kClavesTabla)
        h.Append(c.suma,
                 std::string_view(c.suma) == "nTableRecordsExamined" ? Value(0) : Milisegundos(0));
    return h;
}

// ---- execution ----

std::shared_ptr<TDocumentoRenderizable> TMotorEjecucion::Ejecutar() {
    // Microseconds: short steps summed over thousands of pages must not round to nothing.
    std::int64_t inicio = MicrosecondCounter();
    // Reset on each run, so the sums never carry over from an earlier execution, and a label run
    // also starts from zeros.
    hPerformanceDiagnostics = DiagnosticosIniciales();
    Hash& perf = hPerformanceDiagnostics;

    if (oPlantilla && oPlantilla->IsLabelDocument()) return EjecutarEtiquetas();

    const Value pagina = oPlantilla ? oPlantilla->GetPagina() : Hash();
    perf.Set("nSetupMs", MillisecondsSince(inicio));

    inicio = MicrosecondCounter();
    Array lista = ComponerObjetos(perf);
    perf.Set("nCompositionMs", MillisecondsSince(inicio));

    inicio = MicrosecondCounter();
    // Must come before pagination, which would otherwise place records at positions that still
    // include the suppressed lines.
    lista = RecolocarFlujoTexto(lista);
    perf.Set("nReflowMs", MillisecondsSince(inicio));

    inicio = MicrosecondCounter();
    std::shared_ptr<TDocumentoRenderizable> documento =
        oPaginacion ? oPaginacion->Paginar(pagina, lista) : nullptr;
    perf.Set("nPaginationMs", MillisecondsSince(inicio));
    return documento;
}

Array TMotorEjecucion::ComponerObjetos(Hash& perf) {
    Array lista;
    if (!oPlantilla) return lista;
    // Objects may be ended while composing (never by us), so iterate over owners.
    for (const std::shared_ptr<TObjectBase>& objeto : oPlantilla->GetObjetos()) {
        if (!objeto) continue;
        AgregarRenderizableCompuesto(lista, *objeto);
        // Asked for after composing, so that the figures can include the work just done for this
        // object.
        SumarDiagnosticosTabla(perf, DiagnosticosRendimientoObjeto(*objeto));
    }
    return lista;
}

// Nil adds nothing, a list of records is added element by element, and any other value goes in as
// a single entry.
void TMotorEjecucion::AgregarRenderizableCompuesto(Array& list, TObjectBase& object) {
    if (!oComposicion) return;
    const Value resultado = oComposicion->Componer(&object, oContextoEjecucion);
    if (resultado.IsNil()) return;
    if (EsListaRenderizables(resultado)) {
        for (const Value& r : *resultado.ArrayPtr()) list.Add(r);
        return;
    }
    list.Add(resultado);
}

// One element that is not a hash with "tipo" is enough to refuse the array, and so is being empty;
// the caller then adds the array whole.
bool TMotorEjecucion::EsListaRenderizables(const Value& value) {
    const Array* a = value.ArrayPtr();
    if (!a || a->empty()) return false;
    for (const Value& v : *a) {
        const Hash* h = v.HashPtr();
        if (!h || !h->Has("tipo")) return false;
    }
    return true;
}

void TMotorEjecucion::SumarDiagnosticosTabla(Hash& perf, const Value& diagnosticos) {
    if (!diagnosticos.IsHash()) return;
    static const Value kCero = 0;
    for (const ClaveTabla& c : kClavesTabla) {
        // Missing keys count as 0. Two tables reporting nSetupMs 12.5 and 7.5 leave nTableSetupMs
        // at 20.
        const Number suma = ValueNumber(HGet(perf, c.suma, kCero));
        perf.Set(c.suma, NumberAdd(suma, ValueNumber(HGet(diagnosticos, c.objeto, kCero))));
    }
}

Value TMotorEjecucion::DiagnosticosRendimientoObjeto(TObjectBase& objeto) {
    return objeto.DiagnosticosRendimiento();
}

// ---- text flow relocation ----

Array TMotorEjecucion::RecolocarFlujoTexto(const Value& list) {
    Array resultado;
    const Array* registros = list.ArrayPtr();
    if (!registros) return resultado;
    resultado.reserve(registros->size());
    static const Value kVacio = "";
    static const Value kCero = 0;
    static const Value kVerdadero = true;
    const Number cero = Number::Int(0);
    const Number minimo = Number::Real(0.1, 1);
    // Per flow group, the extent removed so far. Records are met in list order, and a removal
    // moves only the later records of its own group.
    std::unordered_map<std::string, Number> desplazamientos;

    for (const Value& elemento : *registros) {
        const Hash* original = elemento.HashPtr();
        if (!original) {
            resultado.Add(elemento);
            continue;
        }
        // Only a record that moves is copied: the others are passed on as they are.
        const Value* g = original->Find(kClaveGrupoFlujoTexto);
        // Most records are in no flow: a blank text says so without a copy.
        if (!g || g->IsNil() || (g->IsString() && IsBlankText(g->AsStringView()))) {
            resultado.Add(elemento);
            continue;
        }
        const std::string grupo = Trim(ValueString(*g));
        if (grupo.empty()) {
            resultado.Add(elemento);
            continue;
        }
        Hash r = original->Clone();
        // A second handle on the clone: what is set through r below is part of what gets added,
        // while the caller's record stays as it was.
        const Value rv = r;
        Number& desplazamiento = desplazamientos.try_emplace(grupo, cero).first->second;
        // The offset before this record's own removal, which must not move the record itself.
        const Number off = desplazamiento;
        // Brings the angle into 0..359: -90 gives 270 and 450 gives 90.
        std::int64_t rot = ValueInt(HGet(rv, "rotacion", kCero)) % 360;
        if (rot < 0) rot += 360;
        const bool girado = rot == 90 || rot == 270;
        // Direction in which the flow advances. With an offset of 5, a record at 0 degrees gets y
        // - 5, at 180 y + 5, at 90 x - 5 and at 270 x + 5; other angles are treated as 0.
        const std::int64_t dx = rot == 90 ? 1 : rot == 270 ? -1 : 0;
        const std::int64_t dy = rot == 180 ? -1 : girado ? 0 : 1;

        if (Value* x = r.Find(kClaveX))
            *x = NumberSub(ValueNumber(*x), NumberMul(Number::Int(dx), off));
        if (Value* y = r.Find(kClaveY))
            *y = NumberSub(ValueNumber(*y), NumberMul(Number::Int(dy), off));

        const Number alto = Mayor(cero, ValueNumber(HGet(rv, "alto", kCero)));
        const Number ancho = Mayor(cero, ValueNumber(HGet(rv, "ancho", kCero)));
        // Size along the flow: a text turned by a quarter advances across its width.
        const Number extension = girado ? ancho : alto;
        const Value* lineaValor = r.Find(kClaveAlturaLineaFlujoTexto);
        const Number alturaLinea = Mayor(cero, lineaValor ? ValueNumber(*lineaValor) : extension);

        // Only an explicit false drops a blank paragraph; a missing key keeps it. The dropped
        // record is not added, and the rest of its group closes up by one line: with a line height
        // of 5, an unrotated record at y 30 moves to 25.
        const Value& conservar = HGet(rv, "conservarParrafosVacios", kVerdadero);
        if (conservar.IsLogical() && !conservar.AsBool() &&
            TrimView(ValueString(HGet(rv, "texto", kVacio))).empty()) {
            desplazamiento = NumberAdd(off, alturaLinea);
            continue;
        }

        // Kept within 0 and the record's own extent, so a record never gives back more room than
        // it had.
        const Number suprimida = Menor(
            extension, Mayor(cero, ValueNumber(HGet(rv, "alturaSuprimidaFlujoTexto", kCero))));
        if (CompareNumbers(suprimida, cero) > 0) {
            // The size stays at 0.1 or more, yet the group moves by the full amount: a height of
            // 10 with 10 suppressed becomes 0.1, and later records move by 10.
            if (girado)
                r.Set("ancho", Mayor(minimo, NumberSub(ancho, suprimida)));
            else
                r.Set("alto", Mayor(minimo, NumberSub(alto, suprimida)));
            desplazamiento = NumberAdd(off, suprimida);
        }
        resultado.Add(rv);
    }
    return resultado;
}

// ---- value conversions ----

Value TMotorEjecucion::HGet(const Value& hash, std::string_view key, const Value& def) {
    // The qualifier is needed: an unqualified call would find this member again and recurse.
    return qv::HGet(hash, key, def);
}

std::string TMotorEjecucion::ValueString(const Value& value) {
    return ValueToText(value);
}

Number TMotorEjecucion::ValueNumber(const Value& value) {
    return ValueToNumber(value);
}

std::int64_t TMotorEjecucion::ValueInt(const Value& value) {
    return ValueToInt(value);
}

}  // namespace qv
