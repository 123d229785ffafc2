#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/data/TFilasDetalle.h"
#include "engine/data/TRegistrosDetalle.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qv {

class TAccesoFicheros;
class TAvisosRun;
class TConectorDatosReg;
class TContextoEjecucion;
class TPlantilla;

// The data a run hands to its connectors: the variable and detail buffers as the job
// collected them (arrays shared, the records borrowed; nothing is changed here).
struct TDatosRun {
    Array aStructVar;
    Array aRegVar;
    Array aStructLine;
    const TFilasDetalle* pFilas = nullptr;

    std::size_t NumeroFilas() const { return pFilas ? pFilas->size() : 0; }
    // Record i with one slot per column.
    Value Fila(std::size_t i) const { return pFilas ? pFilas->Fila(i, aStructLine.size()) : Value(); }
    Array Filas() const { return pFilas ? pFilas->Filas(aStructLine.size()) : Array(); }
};

// What the page generator asks of the run that owns it. Every member may be empty:
// no progress callables, no page reports, never cancelled.
struct TEnlaceRun {
    // Adds the progress callables to a run-options hash.
    std::function<Value(const Value& opciones)> fOpcionesProgreso;
    // A page was added to the run's document (pages so far); false stops the run.
    std::function<bool(std::int64_t paginas)> fPaginaAnadida;
    std::function<bool()> fCancelado;
    // Gathers every execution's warnings and discarded objects.
    TAvisosRun* pAvisos = nullptr;
    // Where formulas may read files (anywhere when null).
    std::shared_ptr<const TAccesoFicheros> oAcceso;
    // Takes the run's pages while the page loop goes (TDocumentoRenderizable::SetEntrega).
    TDocumentoRenderizable::Entrega fEntregaPaginas;
};

// Page generation of a run: single executions, the page loop that executes the whole
// template once per page seeded with the first record not yet consumed, the re-execution
// of the last page as the known last page, and the rewriting of page-count texts once
// the real total is known. The run's owner chooses the mode, validates and reports
// progress; this class produces the pages and writes the pagination and per-page
// performance diagnostics into the hashes it is given.
//
// Documents stay in bounded memory: every document an execution makes spools once its
// pages hold about kBytesEnMemoria, and the run's document takes over its pages (stored
// pages move as files, never read back).
class TGeneradorPaginas : public TObject {
  public:
    static constexpr std::int64_t kLimiteSpoolAutomatico = 50000;
    static constexpr std::int64_t kRegistrosSpoolInmediato = 20000;
    // What the pages of one execution may hold in memory before they spool.
    static constexpr std::int64_t kBytesEnMemoria = 32 * 1024 * 1024;
    // Rounds of page-count rewriting that may add pages before the totals settle.
    static constexpr int kRondasReescritura = 8;

    // Result of one execution.
    struct Ejecucion {
        std::shared_ptr<TDocumentoRenderizable> oDocumento;
        Hash hAcumuladores;
        Hash hContinuaciones;
        std::int64_t nConsumidos = 0;
        std::string cError;
    };
    // Where the last page execution of a pass started: what finalization runs again.
    struct EstadoPagina {
        std::int64_t nBase = 0;
        Hash hAcumuladores;
        Hash hContinuaciones;
        std::int64_t nPagina = 1;  // its first page: a split text may have given it more
    };

    // hComunes: the run options every execution starts from (the job's runtime options,
    // project keys, "hUserVars", "hAcumVars"); perf and pag are the run's diagnostics
    // hashes, cLastError its error text. All must outlive the generator.
    TGeneradorPaginas(TPlantilla& plantilla, Hash hComunes, TDatosRun datos, TEnlaceRun enlace, Hash& perf,
                      Hash& pag, std::string& cLastError);
    TGeneradorPaginas(const TGeneradorPaginas&) = delete;
    TGeneradorPaginas& operator=(const TGeneradorPaginas&) = delete;
    ~TGeneradorPaginas() override;

    // A record connector over the data holding the given detail rows (every row when
    // filas is not an array).
    static std::shared_ptr<TConectorDatosReg> CrearConector(const TDatosRun& datos, const Value& filas);
    // One detail hash per row, "GROUP.name" of every column to its value (nil when the
    // row is shorter).
    // The first `nMaximo` records (all by default).
    static Array RegistrosDetalle(const TDatosRun& datos, std::size_t nMaximo = static_cast<std::size_t>(-1));
    // A formula (or any value holding one) that needs the final page count.
    static bool ContieneFuncionPaginacion(const Value& v);
    static bool TextoUsaTotalPaginas(std::string_view formula);
    // A formula lower-cased with every blank removed, as functions are looked for in it.
    static std::string Compacto(std::string_view formula);
    // The job-wide record index a table cell writes into its id ("_r12_"), or -1.
    static std::int64_t IndiceRegistroRender(std::string_view id);

