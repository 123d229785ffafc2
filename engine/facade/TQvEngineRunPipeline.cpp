// The run: validation, the execution modes, the page loop and the tables' data.
#include <algorithm>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/core/FileSystem.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/execution/TMotorComposicion.h"
#include "engine/execution/TMotorEjecucion.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/facade/TQvEngine.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

constexpr std::int64_t kLimiteSpoolAutomatico = 50000;
constexpr std::int64_t kRegistrosSpoolInmediato = 20000;

void SumarValor(Hash& h, std::string_view key, const Value& n) {
    HashAddNumber(h, key, n.IsNumber() ? n.AsNumber() : Number::Int(0));
}

// The page loop's execution machinery, made once per pass and reused for every page.
struct Maquinaria {
    std::shared_ptr<TConectorDatosReg> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TMotorComposicion composicion;
    TMotorPaginacion paginacion;
    std::unique_ptr<TContextoEjecucion> contexto;
    std::unique_ptr<TMotorEjecucion> motor;

    Maquinaria(std::shared_ptr<TConectorDatosReg> c, TPlantilla* plantilla, const Value& opciones)
        : conector(std::move(c)), evaluador(std::make_shared<TEvaluadorFormulas>()) {
        evaluador->Create();
        composicion.Create();
        paginacion.Create();
        contexto = std::make_unique<TContextoEjecucion>(conector, evaluador, opciones);
        motor = std::make_unique<TMotorEjecucion>(plantilla, conector.get(), &composicion, &paginacion,
                                                  contexto.get());
    }
    // Ended in the order the run pipeline gives: engine, pagination, composition,
    // context, evaluator, connector.
    ~Maquinaria() {
        motor->End();
        paginacion.End();
        composicion.End();
        contexto->End();
        evaluador->End();
        conector->End();
    }
};

}  // namespace

TQvEngine& TQvEngine::SetEtiquetaInicial(const Value& n) {
    hOpcionesRuntime.Set("nEtiquetaInicial", Value::Int(std::max<std::int64_t>(1, n.IsNumber() ? ValueToInt(n) : 1)));
    return *this;
}

bool TQvEngine::EsDocumentoEtiquetas(const TPlantilla* plantilla) const {
    if (plantilla) return plantilla->IsLabelDocument();
    return CrearPlantilla()->IsLabelDocument();
}

bool TQvEngine::UsaPaginacionPrevia(const TPlantilla* plantilla) const {
    if (plantilla) return ContieneFuncionPaginacionPrevia(Value(plantilla->GetData()));
    return ContieneFuncionPaginacionPrevia(Value(CrearPlantilla()->GetData()));
}

void TQvEngine::AgregarClavesProyecto(Hash& opciones, bool soloFaltantes) const {
    std::string ruta;
    std::string directorio;
    std::string nombre;
    if (cPlantillaMode == "PlantillaName") {
        ruta = RutaPlantilla(Value(cPlantilla));
        if (!ruta.empty()) {
            std::error_code ec;
            const std::filesystem::path absoluta = std::filesystem::absolute(ruta, ec).lexically_normal();
            if (!ec) ruta = absoluta.string();
            const std::size_t corte = ruta.find_last_of(kPathSeparator);
            directorio = corte == std::string::npos ? "" : ruta.substr(0, corte + 1);
            nombre = corte == std::string::npos ? ruta : ruta.substr(corte + 1);
        }
    }
    const std::pair<const char*, std::string*> claves[] = {
        {"cProjectFilePath", &ruta}, {"cProjectPath", &directorio}, {"cProjectFileName", &nombre}};
    for (const auto& [clave, valor] : claves) {
        if (!soloFaltantes || !opciones.Has(clave)) opciones.Set(clave, *valor);
    }
}

Hash TQvEngine::OpcionesBaseRuntime(const TPlantilla& plantilla) const {
    Hash opciones = hOpcionesRuntime.Clone();
    opciones.Set("hUserVars", plantilla.GetUserVars());
    opciones.Set("hAcumVars", plantilla.GetAcumVars());
    return opciones;
}

