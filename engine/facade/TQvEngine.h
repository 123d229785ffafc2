#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TAccesoFicheros.h"
#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/data/TAvisosRun.h"
#include "engine/data/TFilasDetalle.h"
#include "engine/execution/TGeneradorPaginas.h"
#include "engine/facade/TExportacionTabular.h"

namespace qv {

class TPlantilla;
class TDocumentoRenderizable;
class TContextoEjecucion;

// The object a host program talks to: template source and encodings, the job, the
// data intake buffers and, later, the run. Nothing throws. The intake buffers are public
// because a second engine is filled straight from them when one run produces several
// logical documents.
//
// Every call, the making of the pages and the host's callables run on the caller's thread.
// Other threads read what the caller's thread made:
// - the tables' data (TExportacionTabular), worked out while the pages are made and
//   ended before RunEngine returns; it shares the detail records, the job's buffers and
//   what the run options hold;
// - the page writer (TEscritorPaginas, one per spooling document), which writes each
//   stored page while the next one is made; the engine keeps reading what a page shares,
//   such as the prototypes of derived records;
// - while a document is drawn, the page reader (render::TLectorPaginas), one page ahead,
//   and the PDF writer's compressor, which gets bytes only.
// What two threads share is frozen first (Congelar: lookups then write nothing) and
// changed by neither while shared: a host's progress callback must not change the job's
// buffers or values it sent.
class TQvEngine : public TObject {
  public:
    // The two encodings' names as cInputEncoding and cOutputEncoding hold them.
    static constexpr const char* kEncodingWin = "WINDOWS-1252";
    static constexpr const char* kEncodingUtf8 = "UTF-8";
    // A text names the template file.
    explicit TQvEngine(const Value& cPlantilla = Value());
    TQvEngine(const TQvEngine&) = delete;
    TQvEngine& operator=(const TQvEngine&) = delete;
    ~TQvEngine() override;

    // Defaults for every member. Does not end a previous template or document.
    TQvEngine& Init(const Value& cPlantilla = Value());
    TQvEngine& Create() { return *this; }
    // Ends the document and the runtime template, then initialises again.
    void End();

    // Builds the runtime template, loads the logical document break, analyses the
    // template and empties the buffers. A non-empty text names the template file.
    TQvEngine& OpenJob(const Value& cPlantilla = Value());
    // The job record: the engine's own arrays and option hash, not copies.
    Hash CloseJob();
    TQvEngine& ReleaseInputData();

    Hash Print() const;
    Hash Export(const Value& cFormato) const;

    TQvEngine& SetEncodingWIN();
    TQvEngine& SetEncodingUTF8();
    // Null (false) when an encoding is not supported; cEncodingError says why.
    TQvEngine* SetEncoding(const Value& cIn, const Value& cOut);
    TQvEngine* SetInputEncoding(const Value& cEncoding);
    TQvEngine* SetOutputEncoding(const Value& cEncoding);

    TQvEngine& SetPlantillaName(const Value& cNombre);
    // JSON text of the template; a trailing user section is cut off.
    TQvEngine& SetPlantillaContent(const Value& cContenido);
    std::string GetPlantillaContent() const;
    bool IsPlantillaQvVelgar(const Value& cTexto) const;
    bool IsPlantillaQV12(const Value& cTexto) const;
    // "QVVELGAR", "QV12" or "DESCONOCIDO".
    std::string GetTipoPlantilla(const Value& cTexto) const;

    TQvEngine& SendDataVar(const Value& cGrupo, const Value& hCampos);
    TQvEngine& SendDataVarAt(const Value& nIndiceDetalle, const Value& cGrupo,
                             const Value& hCampos);
    TQvEngine& SendDetalleSchema(const Value& cGrupo, const Value& hCampos);
    TQvEngine& SendDetalle(const Value& cGrupo, const Value& hCampos);

    TQvEngine& SetLogicalDocumentBreak(const Value& cGrupo, const Value& uCampos);

