// Page totals fixed once all pages exist: the last page run again as the last page,
// then every page-count text written again with the real total.
#include <algorithm>

#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/facade/TQvEngine.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

// A null document and one without pages are the same to the callers: the execution gave nothing to
// place.
bool PaginaVacia(const std::shared_ptr<TDocumentoRenderizable>& doc) {
    return !doc || doc->TotalPaginas() == 0;
}

// Takes the pointer by reference so the caller's own is left null and the ended document cannot be
// used again.
void Terminar(std::shared_ptr<TDocumentoRenderizable>& doc) {
    if (doc) doc->End();
    doc.reset();
}

}  // namespace

// `b` is how many records the earlier pages consumed and `p` the page being settled. Each turn
// runs the remaining records as if `p` were the last page; if they do not fit, `p` is made again
// as an ordinary page and the next turn tries `p` + 1. With 50 records, 3 pages and b = 40, a
// trial that takes 7 makes page 3 be run again as 3 of 4; if that takes 7 too, b = 47 and page 4
// takes the last 3.
void TQvEngine::FinalizarPaginacionRuntime(TDocumentoRenderizable& documento, const EstadoUltimaEjecucion& ultima,
                                           TPlantilla& plantilla, const Array& registros) {
    const std::int64_t n = static_cast<std::int64_t>(registros.size());
    std::int64_t p = documento.TotalPaginas();
    std::int64_t b = ultima.nBase;
    Hash acumulados = ultima.hAcumuladores.Clone();
    Hash continuaciones = ultima.hContinuaciones.Clone();
    if (p == 0) return;
    Hash& pag = hPaginationDiagnostics;

    Hash comunes = OpcionesBaseRuntime(plantilla);
    comunes.Set("nTotalRegistrosRuntime", Value::Int(n));
    comunes.Set("aRegistrosDetalleRuntime", registros);
    comunes.Set("lRegistrosDetalleGlobalRuntime", true);
    comunes.Set("lTotalPaginasConocido", true);

    // Copies page 1 of `origen` over page `pagina`, or appends it when the document does not reach
    // that far. `p` grows by one only after a page is placed, so an appended page is always the
    // next one. It has to run before `origen` is ended, which empties its pages.
    const auto colocar = [&documento](std::int64_t pagina, const std::shared_ptr<TDocumentoRenderizable>& origen) {
        const Hash primera = origen->GetPagina(Value::Int(1));
        if (pagina <= documento.TotalPaginas()) {
            documento.SetPagina(Value::Int(pagina), Value(primera));
        } else {
            documento.AddPagina(primera.Get("objetos"));
        }
    };

    // With b already at n nothing is run again and only the texts are rewritten. A cancellation
    // stops further turns, but the texts are still updated for the pages there are.
    while (b < n && !lCanceled) {
        // A fresh copy each turn: nRegistroFinRuntime, set below for a split page, must not carry
        // over and bound the next trial.
        Hash run = comunes.Clone();
        run.Set("nRegistroBase", Value::Int(b));
        run.Set("hAcumuladoresIniciales", acumulados);
        run.Set("hContinuacionesTabla", continuaciones);
        run.Set("lOmitirResetInicialAcumuladores", !acumulados.empty());
        run.Set("nPaginaActualRuntime", Value::Int(p));
        run.Set("nTotalPaginasRuntime", Value::Int(p));
        // Record b, counted from 0, is the first one not yet consumed; b < n keeps the index
        // within the records.
        const Value semilla(Array{aRegLine[static_cast<std::size_t>(b)]});

        ResultadoEjecucion ultimaPagina = EjecutarMotorResultado(Value(run), semilla, &plantilla);
        const std::int64_t k = ultimaPagina.nConsumidos;
        // Without progress b would stay the same and the loop would not end; the page already in
        // the document is left in place.
        if (PaginaVacia(ultimaPagina.oDocumento) || k == 0) {
            Terminar(ultimaPagina.oDocumento);
            break;
        }
        if (b + k >= n) {
            colocar(p, ultimaPagina.oDocumento);
            Terminar(ultimaPagina.oDocumento);
            b += k;
            pag.Set("nLastDataLine", Value::Int(std::min(n, b)));
            if (pag.Get("lLastPageSplit").AsBool()) {
                pag.Set("cTerminationReason", "all-data-consumed-after-lastpage-split");
            }
            break;
        }
        Terminar(ultimaPagina.oDocumento);

        // What only the last page shows took room: this page is not the last one after all.
        pag.Set("lLastPageSplit", true);
        pag.Set("nLastPageSplitPages", Value::Int(ValueToInt(pag.Get("nLastPageSplitPages")) + 1));
        run.Set("nTotalPaginasRuntime", Value::Int(p + 1));
        // Same base, accumulators and continuations as the trial, but with a total of p + 1 and
        // the end set at the last record the trial placed.
        run.Set("nRegistroFinRuntime", Value::Int(b + k));
        ResultadoEjecucion partida = EjecutarMotorResultado(Value(run), semilla, &plantilla);
        if (PaginaVacia(partida.oDocumento) || partida.nConsumidos == 0) {
            Terminar(partida.oDocumento);
            break;
        }
        colocar(p, partida.oDocumento);
        Terminar(partida.oDocumento);
        // The next page starts from the state this second execution left, not the trial's, and b
        // advances by what it really consumed, which need not equal k.
        acumulados = partida.hAcumuladores;
        continuaciones = partida.hContinuaciones;
        b += partida.nConsumidos;
        pag.Set("nLastDataLine", Value::Int(std::min(n, b)));
        ++p;
    }
    // The total is asked of the document again, since split pages may have been appended.
    ActualizarTextosPaginacion(documento, documento.TotalPaginas(), plantilla, registros);
}