std::shared_ptr<TDocumentoRenderizable> TQvEngine::RunEngine() {
    const std::int64_t inicio = MicrosecondCounter();
    cLastError.clear();
    oDocumento.reset();  // a document returned earlier stays with the host
    ResetProgress();
    hPerformanceDiagnostics = PerformanceDiagnosticsIniciales("starting");
    Hash& perf = hPerformanceDiagnostics;
    const auto terminar = [&](std::shared_ptr<TDocumentoRenderizable> doc) {
        perf.Set("nTotalMs", MillisecondsSince(inicio));
        return doc;
    };

    std::int64_t t = MicrosecondCounter();
    const Hash validacion = ValidarDatos();
    perf.Set("nValidateMs", MillisecondsSince(t));
    if (!validacion.Get("lOk").AsBool()) {
        perf.Set("cMode", "validation-error");
        cLastError = ValueString(validacion.Get("cMensaje"));
        return terminar(nullptr);
    }
    if (!NotifyProgress(Value::Int(0), Value::Int(nProgressTotal), Value::Int(0), true)) return terminar(nullptr);

    t = MicrosecondCounter();
    std::unique_ptr<TPlantilla> propia;
    TPlantilla* plantilla = oPlantillaRuntime.get();
    if (!plantilla) {
        propia = CrearPlantilla();
        plantilla = propia.get();
    }
    perf.Set("nTemplateMs", MillisecondsSince(t));

    if (!lLogicalDocumentBreakDisabled && hLogicalDocumentBreak.empty()) LoadLogicalDocumentBreak(plantilla);
    // Logical documents have their own generator, which is not built yet: until then a
    // break set for the job runs the stream as one document through the modes below.

    std::shared_ptr<TDocumentoRenderizable> documento;
    const bool usaTotal = UsaPaginacionPrevia(plantilla);
    t = MicrosecondCounter();
    if (EsDocumentoEtiquetas(plantilla) || aRegLine.empty()) {
        perf.Set("cMode", "single-pass-label-or-no-detail");
        lProgressDefinitive = true;
        ResultadoEjecucion r = EjecutarMotorResultado(Value(), Value(), plantilla);
        documento = std::move(r.oDocumento);
        // One execution knows no page total, yet a split text may give it many pages:
        // page-count texts are written again with the real total.
        if (documento && usaTotal && !plantilla->IsLabelDocument() && documento->TotalPaginas() > 1) {
            const std::int64_t tf = MicrosecondCounter();
            ActualizarTextosPaginacion(*documento, documento->TotalPaginas(), *plantilla, Array());
            perf.Set("nSelectiveFinalizeMs", MillisecondsSince(tf));
            if (documento->HasPageSpoolError()) {
                cLastError = documento->GetPageSpoolError();
                documento->End();
                documento.reset();
            }
        }
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    } else if (!usaTotal || PermiteFinalizacionSelectiva(Value(plantilla->GetData()), "")) {
        perf.Set("cMode", usaTotal ? "single-pass-selective-finalization" : "single-pass-no-prepagination");
        lProgressDefinitive = true;
        documento = GenerarPaginasRuntime(Value(), *plantilla);
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    } else {
        perf.Set("cMode", "two-pass");
        lProgressDefinitive = false;
        std::shared_ptr<TDocumentoRenderizable> medida = GenerarPaginasRuntime(Value(), *plantilla);
        perf.Set("nMeasurementMs", MillisecondsSince(t));
        const std::int64_t total = std::max<std::int64_t>(1, medida ? medida->TotalPaginas() : 1);
        const bool sinDocumento = !medida;
        if (medida) medida->End();
        medida.reset();
        if (sinDocumento && !cLastError.empty()) {
            perf.Set("cMode", "composition-error");
            return terminar(nullptr);
        }
        if (lCanceled) return terminar(nullptr);
        lProgressDefinitive = true;
        nProgressLine = 0;
        nProgressPages = 0;
        nProgressLastTime = 0.0;
        lProgressNotified = false;
        if (!NotifyProgress(Value::Int(0), Value::Int(nProgressTotal), Value::Int(0), true)) return terminar(nullptr);
        t = MicrosecondCounter();
        documento = GenerarPaginasRuntime(Value::Int(total), *plantilla);
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    }

    AdjuntarDatosTabulares(documento.get(), plantilla);
    propia.reset();  // a template built for this run only
    oDocumento = FinishProgress(std::move(documento));
    return terminar(oDocumento);
}