    // One logical document of a run, handed to the host as it is made instead of joined
    // with the others into one document.
    struct TDocumentoLogico {
        std::int64_t nIndice = 0;          // 0-based, in the stream
        std::int64_t nPrimerRegistro = 0;  // 1-based, inclusive
        std::int64_t nUltimoRegistro = 0;
        std::string cNombre;               // the break fields' values of its first record, joined by "-"
        Hash hPrimerRegistro;              // its first record, GROUP.FIELD -> value
        std::shared_ptr<TDocumentoRenderizable> oDocumento;  // null when it could not be made
        std::string cError;
        Hash hPreparacion;  // what the preparation (SetPreparacionDocumentosLogicos) left for the destination
        // A document of an earlier shard, not made: given (with its name and first record
        // only) so that a shard can name its documents as one run of every shard would.
        bool lOtraParticion = false;
    };
    // With a destination, a run with a logical document break gives each document to it
    // (false stops the run) and answers an empty document; a document that fails is
    // given with its error and the run goes on. An empty function joins them again.
    TQvEngine& SetDestinoDocumentosLogicos(std::function<bool(TDocumentoLogico&)> destino);
    // Logical documents composed on n threads at once, each on an engine of its own (1, the
    // default: on the caller's thread). The document, its warnings, the progress reports
    // and the destination's calls are exactly those of one thread; at most 2n documents
    // are held at a time.
    TQvEngine& SetTrabajosDocumentosLogicos(int n);
    // With a destination: called with each document on the thread that composed it, as
    // soon as it is made and before the destination gets it in stream order, for work on
    // one document that may run beside the others (drawing it to a file). `nTrabajador`
    // (0 .. n-1) tells the threads apart, so that each may keep tools of its own.
    TQvEngine& SetPreparacionDocumentosLogicos(std::function<void(TDocumentoLogico&, int nTrabajador)> preparar);
    // Detail records of group cGrupo pulled from `fuente` while the run goes on (false: no
    // more), after the job's other data and its columns (SendDetalleSchema) were sent. A
    // run with a logical document break then holds only the records of the documents in
    // flight, never the whole stream; any other run takes every record first, as if each
    // had been sent. nRegistros (the records the source will give, -1 when unknown) is the
    // progress total and what shards are balanced by; shards need it. The source is read
    // once: after such a run the job holds no records.
    TQvEngine& SetFuenteDetalle(const Value& cGrupo, std::function<bool(Hash&)> fuente, std::int64_t nRegistros);
    // A joined run of logical documents (no destination) hands each document, in stream
    // order, to `anexar` as it is made instead of keeping its pages: a host draws them
    // while the next documents are made. The run is otherwise the same (its warnings and
    // their pages, progress, diagnostics, errors) and answers a document with the paper
    // but no pages. False from `anexar` stops the run with its `cError` as cLastError.
    TQvEngine& SetAnexadoDocumentosLogicos(
        std::function<bool(TDocumentoRenderizable& oDocumento, std::string& cError)> anexar);
    // A run without logical documents offers its pages to `entrega` while it goes, each
    // once only its page-count texts can still change (TDocumentoRenderizable::SetEntrega),
    // so that a host draws them meanwhile. The document returned holds the pages it
    // refused or that came last, and stubs of those it took, whose page-count texts end
    // as GetRegistrosMarcados gives them. The measuring pass of two passes offers none.
    TQvEngine& SetEntregaPaginas(TDocumentoRenderizable::Entrega entrega);
    // False: the run does not work out the tables' data (the document's aDataTables stays
    // empty), for a host that only draws the pages. True by default.
    TQvEngine& SetDatosTabulares(bool lCalcular);
    // Only the logical documents of shard k of n (0 <= k < n); false when k or n is not such.
    bool SetParticionDocumentos(std::int64_t k, std::int64_t n);
    TQvEngine& DisableLogicalDocumentBreak();

    TQvEngine& SetInputDiagnostics(const Value& lActivo);
    Hash GetInputDiagnostics() const;
    Hash GetPaginationDiagnostics() const { return hPaginationDiagnostics.Clone(); }
    Hash GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }
    // The last run's warnings (template, formulas, colours, file access) and discarded
    // objects, each distinct one once with the pages it appeared on.
    Hash GetWarningDiagnostics() const { return oAvisosRun.Resumen(); }
    std::string GetBuildId() const;