void TQvEngine::ActualizarTextosPaginacion(TDocumentoRenderizable& documento, std::int64_t nTotal,
                                           TPlantilla& plantilla, const Array& registros) {
    Array semilla;
    if (!aRegLine.empty()) semilla.Add(aRegLine[0]);
    std::shared_ptr<TConectorDatosReg> conector = CrearConector(Value(semilla));
    auto evaluador = std::make_shared<TEvaluadorFormulas>();
    evaluador->Create();
    Hash opciones = OpcionesBaseRuntime(plantilla);
    opciones.Set("nTotalPaginasRuntime", Value::Int(nTotal));
    opciones.Set("lTotalPaginasConocido", true);
    opciones.Set("aRegistrosDetalleRuntime", registros);
    opciones.Set("nTotalRegistrosRuntime", Value::Int(static_cast<std::int64_t>(registros.size())));
    TContextoEjecucion contexto(conector, evaluador, Value(opciones));
    contexto.Create();

    // Shared by the whole pass, so the fragments of one long text on successive pages reuse a
    // single split while the text stays the same.
    FragmentosReescritos fragmentos;
    const std::int64_t paginas = documento.TotalPaginas();
    for (std::int64_t i = 1; i <= paginas; ++i) {
        // Set before any formula of the page is evaluated, as the page number and total come from
        // this context.
        contexto.SetEstadoPagina(Value::Int(i), Value::Int(nTotal));
        Hash pagina = documento.GetPagina(Value::Int(i));
        Value objetos = pagina.Get("objetos");
        Array* lista = objetos.ArrayPtr();
        if (!lista) continue;
        Array parches;
        for (std::size_t j = 0; j < lista->size(); ++j) {
            Hash* registro = (*lista)[j].HashPtr();
            if (registro && ActualizarTextoPaginacion(*registro, contexto, registros, &fragmentos)) {
                // Patch positions count from 1.
                parches.Add(Hash{{"nIndex", Value::Int(static_cast<std::int64_t>(j) + 1)}, {"uTexto", registro->Get("texto")}});
            }
        }
        if (parches.empty()) continue;
        // A spooled page receives only the changed texts by position; otherwise the whole page is
        // handed back, its records already altered through the pointers above.
        if (documento.IsPageSpooling()) {
            documento.SetParchesTextoPagina(Value::Int(i), Value(parches));
        } else {
            documento.ActualizarContenidoPagina(Value::Int(i), Value(pagina));
        }
    }
    // The context was built on the evaluator and the connector, so it ends before them.
    contexto.End();
    evaluador->End();
    conector->End();
}