TQvEngine::ResultadoEjecucion TQvEngine::EjecutarMotorResultado(const Value& opciones, const Value& registros,
                                                                TPlantilla* plantilla) {
    std::unique_ptr<TPlantilla> temporal;
    if (!plantilla) {
        temporal = CrearPlantilla();
        plantilla = temporal.get();
    }
    Hash run = opciones.IsHash() ? opciones.AsHash().Clone() : hOpcionesRuntime.Clone();
    AgregarClavesProyecto(run, true);
    run.Set("hUserVars", plantilla->GetUserVars());
    run.Set("hAcumVars", plantilla->GetAcumVars());
    const Value runOpciones = ApplyProgressOptions(Value(run));

    ResultadoEjecucion resultado;
    {
        Maquinaria m(CrearConector(registros), plantilla, runOpciones);
        m.contexto->Create();
        resultado.oDocumento = m.motor->Ejecutar();
        if (m.contexto->HasErrorCriticoComposicion()) {
            cLastError = m.contexto->GetErrorCriticoComposicion();
            resultado.cError = cLastError;
            if (resultado.oDocumento) resultado.oDocumento->End();
            resultado.oDocumento.reset();
        }
        resultado.hAcumuladores = m.contexto->GetAcumuladores().Clone();
        resultado.hContinuaciones = m.contexto->GetContinuacionesTabla();
        resultado.nConsumidos = std::max<std::int64_t>(0, m.contexto->GetRegistrosDetalleConsumidosRuntime());
    }
    return resultado;
}

std::shared_ptr<TDocumentoRenderizable> TQvEngine::EjecutarMotor(const Value& opciones, const Value& registros) {
    return EjecutarMotorResultado(opciones, registros, nullptr).oDocumento;
}

