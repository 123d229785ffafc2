// The run's page generation: single executions and the page loop.
#include "engine/execution/TGeneradorPaginas.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "engine/core/Clock.h"
#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TAvisosRun.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TMotorComposicion.h"
#include "engine/execution/TMotorEjecucion.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TObjectBase.h"
#include "engine/objects/TTable.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

// A value that is nil or not a number adds 0, so a diagnostic the engine left out does not disturb
// the running sum.
void SumarValor(Hash& h, std::string_view key, const Value& n) {
    HashAddNumber(h, key, n.IsNumber() ? n.AsNumber() : Number::Int(0));
}

// The state of a run that has consumed nothing. The reason "running" is a sentinel: GenerarPaginas
// replaces it at its end only when no break has set a more precise one.
Hash PaginacionInicial(std::int64_t n) {
    return Hash{{"nTotalDataLines", Value::Int(n)}, {"nLastDataLine", 0},          {"nPages", 0},
                {"cTerminationReason", "running"},  {"lLastPageSplit", false}, {"nLastPageSplitPages", 0}};
}

}  // namespace

// Ends the document, which deletes its temporary files, and clears the caller's own pointer.
// Callers rely on that null afterwards: it makes nPages 0 and is what they return on failure. A
// null pointer is accepted.
void TGeneradorPaginas::Terminar(std::shared_ptr<TDocumentoRenderizable>& documento) {
    if (documento) documento->End();
    documento.reset();
}

// The execution machinery of one execution or of a whole pass, ended in the order the
// run gives: engine, pagination, composition, context, evaluator, connector.
struct TGeneradorPaginas::Maquinaria {
    std::shared_ptr<TConectorDatosReg> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TMotorComposicion composicion;
    TMotorPaginacion paginacion;
    // Declared after the connector and the evaluator it is built from, and before the engine.
    // Members are destroyed in reverse order, so the engine, which receives plain pointers to the
    // others, goes first.
    std::unique_ptr<TContextoEjecucion> contexto;
    std::unique_ptr<TMotorEjecucion> motor;

    Maquinaria(std::shared_ptr<TConectorDatosReg> c, TPlantilla& plantilla, const Value& opciones,
               std::shared_ptr<const TAccesoFicheros> acceso)
        : conector(std::move(c)), evaluador(TFabricaEvaluador::Crear(Value(), std::move(acceso))) {
        composicion.Create();
        paginacion.Create();
        paginacion.SetSpoolDocumentos(kLimiteSpoolAutomatico, kBytesEnMemoria);
        contexto = std::make_unique<TContextoEjecucion>(conector, evaluador, opciones);
        motor = std::make_unique<TMotorEjecucion>(&plantilla, conector.get(), &composicion, &paginacion,
                                                  contexto.get());
    }
    // The engine ends before the objects it points to, and the connector last, because the context
    // was built on it. End is called on the connector and the evaluator even if somebody else
    // still shares them.
    ~Maquinaria() {
        motor->End();
        paginacion.End();
        composicion.End();
        contexto->End();
        evaluador->End();
        conector->End();
    }
};

TGeneradorPaginas::TGeneradorPaginas(TPlantilla& plantilla, Hash hComunes, TDatosRun datos, TEnlaceRun enlace,
                                     Hash& perf, Hash& pag, std::string& cLastError)
    : plantilla_(plantilla),
      hComunes_(std::move(hComunes)),
      datos_(std::move(datos)),
      enlace_(std::move(enlace)),
      perf_(perf),
      pag_(pag),
      cLastError_(cLastError) {}

TGeneradorPaginas::~TGeneradorPaginas() = default;

// ---- building blocks ----