    // Used variables (first spellings, sorted), those not received, and ask-strings.
    Array GetVariablesUsadas() const;
    Array GetVariablesFaltantes() const;
    Hash GetAskStrings();
    bool IsUsedVar(const Value& cNombre) const;
    bool HasAskStrings();
    // Stores an answer under the prompt of the ask-string with that key.
    TQvEngine& SetAskStringValue(const Value& cClave, const Value& uValor);
    TQvEngine& SetAskStringValues(const Value& hValores);
    // {"lOk", "aVariablesFaltantes", "cMensaje"}
    Hash ValidarDatos() const;
    Hash GetLabelPrintLayout();

    std::shared_ptr<TDocumentoRenderizable> GetDocumento() const { return oDocumento; }

    // The detail records, each with one slot per column (nil where it sent nothing): the
    // same list until another record or column arrives.
    const Array& GetRegLine() { return aRegLine.Densas(aStructLine.size()); }

    // Runs the job: validates the data, picks the execution mode, produces the pages,
    // fixes page totals and attaches the tables' data. Nil on a validation error, a
    // composition or spool error (cLastError says which) and on cancellation
    // (WasCanceled). The document is also kept in oDocumento until the next run.
    std::shared_ptr<TDocumentoRenderizable> RunEngine();
    // Directories that formulas and objects may read files from. Without any (the
    // default) every readable file is; with some, a file elsewhere reads as missing and
    // the run warns, naming it. Kept for the engine's life, across Init and End.
    // AddDirectorioLectura answers false for what is not an existing directory.
    bool AddDirectorioLectura(const Value& cDirectorio);
    TQvEngine& ClearDirectoriosLectura();
    Array GetDirectoriosLectura() const;
    // Tables without detail data print four invented sample rows (a designer's preview)
    // only when this is on; kept until Init.
    TQvEngine& SetDatosMuestra(const Value& lActivo);
    bool UsaDatosMuestra() const { return hOpcionesRuntime.Get("lDatosMuestraRuntime").AsBool(); }
    // First label slot of the first sheet (1-based), kept until Init.
    TQvEngine& SetEtiquetaInicial(const Value& n);

    // Progress: the host callable gets (line, total, pages); a logical false cancels.
    TQvEngine& SetProgressCallback(const Value& bCallback);
    bool WasCanceled() const { return lCanceled; }
    // Milliseconds clock used to throttle progress reports (a steady clock unless replaced).
    TQvEngine& SetProgressClock(std::function<std::int64_t()> reloj);

    std::string cPlantilla;
    std::string cPlantillaContent;
    std::string cPlantillaMode = "PlantillaName";
    std::string cInputEncoding = "WINDOWS-1252";
    std::string cOutputEncoding = "WINDOWS-1252";
    std::string cEncodingError;
    std::string cLastError;
    bool lJobAbierto = false;
    Hash hOpcionesRuntime;
    Array aStructVar;
    Array aRegVar;
    Array aDataVarChanges;
    Hash hStructVarIndex;
    Array aStructLine;
    // Detail records; GetRegLine gives them with one slot per column of aStructLine.
    TFilasDetalle aRegLine;
    Hash hStructLineIndex;
    Hash hVariablesUsadas;
    Hash hAskStrings;
    bool lAskStringsAnalizados = false;
    std::unique_ptr<TPlantilla> oPlantillaRuntime;
    std::shared_ptr<TDocumentoRenderizable> oDocumento;
    Value bProgressCallback;
    bool lCanceled = false;
    bool lInputDiagnostics = false;
    Hash hInputDiagnostics;
    // What the detail records' intake measured, added to hInputDiagnostics when read: a
    // record takes about a microsecond, and four sums into a hash per record cost more.
    struct MedidasEntrada {
        std::int64_t usNormalizar = 0, usAcumular = 0, registros = 0, valores = 0;
    } oMedidasEntrada;
    Hash hPaginationDiagnostics;
    Hash hPerformanceDiagnostics;
    TAvisosRun oAvisosRun;
    std::shared_ptr<TAccesoFicheros> oAccesoFicheros = std::make_shared<TAccesoFicheros>();
    Hash hLogicalDocumentBreak;
    std::function<bool(TDocumentoLogico&)> fDestinoDocumentos;
    std::function<void(TDocumentoLogico&, int)> fPreparacionDocumentos;
    std::function<bool(TDocumentoRenderizable&, std::string&)> fAnexadoDocumentos;
    TDocumentoRenderizable::Entrega fEntregaPaginas;
    bool lDatosTabulares = true;
    std::function<bool(Hash&)> fFuenteDetalle;
    Value cGrupoFuente;
    std::int64_t nRegistrosFuente = -1;
    std::int64_t nRegistrosTanda = kRegistrosTanda;
    int nTrabajosDocumentos = 1;
    std::int64_t nParticion = 0;
    std::int64_t nParticiones = 1;
    bool lLogicalDocumentBreakDisabled = false;

