#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <unordered_set>

#include "engine/core/Number.h"
#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/execution/TEscritorPaginas.h"

namespace qv {

// The engine's output: paper size and height mode, an ordered list of pages (each
// {"objetos" => renderable records}) and the tables' exported data. Once spooling is on,
// every page lives in its own temporary file and only a stub {"__qvPageFile" => path,
// optionally "__qvTextPatches" => [{"nIndex", "uTexto"}]} stays in the list, so large
// documents keep bounded memory. Readers always receive page records.
//
// The document owns the files it creates: only those count as stored pages, and End,
// Init, Create and the destructor delete all of them.
class TDocumentoRenderizable : public TObject {
  public:
    static constexpr const char* kFilePrefix = "qvd_ir_";
    static constexpr const char* kErrorGuardar =
        "No se ha podido guardar una pagina temporal del informe.";
    static constexpr const char* kErrorRecuperar =
        "No se ha podido recuperar una pagina temporal del informe.";

    Array aPaginas;
    Number nAncho;
    Number nAlto;
    std::string cPaperHeightMode = "fixed";
    bool lPageSpooling = false;
    std::int64_t nTotalObjects = 0;
    std::int64_t nAutoSpoolObjectLimit = 0;
    std::string cSpoolError;
    Array aDataTables;

    // Paper width and height in millimetres, read with ValueNumber.
    explicit TDocumentoRenderizable(const Value& width = Value(), const Value& height = Value()) {
        Init(width, height);
    }
    // Owns temporary files: not copyable.
    TDocumentoRenderizable(const TDocumentoRenderizable&) = delete;
    TDocumentoRenderizable& operator=(const TDocumentoRenderizable&) = delete;
    ~TDocumentoRenderizable() override;

    TDocumentoRenderizable& Init(const Value& width = Value(), const Value& height = Value());
    TDocumentoRenderizable& Create();
    // Deletes every temporary file and resets every member; the document stays usable.
    void End();

    TDocumentoRenderizable& SetTamano(const Value& width, const Value& height);
    // "content" when mode, trimmed and lower-cased, is "content"; otherwise "fixed".
    TDocumentoRenderizable& SetPaperHeightMode(const Value& mode);

    // Writes every in-memory page to disk; later pages go to disk as they are added.
    TDocumentoRenderizable& EnablePageSpooling();
    // Spooling switches itself on once this many renderable records are held; 0 never.
    TDocumentoRenderizable& SetAutoPageSpooling(const Value& limit);
    bool IsPageSpooling() const { return lPageSpooling; }
    // A page is written to its file on a second thread while the next one is built: the
    // error of a write in flight shows once the write is collected, which every read, every
    // later write and Sincronizar do.
    bool HasPageSpoolError() const { return !cSpoolError.empty(); }
    // Waits for the page being written and takes its result.
    void Sincronizar();
    const std::string& GetPageSpoolError() const { return cSpoolError; }

    // Appends {"objetos" => objects} (the array itself; a non-array is taken as empty).
    void AddPagina(const Value& objects);
    // Replace page n (1-based) by a page record; false when n or page is unusable.
    bool SetPagina(const Value& n, const Value& page);
    // As SetPagina, leaving the object count alone.
    bool ActualizarContenidoPagina(const Value& n, const Value& page);
    // Texts to set on load of a stored page; false for in-memory pages.
    bool SetParchesTextoPagina(const Value& n, const Value& patches);
    // Records that will be needed again after their page is stored (page-count texts):
    // a page stored from memory keeps a copy of its records that `marca` accepts beside
    // its file, so that they can be read without reading the page back. `marca` may run
    // on the writer's thread, over a page frozen when it was handed over (Congelar).
    void SetMarcaRegistros(std::function<bool(const Hash& registro)> marca) { fMarca_ = std::move(marca); }
    // The marked records of stored page n, [{"nIndex" (1-based), "hRegistro"}], as they were
    // stored (text patches not applied); false when the page has no such copy. A page the
    // host took gives them with every patch applied.
    bool GetRegistrosMarcados(const Value& n, Array& out);

    // Pages handed to a host while the run goes (drawing them as made). It is offered each
    // page once nothing but its marked records (page-count texts) can change, with the
    // 1-based positions of those records, and answers whether it took the page. A page
    // taken is the host's: the list keeps a stub holding only its marked records, which
    // later text patches change (GetRegistrosMarcados gives them as they end), and reading
    // it back is an error. A page refused stays, and is stored once the document spools.
    // The page is frozen first (Congelar): the host may hand it to another thread.
    using Entrega = std::function<bool(const TDocumentoRenderizable& doc, const Hash& pagina,
                                       const std::vector<std::int64_t>& marcados)>;
    void SetEntrega(Entrega entrega) { fEntrega_ = std::move(entrega); }
    bool TieneEntrega() const { return static_cast<bool>(fEntrega_); }
    // Offers every page up to n (1-based) not offered yet. Until offered, pages stay in
    // memory even while spooling, so that no page is written only to be read back.
    void EntregarHasta(std::int64_t n);
    // The order (0-based) in which page n was taken by the host, or -1.
    std::int64_t OrdenEntrega(std::int64_t n) const;
    std::int64_t PaginasEntregadas() const { return nEntregadas_; }