std::shared_ptr<TConectorDatosReg> TGeneradorPaginas::CrearConector(const TDatosRun& datos, const Value& filas) {
    // Variables and lines are sent only when their structure has columns. `filas` takes the place
    // of the run's rows when it is an array, even an empty one; with anything else all the rows of
    // `datos` are sent. The page loop uses this to start with a single row.
    auto conector = std::make_shared<TConectorDatosReg>();
    conector->Create();
    if (!datos.aStructVar.empty()) conector->SendDataVar(Value(datos.aStructVar), Value(datos.aRegVar));
    if (!datos.aStructLine.empty()) {
        conector->SendDataLine(Value(datos.aStructLine), filas.IsArray() ? filas : Value(datos.Filas()));
    }
    return conector;
}

TGeneradorPaginas::ConstructorRegistros::ConstructorRegistros(const TDatosRun& datos) : datos_(datos) {
    // Keys once: "GROUP.name" of every column, the name as it was sent.
    // Each key is hashed here once, not once per record; a key sent twice keeps one
    // entry, whose value the later column sets.
    posicion_.reserve(datos.aStructLine.size());
    for (const Value& campo : datos.aStructLine) {
        // Only the group is upper-cased: group "linea" with name "Total" gives "LINEA.Total". A
        // column without group or name counts as having an empty one.
        const Str clave(UpperCase(ValueToText(HGet(campo, "grupo", Value("")))) + "." +
                        ValueToText(HGet(campo, "nombre", Value(""))));
        std::ptrdiff_t i = claves_.IndexOf(clave.view());
        if (i < 0) {
            i = static_cast<std::ptrdiff_t>(claves_.size());
            claves_.Append(clave, Value());
        }
        // One entry per column, pointing at its key. Columns A.x, B.y, A.x leave two keys and the
        // positions 0, 1, 0, and that difference in size is how Registro detects repeated keys.
        posicion_.push_back(static_cast<std::size_t>(i));
    }
}

// Builds row r (0-based) by copying the prepared entries, all nil, and then setting values by
// position, so no key is looked up by name for each record.
Value TGeneradorPaginas::ConstructorRegistros::Registro(std::size_t r) const {
    const std::size_t columnas = posicion_.size();
    Hash registro;
    registro.reserve(claves_.size());
    for (const Hash::Entry& e : claves_) registro.Append(e);
    if (claves_.size() == columnas) {
        // With every key once, a record's unsent columns stay nil.
        datos_.pFilas->RecorrerFila(r, columnas, [&](std::size_t c, const Value& v) { registro.SetAt(posicion_[c], v); });
    } else {
        // A repeated key takes the value of its last column, sent or not, so then every
        // column is set in turn.
        const Value fila = datos_.Fila(r);
        const Array* valores = fila.ArrayPtr();
        for (std::size_t i = 0; i < columnas; ++i) {
            // With positions 0, 1, 0 and a row [5, 7], the first key gets 5, the second 7, and
            // then the third column, which was not sent, sets the first key back to nil.
            registro.SetAt(posicion_[i], valores && i < valores->size() ? (*valores)[i] : Value());
        }
    }
    return Value(registro);
}

// Builds at most nMaximo records from the start of the data; a limit above the row count gives
// them all. The column keys are worked out once for the whole list.
Array TGeneradorPaginas::RegistrosDetalle(const TDatosRun& datos, std::size_t nMaximo) {
    const ConstructorRegistros constructor(datos);
    Array out;
    const std::size_t filas = std::min(nMaximo, datos.NumeroFilas());
    out.reserve(filas);
    for (std::size_t r = 0; r < filas; ++r) out.Add(constructor.Registro(r));
    return out;
}

// A form for searching only, never for evaluating: "Total Pages ( )" becomes "totalpages()".
// Blanks inside quoted text go as well, so patterns looked for in it must be lower case and
// without blanks.
std::string TGeneradorPaginas::Compacto(std::string_view formula) {
    std::string compacto;
    compacto.reserve(formula.size());
    for (char c : formula) {
        if (!IsBlank(c)) compacto.push_back(c);
    }
    return LowerCase(compacto);
}

