// The run: validation, the execution modes, the page loop and the tables' data.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/FileSystem.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/execution/TGeneradorPaginas.h"
#include "engine/facade/TQvEngine.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"

namespace qv {

namespace {

// The performance diagnostics' cMode of a run whose tables' data failed.
constexpr const char* kModoErrorDatosTabulares = "tabular-data-error";

}  // namespace

// The stored number never drops below 1: 0 or -3 becomes 1, 5 stays 5, and a value that is not a
// number also gives 1 rather than an error.
TQvEngine& TQvEngine::SetEtiquetaInicial(const Value& n) {
    hOpcionesRuntime.Set("nEtiquetaInicial", Value::Int(std::max<std::int64_t>(1, n.IsNumber() ? ValueToInt(n) : 1)));
    return *this;
}

// Only a logical true switches the option on. A number such as 1, or text, is stored as false,
// because the type is tested before the value.
TQvEngine& TQvEngine::SetDatosMuestra(const Value& lActivo) {
    hOpcionesRuntime.Set("lDatosMuestraRuntime", lActivo.IsLogical() && lActivo.AsBool());
    return *this;
}

// A value that is not a string returns false without touching the list of roots; otherwise the
// answer is the one AnadirRaiz gives. The access object is the same one that CrearGenerador and
// EntradaDatosTabulares pass on, so there is one list of roots for pages and tables alike.
bool TQvEngine::AddDirectorioLectura(const Value& cDirectorio) {
    return cDirectorio.IsString() && oAccesoFicheros->AnadirRaiz(cDirectorio.AsStr().str());
}

TQvEngine& TQvEngine::ClearDirectoriosLectura() {
    oAccesoFicheros->QuitarRaices();
    return *this;
}

Array TQvEngine::GetDirectoriosLectura() const {
    Array out;
    for (const std::string& r : oAccesoFicheros->Raices()) out.Add(r);
    return out;
}

// Without a template, a whole one is built just to answer and then dropped, so pass the run's
// template where there is one. It also matters for the answer: the run's template may have been
// changed by the host, and a newly built one would not show that.
bool TQvEngine::EsDocumentoEtiquetas(const TPlantilla* plantilla) const {
    if (plantilla) return plantilla->IsLabelDocument();
    return CrearPlantilla()->IsLabelDocument();
}

// Searches the template's whole data for page-total functions. As in EsDocumentoEtiquetas, a null
// template costs building a temporary one.
bool TQvEngine::UsaPaginacionPrevia(const TPlantilla* plantilla) const {
    if (plantilla) return ContieneFuncionPaginacionPrevia(Value(plantilla->GetData()));
    return ContieneFuncionPaginacionPrevia(Value(CrearPlantilla()->GetData()));
}

// Writes the three project keys. They get real values only when the template was given by name and
// its path resolves; in other modes they are set to empty strings, so the keys exist either way.
// With soloFaltantes, a key already present keeps its value.
void TQvEngine::AgregarClavesProyecto(Hash& opciones, bool soloFaltantes) const {
    std::string ruta;
    std::string directorio;
    std::string nombre;
    if (cPlantillaMode == "PlantillaName") {
        ruta = RutaPlantilla(Value(cPlantilla));
        if (!ruta.empty()) {
            std::error_code ec;
            // lexically_normal works on the text alone, so symbolic links are not followed. If
            // absolute fails, the path stays as RutaPlantilla gave it.
            const std::filesystem::path absoluta = std::filesystem::absolute(ruta, ec).lexically_normal();
            if (!ec) ruta = absoluta.string();
            const std::size_t corte = ruta.find_last_of(kPathSeparator);
            // The directory keeps its trailing separator. With '/' as separator, /srv/t/a.x gives
            // directory /srv/t/ and name a.x; a path with no separator gives an empty directory
            // and the whole text as name.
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

// Works on a clone, so the template's variables and the keys that callers add later do not leak
// into hOpcionesRuntime and the next run.
Hash TQvEngine::OpcionesBaseRuntime(const TPlantilla& plantilla) const {
    Hash opciones = hOpcionesRuntime.Clone();
    opciones.Set("hUserVars", plantilla.GetUserVars());
    opciones.Set("hAcumVars", plantilla.GetAcumVars());
    return opciones;
}

// Runs validation, template, tables' data, pages and finish in that order. A null result means
// either a failure, explained in cLastError, or a cancelled run, shown by lCanceled.
std::shared_ptr<TDocumentoRenderizable> TQvEngine::RunEngine() {
    const std::int64_t inicio = MicrosecondCounter();
    cLastError.clear();
    oAvisosRun.Vaciar();
    oDocumento.reset();  // a document returned earlier stays with the host
    ResetProgress();
    hPerformanceDiagnostics = PerformanceDiagnosticsIniciales("starting");
    Hash& perf = hPerformanceDiagnostics;
    // Every return below goes through this lambda, so refused file reads become warnings and the
    // total time is recorded on failed and cancelled runs too. A new early exit must use it as
    // well.
    const auto terminar = [&](std::shared_ptr<TDocumentoRenderizable> doc) {
        for (const std::string& ruta : oAccesoFicheros->TomarRechazos()) {
            oAvisosRun.AnadirGeneral("Lectura de fichero denegada fuera de los directorios permitidos: " + ruta);
        }
        // Cancelled before the page loop began (at the start report) or after it: the
        // diagnostics say why the run stopped, not that it never started.
        if (lCanceled) hPaginationDiagnostics.Set("cTerminationReason", "canceled");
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
    // The start report can already cancel the run: a false answer stops it before any template is
    // built.
    if (!NotifyProgress(Value::Int(0), Value::Int(nProgressTotal), Value::Int(0), true)) return terminar(nullptr);

    t = MicrosecondCounter();
    std::unique_ptr<TPlantilla> propia;
    // A template set on the engine is used as it is. Otherwise one is built and held by propia,
    // which must stay alive until the tables' data are attached, since plantilla points into it.
    TPlantilla* plantilla = oPlantillaRuntime.get();
    if (!plantilla) {
        propia = CrearPlantilla();
        plantilla = propia.get();
    }
    perf.Set("nTemplateMs", MillisecondsSince(t));
    if (!plantilla->GetError().empty()) {
        perf.Set("cMode", "template-error");
        cLastError = plantilla->GetError();
        return terminar(nullptr);
    }
    for (const std::string& aviso : plantilla->GetAvisos()) oAvisosRun.AnadirGeneral(aviso);

    // Loaded from the template only when no break is set yet, so one that is already there wins
    // over the template's.
    if (!lLogicalDocumentBreakDisabled && hLogicalDocumentBreak.empty()) LoadLogicalDocumentBreak(plantilla);
    // Only logical documents read a source as they go.
    if (fFuenteDetalle && (lLogicalDocumentBreakDisabled || hLogicalDocumentBreak.empty())) VaciarFuenteDetalle();
    // Before the tables' data thread starts reading the records too.
    if (nTrabajosDocumentos > 1 && !lLogicalDocumentBreakDisabled && !hLogicalDocumentBreak.empty()) {
        CongelarEntradaCompartida();
    }

    // The tables' data needs no page: it is worked out on a second thread meanwhile,
    // over the detail records the pages read too.
    Array registros;
    std::string errorDatos;
    // A null result has two meanings, told apart by errorDatos: with text the run fails here;
    // without it nothing was started, and AdjuntarDatosTabulares does the work after the pages.
    const std::unique_ptr<TExportacionTabular> exportacion = EmpezarDatosTabulares(*plantilla, registros, errorDatos);
    if (!errorDatos.empty()) {
        perf.Set("cMode", kModoErrorDatosTabulares);
        cLastError = std::move(errorDatos);
        return terminar(nullptr);
    }
    std::shared_ptr<TDocumentoRenderizable> documento;
    t = MicrosecondCounter();
    // The order of these tests decides the mode. Logical documents come first, then labels or no
    // detail rows, then one pass if no page total is used or if it can be filled in afterwards.
    // Two passes are the last resort, as they compose the pages twice.
    if (!lLogicalDocumentBreakDisabled && !hLogicalDocumentBreak.empty()) {
        perf.Set("cMode", "logical-documents");
        lProgressDefinitive = true;
        documento = GenerarDocumentosLogicos();
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    } else if (EsDocumentoEtiquetas(plantilla) || aRegLine.empty()) {
        perf.Set("cMode", "single-pass-label-or-no-detail");
        lProgressDefinitive = true;
        documento = CrearGenerador(*plantilla, OpcionesEjecucion(Value(), *plantilla))->GenerarUnaEjecucion();
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    } else if (const bool usaTotal = UsaPaginacionPrevia(plantilla);
               !usaTotal || PermiteFinalizacionSelectiva(Value(plantilla->GetData()), "")) {
        perf.Set("cMode", usaTotal ? "single-pass-selective-finalization" : "single-pass-no-prepagination");
        lProgressDefinitive = true;
        documento = GenerarPaginasRuntime(Value(), *plantilla, registros);
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    } else {
        perf.Set("cMode", "two-pass");
        // Must be set before the generator is created: while false, CrearGenerador leaves out page
        // delivery and added pages are not reported. Otherwise the host would receive the measured
        // pages as well as the final ones.
        lProgressDefinitive = false;
        std::shared_ptr<TDocumentoRenderizable> medida = GenerarPaginasRuntime(Value(), *plantilla, registros);
        perf.Set("nMeasurementMs", MillisecondsSince(t));
        // The total is read before End closes the measured document. A measurement of 12 pages
        // gives 12; no document, or one with no pages, gives 1.
        const std::int64_t total = std::max<std::int64_t>(1, medida ? medida->TotalPaginas() : 1);
        const bool sinDocumento = !medida;
        if (medida) medida->End();
        medida.reset();
        // A missing measurement ends the run only when it left an error text. Without one, and if
        // not cancelled, the second pass goes on with a total of 1.
        if (sinDocumento && !cLastError.empty()) {
            perf.Set("cMode", "composition-error");
            return terminar(nullptr);
        }
        if (lCanceled) return terminar(nullptr);
        lProgressDefinitive = true;
        oAvisosRun.VaciarEjecuciones();  // the definitive pass reports them again
        // Progress goes back to zero so that the definitive pass reports from the start instead of
        // continuing from the measuring pass's line.
        nProgressLine = 0;
        nProgressPages = 0;
        nProgressLastTime = 0.0;
        lProgressNotified = false;
        if (!NotifyProgress(Value::Int(0), Value::Int(nProgressTotal), Value::Int(0), true)) return terminar(nullptr);
        t = MicrosecondCounter();
        documento = GenerarPaginasRuntime(Value::Int(total), *plantilla, registros);
        perf.Set("nDefinitiveMs", MillisecondsSince(t));
    }

    // Used only as a fallback: a more precise message already in cLastError is kept, and a
    // cancelled run is not reported as an error.
    if (!documento && !lCanceled && cLastError.empty()) {
        // Nothing fails silently: say which step gave no document.
        cLastError = std::string(EsDocumentoEtiquetas(plantilla) ? "No se ha podido generar la hoja de etiquetas"
                                                                 : "No se ha podido generar el documento") +
                     " (" + ValueString(hPaginationDiagnostics.Get("cTerminationReason")) + ").";
    }
    // False can only come back with a document present, since the call returns true for a null
    // one; that is why End needs no null test here.
    if (!AdjuntarDatosTabulares(documento.get(), plantilla, exportacion.get(), registros)) {
        perf.Set("cMode", kModoErrorDatosTabulares);
        documento->End();
        documento.reset();
    }
    registros = Array();
    propia.reset();  // a template built for this run only
    oDocumento = FinishProgress(std::move(documento));
    return terminar(oDocumento);
}

// A hash passed in replaces the runtime options altogether; the two are not merged. Project keys
// it already holds are kept, but hUserVars and hAcumVars are always overwritten with the
// template's.
Hash TQvEngine::OpcionesEjecucion(const Value& opciones, const TPlantilla& plantilla) const {
    Hash run = opciones.IsHash() ? opciones.AsHash().Clone() : hOpcionesRuntime.Clone();
    AgregarClavesProyecto(run, true);
    run.Set("hUserVars", plantilla.GetUserVars());
    run.Set("hAcumVars", plantilla.GetAcumVars());
    return run;
}

// Read both before the pages, when deciding whether to start the thread, and after them, when
// attaching. When false the document still gets its tables, as an empty array.
TQvEngine& TQvEngine::SetDatosTabulares(bool lCalcular) {
    lDatosTabulares = lCalcular;
    return *this;
}

TQvEngine& TQvEngine::SetEntregaPaginas(TDocumentoRenderizable::Entrega entrega) {
    fEntregaPaginas = std::move(entrega);
    return *this;
}

// Ties a generator to this engine. The callbacks capture this and the detail rows go in as a
// pointer, so the generator must not outlive the engine. Whether pages are delivered is fixed at
// this moment, whereas the progress and cancel callbacks read the engine's flags each time they
// are called.
std::unique_ptr<TGeneradorPaginas> TQvEngine::CrearGenerador(TPlantilla& plantilla, Hash hComunes) {
    TEnlaceRun enlace;
    // Only the pages of the document the run answers; logical documents hand theirs over whole.
    if (lProgressDefinitive && (lLogicalDocumentBreakDisabled || hLogicalDocumentBreak.empty())) {
        enlace.fEntregaPaginas = fEntregaPaginas;
    }
    enlace.fOpcionesProgreso = [this](const Value& opciones) { return ApplyProgressOptions(opciones); };
    enlace.fPaginaAnadida = [this](std::int64_t paginas) {
        // The measuring pass of two passes reports no pages.
        return !lProgressDefinitive ||
               NotifyProgress(Value::Int(nProgressLine), Value::Int(nProgressTotal), Value::Int(paginas), false);
    };
    enlace.fCancelado = [this] { return lCanceled; };
    enlace.pAvisos = &oAvisosRun;
    enlace.oAcceso = oAccesoFicheros;
    return std::make_unique<TGeneradorPaginas>(plantilla, std::move(hComunes),
                                               TDatosRun{aStructVar, aRegVar, aStructLine, &aRegLine}, std::move(enlace),
                                               hPerformanceDiagnostics, hPaginationDiagnostics, cLastError);
}

TQvEngine::ResultadoEjecucion TQvEngine::EjecutarMotorResultado(const Value& opciones, const Value& registros,
                                                                TPlantilla* plantilla) {
    // Declared before the generator so that it is destroyed after it: the generator is built on
    // this template.
    std::unique_ptr<TPlantilla> temporal;
    if (!plantilla) {
        temporal = CrearPlantilla();
        plantilla = temporal.get();
    }
    std::unique_ptr<TGeneradorPaginas> generador = CrearGenerador(*plantilla, Hash());
    return generador->Ejecutar(ApplyProgressOptions(Value(OpcionesEjecucion(opciones, *plantilla))), registros);
}

std::shared_ptr<TDocumentoRenderizable> TQvEngine::EjecutarMotor(const Value& opciones, const Value& registros) {
    return EjecutarMotorResultado(opciones, registros, nullptr).oDocumento;
}

// Composes all the pages once. A nil total means it is not known yet; any other value is raised to
// at least 1.
std::shared_ptr<TDocumentoRenderizable> TQvEngine::GenerarPaginasRuntime(const Value& nTotalConocido,
                                                                         TPlantilla& plantilla, const Array& registros) {
    Hash comunes = OpcionesBaseRuntime(plantilla);
    // Here the project keys overwrite those in the runtime options, unlike in OpcionesEjecucion,
    // which keeps the ones it finds.
    AgregarClavesProyecto(comunes, false);
    std::optional<std::int64_t> total;
    if (!nTotalConocido.IsNil()) total = std::max<std::int64_t>(1, ValueToInt(nTotalConocido));
    const std::unique_ptr<TGeneradorPaginas> generador = CrearGenerador(plantilla, std::move(comunes));
    // Records are present only if EmpezarDatosTabulares prepared them; handing them over lets the
    // pages read the same array as the tables' thread.
    if (!registros.empty()) generador->UsarRegistros(registros);
    return generador->GenerarPaginas(total);
}

namespace {

// The pointers belong to the template and are valid only while it keeps its objects.
std::vector<TObjectBase*> Exportables(const TPlantilla& plantilla) {
    std::vector<TObjectBase*> lista;
    for (const std::shared_ptr<TObjectBase>& objeto : plantilla.GetObjetos()) {
        if (objeto && objeto->TieneDatosExportables()) lista.push_back(objeto.get());
    }
    return lista;
}

bool TieneExportables(const TPlantilla& plantilla) { return !Exportables(plantilla).empty(); }

// Whether `copia` gives the tables' data `original` gives: the same exportable objects as
// they would be saved, and the same variables. A host may have changed the run's template.
bool MismaExportacion(const TPlantilla& original, const TPlantilla& copia) {
    const std::vector<TObjectBase*> a = Exportables(original);
    const std::vector<TObjectBase*> b = Exportables(copia);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Objects are compared by position, so the same objects in another order count as a
        // different export.
        if (!DeepEquals(Value(a[i]->Save()), Value(b[i]->Save()))) return false;
    }
    return DeepEquals(Value(original.GetUserVars()), Value(copia.GetUserVars())) &&
           DeepEquals(Value(original.GetAcumVars()), Value(copia.GetAcumVars()));
}

}  // namespace

// Fills the options, connector and file access for working out the tables, for either the second
// thread (separada) or the calling one. The run is presented as page 1 with all the records from
// base 0: 250 records give a record total of 250.
void TQvEngine::EntradaDatosTabulares(TPlantilla& plantilla, bool separada, const Array& registros,
                                      TExportacionTabular::Entrada& entrada) const {
    Hash run = OpcionesBaseRuntime(plantilla);
    AgregarClavesProyecto(run, false);
    run.Set("nRegistroBase", 0);
    run.Set("nTotalRegistrosRuntime", Value::Int(static_cast<std::int64_t>(registros.size())));
    run.Set("lRegistrosDetalleGlobalRuntime", true);
    run.Set("lSemanticDataRuntime", true);
    run.Set("nPaginaActualRuntime", 1);
    run.Set("lTotalPaginasConocido", true);
    Array semilla;
    // The connector is seeded with the first detail row alone, or with nothing when there are no
    // rows; the full set travels in the options.
    if (!aRegLine.empty()) semilla.Add(aRegLine.Fila(0, aStructLine.size()));
    TDatosRun datos{aStructVar, aRegVar, aStructLine, &aRegLine};

    run.Set("aRegistrosDetalleRuntime", registros);
    if (separada) {
        // Read on both threads and changed by neither while the run lasts: the records,
        // the host's buffers (they change only between runs) and what the options hold
        // (their top is a copy, and the template is the thread's own).
        for (const Array* a : {&datos.aStructVar, &datos.aRegVar, &datos.aStructLine, &semilla}) Congelar(Value(*a));
        // Freezing comes after the last Set, so the options are complete before they are shared.
        Congelar(Value(run));
    }
    entrada.opciones = run;
    entrada.conector = TGeneradorPaginas::CrearConector(datos, Value(semilla));
    entrada.acceso = oAccesoFicheros;
}

// Starts the tables' data on a second thread, using a template built for it. Null without an error
// means there was nothing to start or Empezar declined; only Empezar can fill in the error.
std::unique_ptr<TExportacionTabular> TQvEngine::EmpezarDatosTabulares(TPlantilla& plantilla, Array& compartidos,
                                                                      std::string& error) const {
    // Nothing to gain without records.
    if (!lDatosTabulares || aRegLine.empty() || !TieneExportables(plantilla)) return nullptr;
    TExportacionTabular::Entrada entrada;
    entrada.plantilla = CrearPlantilla();
    // If the host changed the run's template, a newly built copy no longer matches it and would
    // give other tables. Returning null leaves the work to AdjuntarDatosTabulares, which uses the
    // run's own template.
    if (!entrada.plantilla || !entrada.plantilla->GetError().empty() ||
        !MismaExportacion(plantilla, *entrada.plantilla)) {
        return nullptr;
    }
    // The pages and the thread read the same records, frozen with the thread's options.
    compartidos = RegistrosDetalleRuntime();
    EntradaDatosTabulares(*entrada.plantilla, true, compartidos, entrada);
    auto exportacion = std::make_unique<TExportacionTabular>();
    if (!exportacion->Empezar(std::move(entrada), error, oEnsayoDatosTabulares)) return nullptr;
    return exportacion;
}

// Gives the document its tables. Returns false only when the thread's result comes with an error
// text, which is moved to cLastError; having no document or template counts as success.
bool TQvEngine::AdjuntarDatosTabulares(TDocumentoRenderizable* documento, TPlantilla* plantilla,
                                       TExportacionTabular* enCurso, const Array& registros) {
    if (!documento || !plantilla) return true;
    if (!lDatosTabulares || !TieneExportables(*plantilla)) {
        documento->SetDataTables(Value(Array()));
        return true;
    }
    const std::int64_t total = std::max<std::int64_t>(1, documento->TotalPaginas());
    Array tablas;
    std::string error;
    // Tomar receives the real page total, known only now. If it gives no result but no error
    // either, the tables are calculated again below on this thread.
    if (!enCurso || !enCurso->Tomar(total, tablas, error)) {
        if (!error.empty()) {
            cLastError = std::move(error);
            return false;
        }
        // Worked out again here for the total the pages made.
        TExportacionTabular::Entrada entrada;
        // Reuses the records prepared for the run if there are any; otherwise they are built at
        // this point.
        EntradaDatosTabulares(*plantilla, false, registros.empty() ? RegistrosDetalleRuntime() : registros, entrada);
        tablas = TExportacionTabular::Calcular(*plantilla, entrada.opciones, entrada.conector, entrada.acceso, total);
    }
    documento->SetDataTables(Value(tablas));
    return true;
}

}  // namespace qv
