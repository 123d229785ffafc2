// The label loop: the template is one label, printed once per detail record in the slots
// of a grid, sheet after sheet.
#include <algorithm>

#include "engine/core/Clock.h"
#include "engine/core/DateTime.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TMotorEjecucion.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/template/TDocument.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

// No sheet holds more rows or columns than this; it keeps every slot count within range
// for any number a template may carry.
constexpr std::int64_t kMaxFilasColumnas = 1000000;

std::int64_t Dimension(const Value& v) {
    return std::clamp<std::int64_t>(ValueToInt(v), 1, kMaxFilasColumnas);
}

// The grid of a normalised layout read once, not per label.
struct Rejilla {
    Number ancho, alto, margenIzquierdo, margenSuperior, separacionH, separacionV, desplazamientoX,
        desplazamientoY;
    std::int64_t columnas = 1;
    std::int64_t filas = 1;
    bool porColumnas = false;

    explicit Rejilla(const Hash& layout)
        : ancho(ValueToNumber(layout.Get("nLabelWidth"))),
          alto(ValueToNumber(layout.Get("nLabelHeight"))),
          margenIzquierdo(ValueToNumber(layout.Get("nMarginLeft"))),
          margenSuperior(ValueToNumber(layout.Get("nMarginTop"))),
          separacionH(ValueToNumber(layout.Get("nGapHorizontal"))),
          separacionV(ValueToNumber(layout.Get("nGapVertical"))),
          desplazamientoX(ValueToNumber(layout.Get("nPrintOffsetX"))),
          desplazamientoY(ValueToNumber(layout.Get("nPrintOffsetY"))),
          // A hash that did not come through the normaliser still gives a usable grid.
          columnas(Dimension(layout.Get("nColumns"))),
          filas(Dimension(layout.Get("nRows"))),
          porColumnas(layout.Get("cFlow").IsString() && layout.Get("cFlow").AsStringView() == "column") {}

    std::int64_t Capacidad() const { return filas * columnas; }

    void Posicion(std::int64_t slot, Number& x, Number& y) const {
        slot = std::max<std::int64_t>(0, slot);
        const std::int64_t fila = porColumnas ? slot % filas : slot / columnas;
        const std::int64_t columna = porColumnas ? slot / filas : slot % columnas;
        x = NumberAdd(NumberAdd(desplazamientoX, margenIzquierdo),
                      NumberMul(Number::Int(columna), NumberAdd(ancho, separacionH)));
        y = NumberAdd(NumberAdd(desplazamientoY, margenSuperior),
                      NumberMul(Number::Int(fila), NumberAdd(alto, separacionV)));
    }
};

// Label sheets never split a text: the flag is given back as it was when the loop ends.
class SinSaltos {
  public:
    explicit SinSaltos(TMotorPaginacion& paginacion)
        : paginacion_(paginacion), antes_(paginacion.lIgnorarSaltosPagina) {
        paginacion_.SetIgnorarSaltosPagina(true);
    }
    ~SinSaltos() { paginacion_.SetIgnorarSaltosPagina(antes_); }
    SinSaltos(const SinSaltos&) = delete;
    SinSaltos& operator=(const SinSaltos&) = delete;

  private:
    TMotorPaginacion& paginacion_;
    bool antes_;
};

}  // namespace

Hash TMotorEjecucion::NormalizarLabelLayout(const Value& layout) {
    return TDocument::NormalizeLabelLayout(layout);
}

std::int64_t TMotorEjecucion::CapacidadEtiquetas(const Hash& layout) {
    return Rejilla(layout).Capacidad();
}

Hash TMotorEjecucion::PosicionEtiqueta(const Hash& layout, std::int64_t slot) {
    Number x, y;
    Rejilla(layout).Posicion(slot, x, y);
    return Hash{{"x", Value(x)}, {"y", Value(y)}};
}

std::int64_t TMotorEjecucion::EtiquetaInicial(const Hash& opciones, std::int64_t capacidad) {
    const Value* v = opciones.Find("nEtiquetaInicial");
    const std::int64_t pedida = v ? ValueInt(*v) : 1;
    return std::max<std::int64_t>(1, std::min(std::max<std::int64_t>(1, capacidad), pedida));
}

Value TMotorEjecucion::DesplazarRenderizableEtiqueta(Value record, const Number& dx, const Number& dy,
                                                     std::int64_t nRegistro, std::int64_t nSlot) {
    // A copied value shares its hash: the caller's record is the one changed.
    Hash* h = record.HashPtr();
    if (!h) return record;
    if (Value* x = h->Find("x"); x && x->IsNumber()) *x = NumberAdd(x->AsNumber(), dx);
    if (Value* y = h->Find("y"); y && y->IsNumber()) *y = NumberAdd(y->AsNumber(), dy);
    h->Set("debugEtiqueta", Hash{{"nRegistro", Value::Int(nRegistro)},
                                 {"nSlot", Value::Int(nSlot)},
                                 {"nOffsetX", Value(dx)},
                                 {"nOffsetY", Value(dy)}});
    return record;
}