// A plain substring search, with the opening parenthesis as part of each pattern: "Pages ( )"
// matches, while the word "pages" in ordinary text does not. Callers use the answer to decide
// which texts must be rewritten once the page total is known.
bool TGeneradorPaginas::TextoUsaTotalPaginas(std::string_view formula) {
    const std::string compacto = Compacto(formula);
    for (std::string_view p : {"pages(", "totalpages(", "lastpage(", "pageby(", "totalpagesby(", "lastpageby("}) {
        if (compacto.find(p) != std::string::npos) return true;
    }
    return false;
}

// Goes down through hashes and arrays to any depth and stops at the first string that satisfies
// `cumple`. Hash keys are not tested, and numbers, nil and empty containers give false.
bool TGeneradorPaginas::AlgunTexto(const Value& v, const std::function<bool(std::string_view)>& cumple) {
    if (const Hash* h = v.HashPtr()) {
        return std::any_of(h->begin(), h->end(), [&](const Hash::Entry& e) { return AlgunTexto(e.value, cumple); });
    }
    if (const Array* a = v.ArrayPtr()) {
        return std::any_of(a->begin(), a->end(), [&](const Value& e) { return AlgunTexto(e, cumple); });
    }
    return v.IsString() && cumple(v.AsStringView());
}

bool TGeneradorPaginas::ContieneFuncionPaginacion(const Value& v) {
    return AlgunTexto(v, TextoUsaTotalPaginas);
}

std::int64_t TGeneradorPaginas::IndiceRegistroRender(std::string_view id) {
    return TTable::IndiceRegistroEnId(id);
}

// Without a progress hook the options go on unchanged. With one, the engine runs with whatever the
// hook returns, so it must give back the whole set of options and not only its additions.
Value TGeneradorPaginas::OpcionesConProgreso(const Hash& opciones) const {
    return enlace_.fOpcionesProgreso ? enlace_.fOpcionesProgreso(Value(opciones)) : Value(opciones);
}

bool TGeneradorPaginas::ConsumeRegistros() const {
    for (const std::shared_ptr<TObjectBase>& objeto : plantilla_.GetObjetos()) {
        if (objeto && objeto->ConsumeRegistrosDetalle()) return true;
    }
    return false;
}

bool TGeneradorPaginas::UsaRegistros() {
    // The answer is kept after the first call, so the template must not change during the run. The
    // objects are asked first; the walk through all the template's data happens only when none of
    // them reads records.
    if (!lUsaRegistros_) {
        // Any formula calling Sum (compared as page-count functions are: blanks removed).
        const auto lee = [](const std::shared_ptr<TObjectBase>& o) { return o && o->LeeRegistrosDetalle(); };
        const auto& objetos = plantilla_.GetObjetos();
        lUsaRegistros_ = std::any_of(objetos.begin(), objetos.end(), lee) || AlgunTexto(Value(plantilla_.GetData()), [](std::string_view s) {
                             return Compacto(s).find("sum(") != std::string::npos;
                         });
    }
    return *lUsaRegistros_;
}

bool TGeneradorPaginas::UsaTotalPaginas() {
    // Worked out once and kept, as in UsaRegistros, since it walks the whole template.
    if (!lUsaTotalPaginas_) lUsaTotalPaginas_ = ContieneFuncionPaginacion(Value(plantilla_.GetData()));
    return *lUsaTotalPaginas_;
}

std::shared_ptr<TDocumentoRenderizable> TGeneradorPaginas::NuevoDocumento(const TDocumentoRenderizable& modelo) const {
    // Paper size and height mode come from the first page made, because the layout decides them
    // and not this class.
    auto documento = std::make_shared<TDocumentoRenderizable>(Value(modelo.nAncho), Value(modelo.nAlto));
    documento->Create();
    documento->SetPaperHeightMode(Value(modelo.cPaperHeightMode));
    documento->SetAutoPageSpooling(Value::Int(kLimiteSpoolAutomatico));
    if (enlace_.fEntregaPaginas) documento->SetEntrega(enlace_.fEntregaPaginas);
    // A run with this many rows spools from its first page instead of waiting for the object
    // limit. The document is still empty here, so nothing has to be written at this point.
    if (static_cast<std::int64_t>(datos_.NumeroFilas()) >= kRegistrosSpoolInmediato) documento->EnablePageSpooling();
    return documento;
}