std::shared_ptr<TDocumentoRenderizable> TQvEngine::GenerarPaginasRuntime(const Value& nTotalConocido,
                                                                         TPlantilla& plantilla) {
    const Array registros = RegistrosDetalleRuntime();
    const std::int64_t n = static_cast<std::int64_t>(registros.size());
    const Value aRegistros(registros);
    const bool conTotal = !nTotalConocido.IsNil();
    const std::int64_t totalPaginas = conTotal ? std::max<std::int64_t>(1, ValueToInt(nTotalConocido)) : 1;
    Hash& perf = hPerformanceDiagnostics;
    Hash& pag = hPaginationDiagnostics;

    pag = Hash{{"nTotalDataLines", Value::Int(n)}, {"nLastDataLine", 0}, {"nPages", 0},
               {"cTerminationReason", "running"}, {"lLastPageSplit", false}, {"nLastPageSplitPages", 0}};

    std::int64_t base = 0;
    Hash acumulados;
    Hash continuaciones;
    EstadoUltimaEjecucion ultima;
    std::shared_ptr<TDocumentoRenderizable> documento;
    bool errorSpool = false;
    bool errorComposicion = false;

    // The options that stay the same for every page, built once.
    Hash comunes = OpcionesBaseRuntime(plantilla);
    AgregarClavesProyecto(comunes, false);
    comunes.Set("nTotalRegistrosRuntime", Value::Int(n));
    comunes.Set("aRegistrosDetalleRuntime", aRegistros);
    comunes.Set("lRegistrosDetalleGlobalRuntime", true);
    comunes.Set("nTotalPaginasRuntime", Value::Int(totalPaginas));
    comunes.Set("lTotalPaginasConocido", conTotal);

    Array semilla;
    if (n > 0) semilla.Add(aRegLine[0]);
    {
        Maquinaria m(CrearConector(Value(semilla)), &plantilla, Value(Hash()));
        while (base < n) {
            const std::int64_t inicioPagina = MicrosecondCounter();
            ultima = EstadoUltimaEjecucion{base, acumulados.Clone(), continuaciones.Clone()};

            Hash run = comunes.Clone();
            run.Set("nRegistroBase", Value::Int(base));
            run.Set("hAcumuladoresIniciales", acumulados);
            run.Set("hContinuacionesTabla", continuaciones);
            run.Set("lOmitirResetInicialAcumuladores", !acumulados.empty());
            run.Set("nPaginaActualRuntime", Value::Int((documento ? documento->TotalPaginas() : 0) + 1));
            const Value runOpciones = ApplyProgressOptions(Value(run));

            if (!aStructLine.empty()) m.conector->SendDataLine(Value(aStructLine), Value(Array{aRegLine[base]}));
            m.contexto->SetOpciones(runOpciones);
            m.contexto->Create();

            const std::int64_t inicioEjecutar = MicrosecondCounter();
            std::shared_ptr<TDocumentoRenderizable> pagina = m.motor->Ejecutar();
            const std::int64_t usEjecutar = MicrosecondCounter() - inicioEjecutar;
            // The loop's own time counts for every execution, also for the one that ends it.
            const struct Sobrecarga {
                Hash& perf;
                std::int64_t inicio, ejecutar;
                ~Sobrecarga() { HashAddNumber(perf, "nPageOverheadMs", MillisecondsOf(MicrosecondCounter() - inicio - ejecutar)); }
            } sobrecarga{perf, inicioPagina, usEjecutar};
            HashAddNumber(perf, "nPageEngineMs", MillisecondsOf(usEjecutar));
            HashAddNumber(perf, "nPageExecutions", Number::Int(1));
            const Hash motorPerf = m.motor->GetPerformanceDiagnostics();
            SumarValor(perf, "nPageCompositionMs", motorPerf.Get("nCompositionMs"));
            SumarValor(perf, "nPageReflowMs", motorPerf.Get("nReflowMs"));
            SumarValor(perf, "nPagePaginationMs", motorPerf.Get("nPaginationMs"));
            for (const char* clave : {"nTableSetupMs", "nTableRecordLoopMs", "nTableFinishMs", "nTablePartitionMs",
                                      "nTableRenderLinesMs", "nTableCellContentMs", "nTableAccumulateMs",
                                      "nTableRecordsExamined"}) {
                SumarValor(perf, clave, motorPerf.Get(clave));
            }

            if (m.contexto->HasErrorCriticoComposicion()) {
                cLastError = m.contexto->GetErrorCriticoComposicion();
                pag.Set("cTerminationReason", "composition-error");
                errorComposicion = true;
                if (pagina) pagina->End();
                break;
            }
            acumulados = m.contexto->GetAcumuladores().Clone();
            const Hash continuacionesAntes = continuaciones;
            continuaciones = m.contexto->GetContinuacionesTabla();
            const std::int64_t consumidos = std::max<std::int64_t>(0, m.contexto->GetRegistrosDetalleConsumidosRuntime());
            if (lCanceled) {
                pag.Set("cTerminationReason", "canceled");
                if (pagina) pagina->End();
                break;
            }
            if (!pagina) {
                pag.Set("cTerminationReason", "page-generation-failed");
                break;
            }
            if (!documento) {
                documento = std::make_shared<TDocumentoRenderizable>(Value(pagina->nAncho), Value(pagina->nAlto));
                documento->Create();
                documento->SetPaperHeightMode(Value(pagina->cPaperHeightMode));
                documento->SetAutoPageSpooling(Value::Int(kLimiteSpoolAutomatico));
                if (n >= kRegistrosSpoolInmediato) documento->EnablePageSpooling();
            }
            for (std::int64_t i = 1; i <= pagina->TotalPaginas(); ++i) {
                documento->AddPagina(pagina->GetPagina(Value::Int(i)).Get("objetos"));
                if (documento->HasPageSpoolError()) {
                    cLastError = documento->GetPageSpoolError();
                    pag.Set("cTerminationReason", "page-spool-error");
                    errorSpool = true;
                    break;
                }
                if (lProgressDefinitive &&
                    !NotifyProgress(Value::Int(nProgressLine), Value::Int(nProgressTotal),
                                    Value::Int(documento->TotalPaginas()), false)) {
                    pag.Set("cTerminationReason", "canceled");
                    break;
                }
            }
            pagina->End();
            if (lCanceled || errorSpool) break;

            // A page that consumed nothing but moved a table continuation still advanced.
            if (consumidos == 0 && (continuaciones.empty() || DeepEquals(Value(continuaciones), Value(continuacionesAntes)))) {
                pag.Set("cTerminationReason", "stalled-without-consuming-data");
                break;
            }
            base += consumidos;
            pag.Set("nLastDataLine", Value::Int(std::min(n, base)));
        }
    }

    if (pag.Get("cTerminationReason").AsStringView() == "running") {
        pag.Set("cTerminationReason", base >= n ? "all-data-consumed" : "stopped-before-all-data");
    }
    if (!lCanceled && !errorSpool && !errorComposicion && !conTotal && documento) {
        const std::int64_t t = MicrosecondCounter();
        FinalizarPaginacionRuntime(*documento, ultima, plantilla, registros);
        HashAddNumber(perf, "nSelectiveFinalizeMs", MillisecondsSince(t));
        if (!cLastError.empty()) {
            pag.Set("cTerminationReason", "composition-error");
            errorComposicion = true;
        } else if (documento->HasPageSpoolError()) {
            cLastError = documento->GetPageSpoolError();
            pag.Set("cTerminationReason", "page-spool-error");
            errorSpool = true;
        }
    }
    if ((lCanceled || errorSpool || errorComposicion) && documento) {
        documento->End();
        documento.reset();
    }
    pag.Set("nPages", Value::Int(documento ? documento->TotalPaginas() : 0));
    return documento;
}