Array TMotorEjecucion::RegistrosEtiquetas() {
    Array registros = oConectorDatos ? oConectorDatos->GetRegistrosDetalle() : Array();
    if (!registros.empty()) return registros;
    // One label without data: the detail columns the host declared read as empty values
    // of their type rather than as missing variables.
    Hash vacio;
    const Value columnas = oConectorDatos ? oConectorDatos->GetData().Get("_StructLine") : Value();
    if (const Array* lista = columnas.ArrayPtr()) {
        for (const Value& columna : *lista) {
            const std::string grupo = ValueString(HGet(columna, "grupo", Value("")));
            const std::string nombre = ValueString(HGet(columna, "nombre", Value("")));
            if (grupo.empty() || nombre.empty()) continue;
            const std::string tipo = ValueString(HGet(columna, "tipo", Value("")));
            const Value valor = tipo == "numerico" ? Value(0)
                                : tipo == "logico" ? Value(false)
                                : tipo == "fecha"  ? Value(Date{})
                                                   : Value("");
            vacio.Set(grupo + "." + nombre, valor);
        }
    }
    registros.Add(std::move(vacio));
    return registros;
}

std::shared_ptr<TDocumentoRenderizable> TMotorEjecucion::EjecutarEtiquetas() {
    std::int64_t inicio = MicrosecondCounter();
    Hash& perf = hPerformanceDiagnostics;
    if (!oPaginacion) return nullptr;
    const Hash pagina = oPlantilla->GetPagina();
    const Rejilla rejilla(NormalizarLabelLayout(Value(oPlantilla->GetLabelLayout())));
    const Array registros = RegistrosEtiquetas();
    const std::int64_t n = static_cast<std::int64_t>(registros.size());
    const std::int64_t capacidad = rejilla.Capacidad();
    TContextoEjecucion* contexto = oContextoEjecucion;
    const std::int64_t saltadas = EtiquetaInicial(contexto ? contexto->GetOpciones() : Hash(), capacidad) - 1;
    // The page total every label sees.
    const std::int64_t hojas = std::max<std::int64_t>(1, (n + saltadas + capacidad - 1) / capacidad);

    auto documento = std::make_shared<TDocumentoRenderizable>(pagina.Get("ancho"), pagina.Get("alto"));
    documento->Create();
    documento->SetPaperHeightMode("fixed");
    // Sheets spool as the pages of any execution do: 100,000 labels stay in bounded memory.
    oPaginacion->PrepararSpool(*documento);
    std::int64_t bytes = 0;
    const bool progreso = contexto && contexto->TieneProgreso();
    const SinSaltos sinSaltos(*oPaginacion);
    perf.Set("nSetupMs", MillisecondsSince(inicio));

    std::int64_t usComposicion = 0;
    std::int64_t usPaginacion = 0;
    Array hoja;
    std::int64_t hojaActual = 1;
    std::int64_t contador = saltadas;  // 0-based slot over all sheets
    // Adds the sheet being filled; false on a spool error or when progress cancels.
    const auto cerrarHoja = [&]() {
        const std::int64_t t = MicrosecondCounter();
        oPaginacion->AgregarPagina(*documento, std::move(hoja), bytes);
        hoja = Array();
        usPaginacion += MicrosecondCounter() - t;
        if (documento->HasPageSpoolError()) return false;
        return !progreso || contexto->InformarPaginaGenerada(Value::Int(documento->TotalPaginas()));
    };
    const auto cancelar = [&documento]() {
        documento->End();
        return std::shared_ptr<TDocumentoRenderizable>();
    };
    static const Value kVacio = Hash();

    for (std::int64_t i = 1; i <= n; ++i) {
        if (progreso && !contexto->InformarRegistroExaminado(Value::Int(i))) return cancelar();
        const std::int64_t t = MicrosecondCounter();
        if (contexto) {
            contexto->SetEstadoPagina(Value::Int(contador / capacidad + 1), Value::Int(hojas));
            const Value& anterior = i > 1 && registros[i - 2].IsHash() ? registros[i - 2] : kVacio;
            const Value& siguiente = i < n && registros[i].IsHash() ? registros[i] : kVacio;
            contexto->PushRegistroDetalle(registros[i - 1], Value::Int(i - 1), Value::Int(n), anterior, siguiente);
        }
        const Array grupos = oPaginacion->DividirObjetos(Value(RecolocarFlujoTexto(Value(ComponerObjetos(perf)))));
        if (contexto) contexto->PopRegistroDetalle();
        usComposicion += MicrosecondCounter() - t;

        for (const Value& grupo : grupos) {
            const std::int64_t slot = contador % capacidad;
            const std::int64_t numeroHoja = contador / capacidad + 1;
            if (numeroHoja != hojaActual) {
                if (!cerrarHoja()) return documento->HasPageSpoolError() ? documento : cancelar();
                hojaActual = numeroHoja;
            }
            Number x, y;
            rejilla.Posicion(slot, x, y);
            if (const Array* registrosGrupo = grupo.ArrayPtr()) {
                for (const Value& r : *registrosGrupo) {
                    // Composed records may be shared with the object that made them.
                    const Value copia = r.IsHash() ? Value(r.HashPtr()->Clone()) : r;
                    hoja.Add(DesplazarRenderizableEtiqueta(copia, x, y, i, slot + 1));
                }
            }
            ++contador;
        }
    }
    if (!cerrarHoja()) return documento->HasPageSpoolError() ? documento : cancelar();
    documento->Sincronizar();
    if (documento->HasPageSpoolError()) return documento;
    // Every record got its label: the run reports them consumed.
    if (contexto) contexto->MarcarRegistroDetalleConsumido(Value::Int(n - 1));
    perf.Set("nCompositionMs", MillisecondsOf(usComposicion));
    perf.Set("nPaginationMs", MillisecondsOf(usPaginacion));
    return documento;
}

}  // namespace qv