bool TGeneradorPaginas::AnexarPaginas(TDocumentoRenderizable& destino, TDocumentoRenderizable& origen, bool informar,
                                      std::string& cMotivo, bool siguen) {
    // The move returns false both for a stop asked by the callback and for a spool error; this
    // flag tells them apart.
    bool cancelado = false;
    const bool completo = destino.AnexarPaginas(
        origen,
        [&](std::int64_t paginas) {
            // The hook hears the page count after each page and answers true to go on. With
            // `informar` false, or with no hook, the move cannot be stopped from here.
            if (!informar || !enlace_.fPaginaAnadida || enlace_.fPaginaAnadida(paginas)) return true;
            cancelado = true;
            return false;
        },
        siguen);
    // Tested before the cancellation, so a spool error wins when both happen. Since pages may be
    // written on another thread, the error seen here can belong to a page added in an earlier
    // call.
    if (destino.HasPageSpoolError()) {
        cLastError_ = destino.GetPageSpoolError();
        cMotivo = "page-spool-error";
        return false;
    }
    if (cancelado) cMotivo = "canceled";
    return completo;
}

// Adds one execution to the totals of the run. The engine's general times are stored under names
// of their own with the prefix nPage, while the table figures keep the engine's key.
void TGeneradorPaginas::SumarDiagnosticosPagina(const Hash& motorPerf, std::int64_t usEjecutar) {
    HashAddNumber(perf_, "nPageEngineMs", MillisecondsOf(usEjecutar));
    HashAddNumber(perf_, "nPageExecutions", Number::Int(1));
    SumarValor(perf_, "nPageCompositionMs", motorPerf.Get("nCompositionMs"));
    SumarValor(perf_, "nPageReflowMs", motorPerf.Get("nReflowMs"));
    SumarValor(perf_, "nPagePaginationMs", motorPerf.Get("nPaginationMs"));
    for (const char* clave : {"nTableSetupMs", "nTableRecordLoopMs", "nTableFinishMs", "nTablePartitionMs",
                              "nTableRenderLinesMs", "nTableCellContentMs", "nTableAccumulateMs",
                              "nTableRecordsExamined"}) {
        SumarValor(perf_, clave, motorPerf.Get(clave));
    }
}

// ---- executions ----

TGeneradorPaginas::Ejecucion TGeneradorPaginas::Ejecutar(const Value& opciones, const Value& filas) {
    Ejecucion resultado;
    // The context writes into its options: the caller's hash stays as it was.
    Maquinaria m(CrearConector(datos_, filas), plantilla_, opciones.IsHash() ? Value(opciones.AsHash().Clone()) : opciones,
                 enlace_.oAcceso);
    // The order matters: the context is created before the engine runs, and its notices, error and
    // counters are read only after the run and before `m` ends it on return.
    m.contexto->Create();
    resultado.oDocumento = m.motor->Ejecutar();
    RecogerAvisos(*m.contexto, ValueToInt(HGet(opciones, "nPaginaActualRuntime", Value(1))));
    if (m.contexto->HasErrorCriticoComposicion()) {
        cLastError_ = m.contexto->GetErrorCriticoComposicion();
        resultado.cError = cLastError_;
        // After a critical composition error the caller gets cError and a null document, so it has
        // nothing to end itself.
        Terminar(resultado.oDocumento);
    }
    // Cloned because the context that holds the accumulators is ended when this method returns.
    resultado.hAcumuladores = m.contexto->GetAcumuladores().Clone();
    resultado.hContinuaciones = m.contexto->GetContinuacionesTabla();
    resultado.nConsumidos = std::max<std::int64_t>(0, m.contexto->GetRegistrosDetalleConsumidosRuntime());
    return resultado;
}