  private:
    bool lProgressDefinitive = true;
    bool lProgressNotified = false;
    std::int64_t nProgressLine = 0;
    std::int64_t nProgressTotal = 0;
    std::int64_t nProgressPages = 0;
    double nProgressLastTime = 0.0;
    std::function<std::int64_t()> fProgressClock;
    // Tests make the tables' data thread fail through it.
    TExportacionTabular::Ensayo oEnsayoDatosTabulares;
    friend struct TQvEngineTestAccess;
    friend struct TQvEngineExportAccess;
    friend struct TQvEngineRunAccess;
    friend struct TQvEngineFinalizeAccess;
    friend struct TQvEngineLogicalAccess;

    // Value conversions of the facade.
    static Value HGet(const Value& h, std::string_view key, const Value& def);
    static std::string ValueString(const Value& v);
    static std::string NormalizarNombre(const Value& v);
    static std::string NormalizarVariableGrupoCampo(const Value& g, const Value& f);
    // The same key for a group already normalised.
    static std::string ClaveGrupoCampo(const std::string& g, std::string_view f);
    static std::string NormalizarVariable(const Value& v);
    static std::string NormalizarEncoding(const Value& v);
    TQvEngine* SetUnaCodificacion(std::string& destino, const Value& cEncoding,
                                  std::string_view cPrefijoError);
    // Text from the host as UTF-8: Windows-1252 converted; in UTF-8 mode, bytes that are
    // not UTF-8 become U+FFFD, counted in the input diagnostics' "nInvalidUtf8".
    Value ConvertirEntradaUtf8(const Value& v);
    Hash NormalizarCamposEntrada(const Value& h);
    Value NormalizarValorEntrada(const Value& v);

    static Hash InputDiagnosticsIniciales();
    static Hash PaginationDiagnosticsIniciales();
    static Hash PerformanceDiagnosticsIniciales(std::string_view cMode);
    void ResetProgress();
    // Run building blocks: which formulas need the final page count, whether one pass
    // plus finalization gives the right texts, and the detail records as GROUP.FIELD hashes.
    static bool ContieneFuncionPaginacionPrevia(const Value& v);
    static bool PermiteFinalizacionSelectiva(const Value& v, std::string_view cClave);
    // The first `nMaximo` records (all by default) as GROUP.FIELD hashes.
    Array RegistrosDetalleRuntime(std::size_t nMaximo = static_cast<std::size_t>(-1)) const;
    Value ApplyProgressOptions(const Value& opciones);