    // One execution with its own machinery over the given options (used as they are) and
    // detail rows. A critical composition error drops the document and sets cLastError.
    Ejecucion Ejecutar(const Value& opciones, const Value& filas);

    // Label templates and templates without detail records: one execution whose pages
    // become the run's document; page-count texts are written with the real total.
    std::shared_ptr<TDocumentoRenderizable> GenerarUnaEjecucion();

    // The page loop. With a known total (the definitive pass of two passes) every page
    // knows it; without one the pages are finalized afterwards.
    std::shared_ptr<TDocumentoRenderizable> GenerarPaginas(std::optional<std::int64_t> nTotalConocido);

    // The last page run again as the known last page (split while what only the last
    // page shows leaves no room), then the page-count texts rewritten.
    void FinalizarPaginacion(TDocumentoRenderizable& documento, const EstadoPagina& ultima);
    // Every page-count text of the document written with the real total. A split text
    // that needs more room than its fragments had continues on added pages after its
    // last fragment, and the totals are written again.
    void ActualizarTextosPaginacion(TDocumentoRenderizable& documento);

    // The runtime detail records, built on first use and kept for the generator's life.
    const Array& GetRegistros();
    // Records built before (RegistrosDetalle of the same data), used in place of building them.
    void UsarRegistros(Array registros) {
        aRegistros_ = std::move(registros);
        lRegistros_ = true;
    }

  private:
    struct Maquinaria;
    struct Reescritura;
    // Builds record r of the rows: the keys are worked out once.
    class ConstructorRegistros {
      public:
        explicit ConstructorRegistros(const TDatosRun& datos);
        Value Registro(std::size_t r) const;

      private:
        TDatosRun datos_;
        Hash claves_;
        std::vector<std::size_t> posicion_;  // each column's key
    };

    // What the executions read as the run's records: the list of every one, or, when only
    // tables read them, TRegistrosDetalle (built as read, a few kept); an empty list when
    // nothing reads them.
    Value RegistrosRun();
    // Record k of the run (nil past the last).
    Value RegistroRun(std::size_t k);
    // No object but tables reads the run's records, and no formula sums over them.
    bool SoloTablasLeenRegistros();

    bool Cancelado() const { return enlace_.fCancelado && enlace_.fCancelado(); }
    // Hands what the context reported on the execution that began page nPagina to the run.
    void RecogerAvisos(const TContextoEjecucion& contexto, std::int64_t nPagina) const;
    // Ends a document and lets go of it.
    static void Terminar(std::shared_ptr<TDocumentoRenderizable>& documento);
    Value OpcionesConProgreso(const Hash& opciones) const;
    // The run's document, shaped after the first document an execution made.
    std::shared_ptr<TDocumentoRenderizable> NuevoDocumento(const TDocumentoRenderizable& modelo) const;
    // Moves every page of origen to the end of destino, reporting each; false on a spool
    // error (cLastError set) or when the report cancels. `siguen`: more pages follow.
    bool AnexarPaginas(TDocumentoRenderizable& destino, TDocumentoRenderizable& origen, bool informar,
                       std::string& cMotivo, bool siguen = false);
    void SumarDiagnosticosPagina(const Hash& motorPerf, std::int64_t usEjecutar);
    // True when some object of the template consumes detail records.
    bool ConsumeRegistros() const;
    // The runtime records are read only by objects that consume records and by Sum:
    // without either, a run never builds them (one hash per record, a key per column).
    bool UsaRegistros();
    // Some formula of the template needs the final page count (decided once).
    bool UsaTotalPaginas();
    // Some text anywhere in v (hash values, array elements) satisfies cumple.
    static bool AlgunTexto(const Value& v, const std::function<bool(std::string_view)>& cumple);
    // One round of rewriting; answers whether pages were added.
    bool ReescribirTextos(TDocumentoRenderizable& documento, TContextoEjecucion& contexto, bool usarMarcas);
    // The formula of a text record evaluated with its table record made current.
    std::string EvaluarTexto(const Hash& registro, TContextoEjecucion& contexto);

    TPlantilla& plantilla_;
    Hash hComunes_;
    TDatosRun datos_;
    TEnlaceRun enlace_;
    Hash& perf_;
    Hash& pag_;
    std::string& cLastError_;
    Array aRegistros_;
    bool lRegistros_ = false;
    std::shared_ptr<TRegistrosDetalle> oRegistrosLeidos_;
    std::optional<bool> lSoloTablas_;
    std::optional<bool> lUsaRegistros_;
    std::optional<bool> lUsaTotalPaginas_;
};

}  // namespace qv