std::shared_ptr<TDocumentoRenderizable> TGeneradorPaginas::GenerarUnaEjecucion() {
    const std::int64_t n = static_cast<std::int64_t>(datos_.NumeroFilas());
    pag_ = PaginacionInicial(n);
    // The empty second argument makes the connector receive all the rows of the run, unlike the
    // page loop, which sends them one at a time.
    Ejecucion r = Ejecutar(OpcionesConProgreso(hComunes_.Clone()), Value());
    std::shared_ptr<TDocumentoRenderizable> documento = std::move(r.oDocumento);
    // Cancellation is tested first, so a cancelled run is reported as such even when the
    // interruption also left an error or no document.
    if (Cancelado()) {
        pag_.Set("cTerminationReason", "canceled");
        Terminar(documento);
    } else if (!r.cError.empty()) {
        pag_.Set("cTerminationReason", "composition-error");
    } else if (!documento) {
        pag_.Set("cTerminationReason", "page-generation-failed");
    } else if (documento->HasPageSpoolError()) {
        cLastError_ = documento->GetPageSpoolError();
        pag_.Set("cTerminationReason", "page-spool-error");
        Terminar(documento);
    } else {
        // Capped at the number of rows: with 10 rows and 12 reported as consumed, the last line is
        // 10.
        pag_.Set("nLastDataLine", Value::Int(std::min(n, r.nConsumidos)));
        pag_.Set("cTerminationReason", "all-data-consumed");
        // One execution knows no page total, yet a split text may give it many pages.
        if (!plantilla_.IsLabelDocument() && UsaTotalPaginas() &&
            documento->TotalPaginas() > 1) {
            const std::int64_t t = MicrosecondCounter();
            // The texts were composed before the total was known, so they are rewritten now. That
            // may read and store pages again, which is why the spool error is checked once more
            // afterwards.
            ActualizarTextosPaginacion(*documento);
            HashAddNumber(perf_, "nSelectiveFinalizeMs", MillisecondsSince(t));
            if (documento->HasPageSpoolError()) {
                cLastError_ = documento->GetPageSpoolError();
                pag_.Set("cTerminationReason", "page-spool-error");
                Terminar(documento);
            }
        }
    }
    // Every failure above leaves `documento` null, so a failed run reports 0 pages.
    pag_.Set("nPages", Value::Int(documento ? documento->TotalPaginas() : 0));
    return documento;
}

void TGeneradorPaginas::RecogerAvisos(const TContextoEjecucion& contexto, std::int64_t nPagina) const {
    if (enlace_.pAvisos) enlace_.pAvisos->Recoger(contexto.GetAvisos(), contexto.GetNotas(), contexto.GetDescartados(), nPagina);
}

const Array& TGeneradorPaginas::GetRegistros() {
    // A separate flag, because an empty list is also the valid result of a run without rows and
    // must not be built again.
    if (!lRegistros_) {
        aRegistros_ = RegistrosDetalle(datos_);
        lRegistros_ = true;
    }
    return aRegistros_;
}

bool TGeneradorPaginas::SoloTablasLeenRegistros() {
    if (!lSoloTablas_) {
        // A chart (even inside a table's cell) or Sum reads the whole list, and any object
        // but a table reads the list as such.
        const auto otro = [](const std::shared_ptr<TObjectBase>& o) {
            // Null objects are skipped, and a table is recognised by its real type, derived
            // classes included. One single other reader is enough to need the full list.
            return o && o->LeeRegistrosDetalle() && !dynamic_cast<const TTable*>(o.get());
        };
        const auto& objetos = plantilla_.GetObjetos();
        lSoloTablas_ = !std::any_of(objetos.begin(), objetos.end(), otro) &&
                       !AlgunTexto(Value(plantilla_.GetData()), [](std::string_view s) {
                           // The class name must match exactly, while Sum is searched for in the
                           // compacted text, so "SUM ( x )" counts too.
                           return s == "TChart" || Compacto(s).find("sum(") != std::string::npos;
                       });
    }
    return *lSoloTablas_;
}