    // The run (TQvEngineRunPipeline.cpp); page generation itself is TGeneradorPaginas.
    bool EsDocumentoEtiquetas(const TPlantilla* plantilla) const;
    bool UsaPaginacionPrevia(const TPlantilla* plantilla) const;
    // "cProjectFilePath", "cProjectPath", "cProjectFileName" of the template source.
    void AgregarClavesProyecto(Hash& opciones, bool soloFaltantes) const;
    // Shallow copy of hOpcionesRuntime with the template's variable definitions.
    Hash OpcionesBaseRuntime(const TPlantilla& plantilla) const;
    // Options of one execution: a copy of the given hash (else of hOpcionesRuntime), the
    // project keys it lacks and the template's variable definitions.
    Hash OpcionesEjecucion(const Value& opciones, const TPlantilla& plantilla) const;
    // The page generator of one run over the job's buffers, its progress and diagnostics;
    // hComunes are the options every execution of the run starts from.
    std::unique_ptr<TGeneradorPaginas> CrearGenerador(TPlantilla& plantilla, Hash hComunes);
    // {"oDocumento", "hAcumuladores", "hContinuaciones", "nConsumidos", "cError"}.
    using ResultadoEjecucion = TGeneradorPaginas::Ejecucion;
    ResultadoEjecucion EjecutarMotorResultado(const Value& opciones, const Value& registros, TPlantilla* plantilla);
    std::shared_ptr<TDocumentoRenderizable> EjecutarMotor(const Value& opciones, const Value& registros);
    // `registros`, when not empty, are the run's detail records already built.
    std::shared_ptr<TDocumentoRenderizable> GenerarPaginasRuntime(const Value& nTotalConocido, TPlantilla& plantilla,
                                                                  const Array& registros = Array());
    // The tables' data, from `enCurso` when it was worked out alongside the pages and holds.
    // `registros`, when not empty, are the run's detail records already built. False with
    // cLastError when the work alongside failed.
    bool AdjuntarDatosTabulares(TDocumentoRenderizable* documento, TPlantilla* plantilla,
                                TExportacionTabular* enCurso = nullptr, const Array& registros = Array());
    // What the tables' data is worked out from, over `registros` (the run's detail
    // records); `separada` makes it for a second thread (`plantilla` is its own), with
    // everything it shares with the page run frozen.
    void EntradaDatosTabulares(TPlantilla& plantilla, bool separada, const Array& registros,
                               TExportacionTabular::Entrada& entrada) const;
    // Starts the tables' data on a second thread when the template has any; null otherwise,
    // with `error` when the thread could not start. The detail records the thread reads
    // are left in `compartidos` for the pages to use too.
    std::unique_ptr<TExportacionTabular> EmpezarDatosTabulares(TPlantilla& plantilla, Array& compartidos,
                                                               std::string& error) const;
    static std::int64_t IndiceRegistroRender(std::string_view id);
    bool NotifyProgress(const Value& nLine, const Value& nTotal, const Value& nPages, bool lForce);
    std::shared_ptr<TDocumentoRenderizable> FinishProgress(std::shared_ptr<TDocumentoRenderizable> oDoc);
    TQvEngine& ResetBuffersDatos();
    void EndDocumento();

    static std::string RutaPlantilla(const Value& x);
    static std::string ExtraerJsonPlantilla(const Value& x);
    void ResetAskStrings();
    std::unique_ptr<TPlantilla> CrearPlantilla() const;

    void AcumularDataVar(const std::string& g, const std::string& f, const Value& v);
    void AcumularEstructuraDetalle(const std::string& g, const Hash& campos);
    void AcumularDetalle(const std::string& g, const Hash& campos);
    static Hash EstructuraCampo(const std::string& g, const std::string& f, const Value& v);
    static std::string InferirTipoDato(const Value& v);
    static Value InferirLongitudDato(const Value& v);
    static Value InferirDecimalesDato(const Value& v);

    static Hash NormalizeLogicalDocumentBreak(const Value& cGrupo, const Value& uCampos);
    void LoadLogicalDocumentBreak(const TPlantilla* oPlantilla);