// True means the text was written again, even if it came out the same. Objects that are not texts,
// or whose formula does not depend on the page count, are left alone.
bool TQvEngine::ActualizarTextoPaginacion(Hash& registro, TContextoEjecucion& contexto, const Array& registros,
                                          FragmentosReescritos* fragmentos) {
    const Value& tipo = registro.Get("tipo");
    if (!tipo.IsString() || !tipo.AsStringView().starts_with("texto")) return false;
    const std::string formula = ValueString(registro.Get("formula"));
    if (!ContieneFuncionPaginacionPrevia(Value(formula))) return false;

    const std::int64_t n = static_cast<std::int64_t>(registros.size());
    const std::int64_t k = IndiceRegistroRender(ValueString(registro.Get("id")));
    const bool conRegistro = k >= 0 && k < n;
    if (conRegistro) {
        // The first record has an empty hash as its previous one and the last has an empty hash as
        // its next, so no index leaves the list.
        const Value anterior = k == 0 ? Value(Hash()) : registros[static_cast<std::size_t>(k - 1)];
        const Value siguiente = k == n - 1 ? Value(Hash()) : registros[static_cast<std::size_t>(k + 1)];
        contexto.PushRegistroDetalle(registros[static_cast<std::size_t>(k)], Value::Int(k), Value::Int(n), anterior,
                                     siguiente);
    }
    std::string texto = ValueToText(contexto.EvaluarFormula(formula));
    // Must match the push above; otherwise the next object would be evaluated with this record
    // still current.
    if (conRegistro) contexto.PopRegistroDetalle();

    // A fragment of a text split over pages shows only its own lines of the new text.
    const Value& continuacion = registro.Get("nPaginaContinuacion");
    if (continuacion.IsNumber()) {
        const std::int64_t parte = ValueToInt(continuacion);
        // The text is part of the key because a formula with the page number gives a different one
        // on each page, and the split must then be done again.
        const std::string clave = ValueString(registro.Get("idOrigenPaginacion")) + '\x1f' + texto;
        FragmentosReescritos propios;
        FragmentosReescritos& cache = fragmentos ? *fragmentos : propios;
        if (cache.cClave != clave) {
            cache.cClave = clave;
            cache.aTextos.clear();
            Hash copia = registro.Clone();
            copia.Set("texto", texto);
            const std::vector<TMotorPaginacion::LineaVisual> lineas = TMotorPaginacion::LineasVisuales(copia);
            for (const TMotorPaginacion::GrupoLineas& grupo : TMotorPaginacion::FragmentarLineas(copia, lineas)) {
                cache.aTextos.push_back(TMotorPaginacion::UnirLineas(lineas, grupo));
            }
        }
        // Parts count from 1. If the new text needs only 2 fragments, the record of part 3 is left
        // empty instead of repeating lines.
        texto = parte >= 1 && parte <= static_cast<std::int64_t>(cache.aTextos.size())
                    ? cache.aTextos[static_cast<std::size_t>(parte - 1)]
                    : std::string();
    }
    registro.Set("texto", texto);
    return true;
}

// Reads the record index between the first "_r" and the next underscore: "x_r12_3" gives 12, while
// "x_r12" gives -1 for lack of the closing one. The caller takes -1 as an object outside the
// detail records.
std::int64_t TQvEngine::IndiceRegistroRender(std::string_view id) {
    const std::size_t r = id.find("_r");
    if (r == std::string_view::npos) return -1;
    const std::size_t inicio = r + 2;
    const std::size_t fin = id.find('_', inicio);
    if (fin == std::string_view::npos || fin == inicio) return -1;
    const std::string_view digitos = id.substr(inicio, fin - inicio);
    // Eighteen digits fit in 64 bits, so the sum below cannot overflow.
    if (digitos.size() > 18) return -1;
    // A single zero is the first record, but "07" is refused, so each index has one spelling.
    if (digitos.size() > 1 && digitos[0] == '0') return -1;
    std::int64_t valor = 0;
    for (char c : digitos) {
        if (c < '0' || c > '9') return -1;
        valor = valor * 10 + (c - '0');
    }
    return valor;
}

}  // namespace qv