// Gives one of three forms: an empty array when nothing reads records, the full array when
// somebody needs the list as such, or an object that builds a record when it is asked for. The
// last one avoids holding every record of a large run in memory.
Value TGeneradorPaginas::RegistrosRun() {
    if (!UsaRegistros()) return Value(Array());
    // A list that has already been built is reused, even if the tables alone would do with the
    // object.
    if (lRegistros_ || !SoloTablasLeenRegistros()) return Value(GetRegistros());
    if (!oRegistrosLeidos_) {
        // Kept in a member, so every later call hands out the same object. The lambda shares
        // ownership of the record builder, which therefore lives as long as the object does.
        oRegistrosLeidos_ = std::make_shared<TRegistrosDetalle>(
            datos_.NumeroFilas(),
            [constructor = std::make_shared<const ConstructorRegistros>(datos_)](std::size_t r) {
                return constructor->Registro(r);
            });
    }
    return Value(oRegistrosLeidos_);
}

// Reads one record through whichever form the run uses. When that form is an array the full list
// is consulted, and built if need be; a position past its end gives nil.
Value TGeneradorPaginas::RegistroRun(std::size_t k) {
    if (const auto leidos = RegistrosRun().AsObjectOf<TRegistrosDetalle>()) return leidos->At(k);
    return GetRegistros().At(k, Value());
}