    // Moves the pages of origen, in order, to the end of this document: a stored page
    // moves as its file (with its text patches), never read back; a stored page makes
    // this document spool. trasPagina, when given, hears the page count after each page
    // and stops the move with false (the pages not moved stay with origen). False when
    // stopped or on a spool error. A page kept in memory by origen may still be being
    // written when this returns: its records belong to this document from then on and
    // must not change (a write error shows when the write is collected).
    // `lSiguen`: more pages follow soon, so the writer makes the next page's file ready
    // meanwhile; the caller gives it up with SoltarArchivoPreparado once no page follows.
    bool AnexarPaginas(TDocumentoRenderizable& origen,
                       const std::function<bool(std::int64_t)>& trasPagina = nullptr, bool lSiguen = false);
    // Appends another document (AnexarPaginas): the paper grows to hold the pages of both,
    // and the height follows the content once either document's does.
    bool AnexarDocumento(TDocumentoRenderizable& origen);
    // The paper as AnexarDocumento leaves it, without the pages.
    void CrecerHasta(const TDocumentoRenderizable& origen);
    // Ends the write in flight and deletes the file made ready for a next page, if any.
    void SoltarArchivoPreparado();
    // Keeps the first n pages; the others are dropped with their files.
    void TruncarPaginas(std::int64_t n);
    // Pages inserted after page nDespuesDe (0: before the first), in one pass over the
    // list. Entries must be ordered by nDespuesDe; pages after the same page keep their order.
    struct PaginaInsertada {
        std::int64_t nDespuesDe = 0;
        Array aObjetos;
    };
    void InsertarPaginas(const std::vector<PaginaInsertada>& paginas);

    // Page n as a page record; {"objetos" => []} when n is out of range or unreadable.
    Hash GetPagina(const Value& n);
    // Page n (1-based) for drawing: `error` says why when this page could not be read back.
    // An earlier failure (a page kept in memory because its file could not be written)
    // does not make this page unreadable.
    Hash LeerPagina(std::int64_t n, std::string& error);
    // The page list itself in memory; a new array of loaded pages while spooling.
    Array GetPaginas();
    std::int64_t TotalPaginas() const { return static_cast<std::int64_t>(aPaginas.size()); }
    std::int64_t TotalObjetos() const { return nTotalObjects; }

    TDocumentoRenderizable& SetDataTables(const Value& tables);
    const Array& GetDataTables() const { return aDataTables; }
    // The first data table whose "cId" equals id exactly, or nil.
    Value GetDataTable(const Value& id) const;

  private:
    // `diferida`: the page is written on the writer's thread, for pages whose records
    // nobody changes afterwards (those moved in by AnexarPaginas); a failed write then
    // shows when it is collected, and the page stays in memory in place of its stub.
    Value StorePage(Value page, const Value& path, bool diferida = false);
    // The records of `page` that `marca` picks, with their 1-based positions.
    static Array RegistrosMarcados(const Value& page, const std::function<bool(const Hash&)>& marca);
    // `fallo`, when given, is set when this page could not be read back.
    Hash LoadPage(const Value& entry, bool* fallo = nullptr);
    void DeleteStoredPage(const Value& entry);
    bool IsStoredPage(const Value& entry) const;
    // The stub of a page the host took; its order, or -1.
    std::int64_t OrdenStub(const Value& entry) const;
    static Number ValueNumber(const Value& value);

    // 0-based index of page n, or -1 when n is not a page number of this document.
    std::int64_t IndicePagina(const Value& n) const;
    // Shared by SetPagina and ActualizarContenidoPagina.
    bool ReemplazarPagina(const Value& n, const Value& page, bool ajustarObjetos);
    void BorrarArchivosSpool();

    // Paths of the temporary files this document created and has not deleted yet.
    std::unordered_set<std::string> hArchivosSpool;
    TEscritorPaginas oEscritor_;
    Hash hStubPendiente_;  // the stub of the page being written
    bool lPrepararSiguiente_ = false;  // within AnexarPaginas(..., lSiguen = true)
    std::function<bool(const Hash&)> fMarca_;
    Entrega fEntrega_;
    std::int64_t nOfrecidas_ = 0;   // leading pages offered to fEntrega_
    std::int64_t nEntregadas_ = 0;  // of those, taken
};

}  // namespace qv