void TQvEngine::AdjuntarDatosTabulares(TDocumentoRenderizable* documento, TPlantilla* plantilla) {
    if (!documento || !plantilla) return;
    std::vector<TObjectBase*> exportables;
    for (const std::shared_ptr<TObjectBase>& objeto : plantilla->GetObjetos()) {
        if (objeto && objeto->TieneDatosExportables()) exportables.push_back(objeto.get());
    }
    if (exportables.empty()) {
        documento->SetDataTables(Value(Array()));
        return;
    }
    const Array registros = RegistrosDetalleRuntime();
    Hash run = OpcionesBaseRuntime(*plantilla);
    AgregarClavesProyecto(run, false);
    run.Set("nRegistroBase", 0);
    run.Set("nTotalRegistrosRuntime", Value::Int(static_cast<std::int64_t>(registros.size())));
    run.Set("aRegistrosDetalleRuntime", registros);
    run.Set("lRegistrosDetalleGlobalRuntime", true);
    run.Set("lSemanticDataRuntime", true);
    run.Set("nPaginaActualRuntime", 1);
    run.Set("nTotalPaginasRuntime", Value::Int(std::max<std::int64_t>(1, documento->TotalPaginas())));
    run.Set("lTotalPaginasConocido", true);

    Array semilla;
    if (!aRegLine.empty()) semilla.Add(aRegLine[0]);
    Array tablas;
    {
        Maquinaria m(CrearConector(Value(semilla)), plantilla, Value(run));
        m.contexto->Create();
        for (TObjectBase* objeto : exportables) {
            Value datos = objeto->GenerarDatosExportables(*m.contexto);
            if (Hash* h = datos.HashPtr()) h->Set("cEncoding", "UTF-8");
            tablas.Add(datos);
        }
    }
    documento->SetDataTables(Value(tablas));
}

}  // namespace qv