// Runs the engine once per turn, each time from row `base`, carrying accumulators and table
// continuations over to the next. With a known total the texts come out right at once; without it
// the pages are made with a provisional total of 1 and FinalizarPaginacion completes them after
// the loop.
std::shared_ptr<TDocumentoRenderizable> TGeneradorPaginas::GenerarPaginas(std::optional<std::int64_t> nTotalConocido) {
    const std::int64_t n = static_cast<std::int64_t>(datos_.NumeroFilas());
    const Value registros = RegistrosRun();
    const bool conTotal = nTotalConocido.has_value();
    pag_ = PaginacionInicial(n);

    std::int64_t base = 0;
    Hash acumulados;
    Hash continuaciones;
    // The state from which the last execution started, kept so that finalization can make its
    // pages again.
    EstadoPagina ultima;
    std::shared_ptr<TDocumentoRenderizable> documento;
    bool fallo = false;  // a spool or composition error

    // The options that stay the same for every page, built once.
    Hash comunes = hComunes_.Clone();
    comunes.Set("nTotalRegistrosRuntime", Value::Int(n));
    comunes.Set("aRegistrosDetalleRuntime", registros);
    comunes.Set("lRegistrosDetalleGlobalRuntime", true);
    comunes.Set("nTotalPaginasRuntime", Value::Int(conTotal ? std::max<std::int64_t>(1, *nTotalConocido) : 1));
    comunes.Set("lTotalPaginasConocido", conTotal);

    // The connector starts with one row at most, as each turn sends its own. Without rows the loop
    // does not run, and the result is a null document, 0 pages and the reason "all-data-consumed".
    Array semilla;
    if (n > 0) semilla.Add(datos_.Fila(0));
    {
        // One set of machinery serves all the turns, which saves building it for each page. Its
        // options start empty because SetOpciones gives them anew each time, and the enclosing
        // block ends it before the finalization.
        Maquinaria m(CrearConector(datos_, Value(semilla)), plantilla_, Value(Hash()), enlace_.oAcceso);
        while (base < n) {
            const std::int64_t inicioPagina = MicrosecondCounter();
            // Cloned before the engine runs, so that this turn cannot alter the saved state.
            // nPagina is the first page this execution will make: 4 when the document already has
            // 3.
            ultima = EstadoPagina{base, acumulados.Clone(), continuaciones.Clone(),
                                  (documento ? documento->TotalPaginas() : 0) + 1};

            Hash run = comunes.Clone();
            run.Set("nRegistroBase", Value::Int(base));
            run.Set("hAcumuladoresIniciales", acumulados);
            run.Set("hContinuacionesTabla", continuaciones);
            // Accumulators carried from earlier pages must survive the start of this execution.
            // They are empty in the first turn, so the normal reset takes place there.
            run.Set("lOmitirResetInicialAcumuladores", !acumulados.empty());
            run.Set("nPaginaActualRuntime", Value::Int((documento ? documento->TotalPaginas() : 0) + 1));

            if (!datos_.aStructLine.empty()) {
                // Only the row at `base` is sent; objects that read further rows get them from
                // aRegistrosDetalleRuntime.
                m.conector->SendDataLine(Value(datos_.aStructLine),
                                         Value(Array{datos_.Fila(static_cast<std::size_t>(base))}));
            }
            m.contexto->SetOpciones(OpcionesConProgreso(run));
            m.contexto->Create();

            const std::int64_t inicioEjecutar = MicrosecondCounter();
            std::shared_ptr<TDocumentoRenderizable> pagina = m.motor->Ejecutar();
            const std::int64_t usEjecutar = MicrosecondCounter() - inicioEjecutar;
            // The loop's own time counts for every execution, also for the one that ends it.
            const struct Sobrecarga {
                Hash& perf;
                std::int64_t inicio, ejecutar;
                ~Sobrecarga() {
                    // Runs on every way out of the turn, breaks included. A turn of 12000
                    // microseconds with 9000 spent in the engine adds 3 ms.
                    HashAddNumber(perf, "nPageOverheadMs", MillisecondsOf(MicrosecondCounter() - inicio - ejecutar));
                }
            } sobrecarga{perf_, inicioPagina, usEjecutar};
            SumarDiagnosticosPagina(m.motor->GetPerformanceDiagnostics(), usEjecutar);
            RecogerAvisos(*m.contexto, ValueToInt(run.Get("nPaginaActualRuntime")));

            if (m.contexto->HasErrorCriticoComposicion()) {
                cLastError_ = m.contexto->GetErrorCriticoComposicion();
                pag_.Set("cTerminationReason", "composition-error");
                fallo = true;
                Terminar(pagina);
                break;
            }
            acumulados = m.contexto->GetAcumuladores().Clone();
            // Kept to compare after the run: consumption alone cannot tell whether a turn
            // advanced, as a table may continue on the next page without taking a new row.
            const Hash continuacionesAntes = continuaciones;
            continuaciones = m.contexto->GetContinuacionesTabla();
            const std::int64_t consumidos = std::max<std::int64_t>(0, m.contexto->GetRegistrosDetalleConsumidosRuntime());
            if (Cancelado()) {
                pag_.Set("cTerminationReason", "canceled");
                Terminar(pagina);
                break;
            }
            if (!pagina) {
                pag_.Set("cTerminationReason", "page-generation-failed");
                break;
            }
            // The execution's own document may have failed to spool a page already.
            if (pagina->HasPageSpoolError()) {
                cLastError_ = pagina->GetPageSpoolError();
                pag_.Set("cTerminationReason", "page-spool-error");
                fallo = true;
                Terminar(pagina);
                break;
            }
            if (!documento) {
                // Created only when a first page exists, since it copies that page's paper. Until
                // then a failure leaves the result null.
                documento = NuevoDocumento(*pagina);
                if (!conTotal && UsaTotalPaginas()) {
                    // Finalization rewrites these texts: stored pages keep them beside their file.
                    // Every text of every page is asked: a formula is judged once.
                    auto vistas = std::make_shared<TextMap<bool>>();
                    // The predicate may run on the writer's thread, after this scope has gone, so
                    // it owns its table of judged formulas through a shared pointer. It accepts
                    // only records whose type starts with "texto" and whose formula asks for a
                    // page total.
                    documento->SetMarcaRegistros([vistas](const Hash& registro) {
                        const Value& tipo = registro.Get("tipo");
                        if (!tipo.IsString() || !tipo.AsStringView().starts_with("texto")) return false;
                        const Value& f = registro.Get("formula");
                        // Holds the converted text when the formula is not a string, so that the
                        // view below stays valid until the end of the call.
                        std::string copia;
                        const std::string_view formula = f.IsString() ? f.AsStringView()
                                                                      : std::string_view(copia = ValueToText(f));
                        if (const auto it = vistas->find(formula); it != vistas->end()) return it->second;
                        return vistas->emplace(std::string(formula), TextoUsaTotalPaginas(formula)).first->second;
                    });
                }
            }
            std::string motivo;
            const bool anexado = AnexarPaginas(*documento, *pagina, true, motivo, true);
            // Its pages already belong to `documento`, so ending it here frees only what was not
            // moved.
            Terminar(pagina);
            if (!anexado) {
                pag_.Set("cTerminationReason", motivo.empty() ? "canceled" : motivo);
                fallo = motivo == "page-spool-error";
                break;
            }
            // Only what this execution made can be made again (FinalizarPaginacion).
            documento->EntregarHasta(ultima.nPagina - 1);

            // A page that consumed nothing but moved a table continuation still advanced.
            if (consumidos == 0 &&
                (continuaciones.empty() || DeepEquals(Value(continuaciones), Value(continuacionesAntes)))) {
                // Without this stop the next turn would begin from the same row and the same
                // continuations and could repeat for ever. The pages made so far are kept, as this
                // does not count as a failure.
                pag_.Set("cTerminationReason", "stalled-without-consuming-data");
                break;
            }
            // When nothing was consumed but a continuation moved, `base` stays and the next turn
            // resumes the same row with the new continuation.
            base += consumidos;
            pag_.Set("nLastDataLine", Value::Int(std::min(n, base)));
        }
    }

    // Any break has set its own reason by now, so "running" means that the loop ended through its
    // condition.
    if (pag_.Get("cTerminationReason").AsStringView() == "running") {
        pag_.Set("cTerminationReason", base >= n ? "all-data-consumed" : "stopped-before-all-data");
    }
    // The last page's write ends here: its error counts as one met in the loop.
    if (documento) documento->SoltarArchivoPreparado();
    if (!fallo && documento && documento->HasPageSpoolError()) {
        cLastError_ = documento->GetPageSpoolError();
        pag_.Set("cTerminationReason", "page-spool-error");
        fallo = true;
    }
    // Skipped when the total was known beforehand, because the texts are then final already, and
    // after a failure or cancellation, because the document is about to be ended.
    if (!Cancelado() && !fallo && !conTotal && documento) {
        const std::int64_t t = MicrosecondCounter();
        FinalizarPaginacion(*documento, ultima);
        HashAddNumber(perf_, "nSelectiveFinalizeMs", MillisecondsSince(t));
        // Finalization reports a composition failure through this text, so it is tested before the
        // spool error.
        if (!cLastError_.empty()) {
            pag_.Set("cTerminationReason", "composition-error");
            fallo = true;
        } else if (documento->HasPageSpoolError()) {
            cLastError_ = documento->GetPageSpoolError();
            pag_.Set("cTerminationReason", "page-spool-error");
            fallo = true;
        }
    }
    // A cancelled or failed run returns no document, and its temporary files are deleted here.
    // Other early stops, such as a stalled page, return the pages already made.
    if (Cancelado() || fallo) Terminar(documento);
    pag_.Set("nPages", Value::Int(documento ? documento->TotalPaginas() : 0));
    return documento;
}

}  // namespace qv