    // Logical documents (TQvEngineLogicalDocuments.cpp): consecutive detail records with
    // equal break fields form one document, run by an engine of its own over its slice.
    struct RangoLogico {
        std::int64_t nStart = 0;  // 1-based, inclusive
        std::int64_t nEnd = 0;
        std::string cKey;
        bool operator==(const RangoLogico&) const = default;
    };
    std::vector<RangoLogico> LogicalDocumentRanges();
    // The documents of shard k of n among the first nCuantos of `rangos`: [first, last)
    // indexes into it. Shards are contiguous runs of documents balanced by records: a
    // document belongs to the shard its first record (nDesplazamiento + nStart of the
    // stream's nRegistros) falls in when the records are cut into n equal parts.
    static std::pair<std::size_t, std::size_t> DocumentosDeParticion(const std::vector<RangoLogico>& rangos,
                                                                     std::size_t nCuantos,
                                                                     std::int64_t nDesplazamiento,
                                                                     std::int64_t nRegistros, std::int64_t k,
                                                                     std::int64_t n);
    // The shard of n a document starting at record nStart (1-based) of nRegistros is in.
    static std::int64_t ParticionDe(std::int64_t nStart, std::int64_t nRegistros, std::int64_t n);
    // Records a source adds to the job before a stream's next documents are cut: the
    // last document may go on past them, and is carried into the next batch whole.
    static constexpr std::int64_t kRegistrosTanda = 16384;
    // Sends the source's records to the job until at least kRegistrosTanda are held and
    // the last one starts a new document; true when the source has no more.
    bool LeerTandaFuente(const std::vector<std::size_t>& aIndices);
    // Every record of the source into the job (runs without logical documents).
    void VaciarFuenteDetalle();
    // After a run that read the source: neither it nor its last batch stays with the job.
    void TerminarFuente();
    // Columns (0-based, in aStructLine) of the break fields; empty, with cLastError
    // naming the missing fields, when one has no column.
    std::vector<std::size_t> LogicalDocumentFieldIndexes(const Hash& hBreak);
    // The break fields of one record (slots as in aStructLine) in a text that tells
    // types and values apart, joined with the record separator.
    static std::string LogicalDocumentRecordKey(const Value& aRecord, const std::vector<std::size_t>& aIndexes);
    // Ranges of equal consecutive keys, one per change of key.
    static std::vector<RangoLogico> RangosPorClave(const std::vector<std::string>& aClaves);
    // Fills another engine's buffers with the job's variables, records nStart..nEnd of
    // aFilas (GetRegLine) and the slice's variable changes. Reads this engine only, so
    // that several threads may do it at once once the shared values are frozen.
    void CloneLogicalDocumentInput(TQvEngine& oEngine, const Array& aFilas, std::int64_t nStart, std::int64_t nEnd,
                                   Array aCambios) const;
    // One logical document made on an engine of its own, until the run takes it.
    struct DocumentoEnCurso;
    // `nDesplazamiento`: records of the stream before aFilas' first.
    void ComponerDocumentoLogico(DocumentoEnCurso& oDoc, const RangoLogico& rango, const Array& aFilas,
                                 std::int64_t nDesplazamiento, const std::vector<std::size_t>& aIndicesRuptura,
                                 int nTrabajador) const;
    // Record nStart (1-based) of aFilas as GROUP.FIELD -> value, as a run reads it.
    Hash PrimerRegistro(const Array& aFilas, std::int64_t nStart) const;
    // A document's first record and its name (the break fields' values joined by "-").
    void NombrarDocumento(TDocumentoLogico& oDoc, const Array& aFilas, std::int64_t nStart,
                          const std::vector<std::size_t>& aIndicesRuptura) const;
    // Records nStart..nEnd (1-based) of aFilas (rows as GetRegLine gives them) into `destino`.
    static void CopiarFilas(TFilasDetalle& destino, const Array& aFilas, std::int64_t nStart, std::int64_t nEnd);
    // Freezes what the engines of logical documents share, before any thread reads it.
    void CongelarEntradaCompartida();
    // Every document runs on an engine of its own that builds the template from the same
    // source; nil on a failed document (cLastError says which) or on cancellation.
    std::shared_ptr<TDocumentoRenderizable> GenerarDocumentosLogicos();
    // The pagination diagnostics of a logical-documents run.
    void DiagnosticosDocumentosLogicos(std::int64_t nTotal, std::int64_t nRegistros, std::int64_t nDocumentos,
                                       std::int64_t nPaginas, std::string_view cMotivo);

    // Template analysis run by OpenJob and GetAskStrings: used variables, ask-strings.
    void AnalizarVariablesPlantilla(const Hash& hPlantilla);
    void AnalizarAskStringsPlantilla(const Hash& hPlantilla);
};

}  // namespace qv
