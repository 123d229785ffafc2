/*
 * Keeps a document's pages as a list whose entries take one of three forms: a page record in
 * memory, a stub naming the file that holds the serialized page, or a stub for a page the host
 * took, of which only marked records remain. StorePage turns a page into a file stub and LoadPage
 * turns the stub back, applying text patches kept in it. One deferred write runs at a time, and
 * Sincronizar collects its result before stored state is read or replaced. EntregarHasta offers
 * pages to the host in list order.
 */
#include "engine/execution/TDocumentoRenderizable.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/core/FileSystem.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/core/ValueSerializer.h"

namespace qv {
namespace {

// The file name or the delivery order tells which kind of stub an entry is; patches and marked
// records live inside the stub, so they follow the entry when it moves to another list.
constexpr std::string_view kPageFileKey = "__qvPageFile";
constexpr std::string_view kPatchesKey = "__qvTextPatches";
constexpr std::string_view kMarksKey = "__qvMarkedRecords";
constexpr std::string_view kHandedKey = "__qvHandedPage";

Hash EmptyPage() {
    return Hash{{"objetos", Array()}};
}

// Number of records in a page record's "objetos" (0 when it is not an array).
std::int64_t ObjectCount(const Hash& page) {
    const Array* objects = page.Get("objetos").ArrayPtr();
    return objects ? static_cast<std::int64_t>(objects->size()) : 0;
}

// Positions are 1-based and a fraction is cut off: with 3 objects, 3.7 passes the check and
// changes the third, while 4 is skipped. Malformed patches are skipped too, and the last patch for
// a position wins. The records are changed in place, so the caller must pass objects nobody else
// reads.
void ApplyTextPatches(const Array& patches, Array& objects) {
    for (const Value& patch : patches) {
        const Hash* p = patch.HashPtr();
        if (!p) continue;
        const Value* index = p->Find("nIndex");
        const Value* text = p->Find("uTexto");
        if (!index || !text || !index->IsNumber()) continue;
        const double i = index->AsDouble();
        // Compared as a double first so that huge or NaN indexes are refused too.
        if (!(i >= 1 && i < static_cast<double>(objects.size()) + 1)) continue;
        Hash* object = objects[static_cast<std::size_t>(index->AsNumber().Trunc()) - 1].HashPtr();
        if (object) object->Set("texto", *text);
    }
}

// A page the host took keeps each marked record serialized: a third of the memory of the
// record, which a page holds until the end of the run.
Array Compactar(const Array& marcados) {
    Array out;
    for (const Value& m : marcados) {
        out.Add(Hash{{"nIndex", HGet(m, "nIndex", Value())}, {"uRegistro", SerializeValue(HGet(m, "hRegistro", Value()))}});
    }
    return out;
}

// A record that cannot be deserialized becomes an empty hash instead of being dropped, so its
// position stays in the list.
Array Expandir(const Array& compactos) {
    Array out;
    for (const Value& m : compactos) {
        const Value bytes = HGet(m, "uRegistro", Value(""));
        DeserializeResult r = DeserializeValue(bytes.IsString() ? bytes.AsStringView() : std::string_view());
        out.Add(Hash{{"nIndex", HGet(m, "nIndex", Value())}, {"hRegistro", r.ok ? r.value : Value(Hash())}});
    }
    return out;
}

}  // namespace

TDocumentoRenderizable::~TDocumentoRenderizable() {
    BorrarArchivosSpool();
}

// Positions are 1-based, the same numbering the text patches use. Each record is cloned, so
// setting a text on the mark does not reach the page's own record.
Array TDocumentoRenderizable::RegistrosMarcados(const Value& page, const std::function<bool(const Hash&)>& marca) {
    Array marcados;
    if (const Array* objetos = page.HashPtr() ? page.HashPtr()->Get("objetos").ArrayPtr() : nullptr) {
        for (std::size_t j = 0; j < objetos->size(); ++j) {
            const Hash* r = (*objetos)[j].HashPtr();
            if (r && marca(*r)) {
                marcados.Add(Hash{{"nIndex", Value::Int(static_cast<std::int64_t>(j) + 1)}, {"hRegistro", r->Clone()}});
            }
        }
    }
    return marcados;
}

// Collects the deferred write, waiting for it if need be. The pending stub shares its hash with
// the entry in the page list, so changing it here updates the list without knowing the page's
// position.
void TDocumentoRenderizable::Sincronizar() {
    if (!oEscritor_.Ocupado()) return;
    Value page;
    std::string name;
    Array marcados;
    const bool ok = oEscritor_.Esperar(page, name, &marcados);
    Hash stub = std::move(hStubPendiente_);
    hStubPendiente_ = Hash();
    if (ok) {
        // The stub is the one in the page list.
        if (fMarca_) stub.Set(Str(kMarksKey), std::move(marcados));
        return;
    }
    // The page stays in memory, in place of its stub, with the texts patched meanwhile.
    DeleteFile(name);
    hArchivosSpool.erase(name);
    cSpoolError = kErrorGuardar;
    // The record, its object list and each object are cloned before patching, because the page
    // handed to the writer may still share them with other holders.
    Hash memoria = page.IsHash() ? page.HashPtr()->Clone() : EmptyPage();
    if (const Array* patches = stub.Get(kPatchesKey).ArrayPtr()) {
        if (Value* objetos = memoria.Find("objetos"); objetos && objetos->IsArray()) {
            Array copia = objetos->ArrayPtr()->Clone();
            for (Value& o : copia) {
                if (o.IsHash()) o = o.HashPtr()->Clone();
            }
            ApplyTextPatches(*patches, copia);
            *objetos = std::move(copia);
        }
    }
    // Emptied and refilled rather than replaced, since the list entry would not see a new hash.
    // This must come after the patches are applied, as they are read from the stub being emptied.
    stub.clear();
    for (const Hash::Entry& e : memoria) stub.Append(e);
}

TDocumentoRenderizable& TDocumentoRenderizable::Init(const Value& width, const Value& height) {
    // Pages dropped here would otherwise leave their files behind.
    BorrarArchivosSpool();
    nAncho = ValueNumber(width);
    nAlto = ValueNumber(height);
    aPaginas = Array();
    lPageSpooling = false;
    nTotalObjects = 0;
    nAutoSpoolObjectLimit = 0;
    cSpoolError.clear();
    aDataTables = Array();
    nOfrecidas_ = nEntregadas_ = 0;
    return *this;
}

// Unlike Init, this keeps the size and the automatic spooling limit.
TDocumentoRenderizable& TDocumentoRenderizable::Create() {
    BorrarArchivosSpool();
    aPaginas = Array();
    lPageSpooling = false;
    nTotalObjects = 0;
    cSpoolError.clear();
    aDataTables = Array();
    nOfrecidas_ = nEntregadas_ = 0;
    return *this;
}

// Also drops the host callback and returns the paper height mode to fixed, which Init and Create
// leave as they are.
void TDocumentoRenderizable::End() {
    BorrarArchivosSpool();
    aPaginas = Array();
    nAncho = Number::Int(0);
    nAlto = Number::Int(0);
    cPaperHeightMode = "fixed";
    lPageSpooling = false;
    nTotalObjects = 0;
    nAutoSpoolObjectLimit = 0;
    cSpoolError.clear();
    aDataTables = Array();
    fEntrega_ = nullptr;
    nOfrecidas_ = nEntregadas_ = 0;
}

Number TDocumentoRenderizable::ValueNumber(const Value& value) {
    return ValueToNumber(value);
}

TDocumentoRenderizable& TDocumentoRenderizable::SetTamano(const Value& width, const Value& height) {
    nAncho = ValueNumber(width);
    nAlto = ValueNumber(height);
    return *this;
}

// Anything but "content", compared without outer blanks or ASCII case, means "fixed"; that
// includes a value that is not a string.
TDocumentoRenderizable& TDocumentoRenderizable::SetPaperHeightMode(const Value& mode) {
    std::string text = mode.IsString() ? Trim(mode.AsStringView()) : std::string();
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    cPaperHeightMode = text == "content" ? "content" : "fixed";
    return *this;
}

// ---- spooling ----

TDocumentoRenderizable& TDocumentoRenderizable::EnablePageSpooling() {
    if (lPageSpooling) return *this;
    lPageSpooling = true;
    // A new list, so that a list handed out by GetPaginas keeps its page records.
    Array paginas;
    paginas.reserve(aPaginas.size());
    for (std::size_t i = 0; i < aPaginas.size(); ++i) {
        const Value& entry = aPaginas[i];
        // Pages the host took are gone, and those still to be offered wait in memory.
        const bool guardar = !IsStoredPage(entry) && OrdenStub(entry) < 0 &&
                             (!fEntrega_ || static_cast<std::int64_t>(i) < nOfrecidas_);
        // With a host and nOfrecidas_ at 3, only indexes 0 to 2 can be stored here. If storing
        // fails, StorePage gives the page back and the entry stays in memory.
        paginas.Add(guardar ? StorePage(entry, Value()) : entry);
    }
    aPaginas = std::move(paginas);
    return *this;
}

// A limit of 0 turns automatic spooling off and negative limits count as 0. A value that is not a
// number leaves the current limit alone.
TDocumentoRenderizable& TDocumentoRenderizable::SetAutoPageSpooling(const Value& limit) {
    if (limit.IsNumber())
        nAutoSpoolObjectLimit = std::max<std::int64_t>(0, limit.AsNumber().Trunc());
    return *this;
}

// Returns the entry to put in the list: a stub once the page is written or its write has begun,
// otherwise the page itself with cSpoolError set. A given path is written over; without one, a
// file prepared by the writer is used if there is one, else a new temporary file.
Value TDocumentoRenderizable::StorePage(Value page, const Value& path, bool diferida) {
    // There is a single hStubPendiente_, so an earlier write must be collected before another can
    // begin.
    Sincronizar();
    std::string name = path.IsString() ? path.AsStr().str() : std::string();
    if (name.empty()) {
        name = oEscritor_.TomarArchivoPreparado();
        if (name.empty()) name = CreateTempFile(kFilePrefix);
        if (!name.empty()) hArchivosSpool.insert(name);
    }
    // A deferred store skips the write here; its outcome is known only when Sincronizar collects
    // it.
    if (!name.empty() && (diferida || WriteWholeFile(name, SerializeValue(page)))) {
        Hash stub{{kPageFileKey, name}};
        if (diferida) {
            // The marks are picked on the writer's thread and join the stub when the write
            // is collected.
            std::function<Array(const Value&)> marcar;
            // The callback is captured by copy, so the writer's thread does not read fMarca_ while
            // this object may be changing it.
            if (fMarca_) marcar = [marca = fMarca_](const Value& p) { return RegistrosMarcados(p, marca); };
            std::string error;
            // The writer reads it while the engine may still read what the page shares.
            Congelar(page);
            if (!oEscritor_.Empezar(page, name, std::move(marcar),
                                    lPrepararSiguiente_ ? std::string(kFilePrefix) : std::string(), error)) {
                // No writer: the page stays in memory and the run fails with the reason.
                DeleteFile(name);
                hArchivosSpool.erase(name);
                cSpoolError = std::string(kErrorGuardar) + " (" + error + ")";
                return page;
            }
            // Kept as a second handle on the returned stub, through which Sincronizar adds the
            // marks or puts the page back.
            hStubPendiente_ = stub;
        } else if (fMarca_) {
            stub.Set(Str(kMarksKey), RegistrosMarcados(page, fMarca_));
        }
        return stub;
    }
    if (!name.empty()) {
        // The name is forgotten along with the file, so a stub that still carries it no longer
        // counts as stored.
        DeleteFile(name);
        hArchivosSpool.erase(name);
    }
    cSpoolError = kErrorGuardar;
    return page;
}

// A page in memory is returned as the shared record, not a copy, while a stored one is read anew
// at each call. Every failure gives an empty page, so a caller that must tell it from a page
// without objects has to pass `fallo`.
Hash TDocumentoRenderizable::LoadPage(const Value& entry, bool* fallo) {
    // The file may still be being written, and a failed write turns this very entry back into a
    // page record, so the form of the entry is tested only afterwards.
    Sincronizar();
    if (OrdenStub(entry) >= 0) {
        if (fallo) *fallo = true;
        return EmptyPage();
    }
    if (!IsStoredPage(entry)) return entry.IsHash() ? *entry.HashPtr() : EmptyPage();
    const Hash& stub = *entry.HashPtr();
    std::string bytes;
    if (ReadWholeFile(stub.Get(kPageFileKey).AsStr().str(), bytes)) {
        DeserializeResult read = DeserializeValue(bytes);
        Hash* page = read.ok ? read.value.HashPtr() : nullptr;
        Value* objetos = page ? page->Find("objetos") : nullptr;
        if (objetos && objetos->IsArray()) {
            // The objects were just read, so patching them in place touches nobody else.
            if (const Array* patches = stub.Get(kPatchesKey).ArrayPtr()) {
                ApplyTextPatches(*patches, *objetos->ArrayPtr());
            }
            return *page;
        }
    }
    // Reached when the file cannot be read, when its bytes do not deserialize, and when the result
    // has no objetos array.
    cSpoolError = kErrorRecuperar;
    if (fallo) *fallo = true;
    return EmptyPage();
}

// The pending write is collected first, so the file is not removed while the writer is using it.
// If that write failed, the entry is a page record by now and there is nothing to delete.
void TDocumentoRenderizable::DeleteStoredPage(const Value& entry) {
    Sincronizar();
    if (!IsStoredPage(entry)) return;
    const std::string path = entry.HashPtr()->Get(kPageFileKey).AsStr().str();
    DeleteFile(path);
    hArchivosSpool.erase(path);
}

// A stub counts only when it names a file this document made: a page record that merely
// looks like a stub is never read, rewritten or deleted as one. A file of ours that has
// vanished still counts, so that reading it reports the loss.
bool TDocumentoRenderizable::IsStoredPage(const Value& entry) const {
    const Hash* h = entry.HashPtr();
    if (!h) return false;
    const Value* path = h->Find(kPageFileKey);
    return path && path->IsString() && hArchivosSpool.contains(path->AsStr().str());
}

// Gives the 0-based delivery order, or -1 when the host did not take the page. Checking against
// nEntregadas_ rejects orders never given out: after 2 deliveries only 0 and 1 count.
std::int64_t TDocumentoRenderizable::OrdenStub(const Value& entry) const {
    if (nEntregadas_ == 0) return -1;
    const Hash* h = entry.HashPtr();
    const Value* orden = h ? h->Find(kHandedKey) : nullptr;
    if (!orden || !orden->IsNumber()) return -1;
    const std::int64_t k = orden->AsNumber().Trunc();
    return k >= 0 && k < nEntregadas_ ? k : -1;
}

std::int64_t TDocumentoRenderizable::OrdenEntrega(std::int64_t n) const {
    if (n < 1 || n > TotalPaginas()) return -1;
    return OrdenStub(aPaginas[static_cast<std::size_t>(n - 1)]);
}

// Offers pages up to the 1-based page n. The cursor moves on whether the host takes a page,
// refuses it or it cannot be read, so a later call does not offer it again unless truncation has
// moved the cursor back.
void TDocumentoRenderizable::EntregarHasta(std::int64_t n) {
    if (!fEntrega_) return;
    n = std::min(n, TotalPaginas());
    for (; nOfrecidas_ < n; ++nOfrecidas_) {
        Value& entry = aPaginas[static_cast<std::size_t>(nOfrecidas_)];
        if (OrdenStub(entry) >= 0) continue;
        const bool guardada = IsStoredPage(entry);
        bool fallo = false;
        // A page that came stored (an execution that spooled) is read back once, here.
        Value pagina = guardada ? Value(LoadPage(entry, &fallo)) : entry;
        if (fallo || !pagina.IsHash()) continue;  // it fails again, with its message, when drawn
        Array marcados = fMarca_ ? RegistrosMarcados(pagina, fMarca_) : Array();
        std::vector<std::int64_t> posiciones;
        posiciones.reserve(marcados.size());
        // These positions stay 1-based, as in the marks.
        for (const Value& m : marcados) posiciones.push_back(ValueToInt(m.AsHash().Get("nIndex")));
        Congelar(pagina);
        if (fEntrega_(*this, *pagina.HashPtr(), posiciones)) {
            if (guardada) DeleteStoredPage(entry);
            // The order counts pages taken, not pages offered: if the host takes pages 1 and 3 and
            // refuses 2, they get orders 0 and 1. A stored page's file is deleted before this
            // assignment, which discards its name.
            entry = Hash{{kHandedKey, Value::Int(nEntregadas_++)}, {kMarksKey, Compactar(marcados)}};
        } else if (!guardada && lPageSpooling) {
            // A refused page no longer has to wait in memory, so it is spooled now; one that came
            // stored keeps its file.
            entry = StorePage(std::move(pagina), Value(), true);
        }
    }
}

// A prepared file enters hArchivosSpool only when StorePage takes it, so deleting the registered
// files would miss it.
void TDocumentoRenderizable::SoltarArchivoPreparado() {
    Sincronizar();
    if (const std::string preparado = oEscritor_.TomarArchivoPreparado(); !preparado.empty()) DeleteFile(preparado);
}

// The prepared file goes first because that step also collects the pending write, which can erase
// a name from hArchivosSpool; that must not happen during the loop.
void TDocumentoRenderizable::BorrarArchivosSpool() {
    SoltarArchivoPreparado();
    for (const std::string& path : hArchivosSpool) DeleteFile(path);
    hArchivosSpool.clear();
}

// ---- pages ----

void TDocumentoRenderizable::AddPagina(const Value& objects) {
    const Array items = objects.IsArray() ? *objects.ArrayPtr() : Array();
    const Hash page{{"objetos", items}};
    nTotalObjects += static_cast<std::int64_t>(items.size());
    // Pages still to be offered to a host wait in memory.
    aPaginas.Add(lPageSpooling && !fEntrega_ ? StorePage(page, Value()) : Value(page));
    // Reaching the limit is enough: with a limit of 1000, a total of 999 stays in memory and 1000
    // starts spooling. The page just added is then stored along with the earlier ones.
    if (!lPageSpooling && nAutoSpoolObjectLimit > 0 && nTotalObjects >= nAutoSpoolObjectLimit) {
        EnablePageSpooling();
    }
}

// Turns a 1-based page number into an index, or -1. With 3 pages, 1.9 gives index 0 and 3 gives 2,
// but 3.5 is refused because the range is checked before the fraction is cut off. NaN fails the
// check as well.
std::int64_t TDocumentoRenderizable::IndicePagina(const Value& n) const {
    if (!n.IsNumber()) return -1;
    const double d = n.AsDouble();
    if (!(d >= 1 && d <= static_cast<double>(aPaginas.size()))) return -1;
    return n.AsNumber().Trunc() - 1;
}

// Replaces one page whatever form its entry has. Adjusting the object total needs the old page's
// count, which means reading its file when it is stored.
bool TDocumentoRenderizable::ReemplazarPagina(const Value& n, const Value& page,
                                              bool ajustarObjetos) {
    const std::int64_t index = IndicePagina(n);
    if (index < 0 || !page.IsHash()) return false;
    // Collected before the entry is examined, since a failed write would change it from a stub
    // into a page record.
    Sincronizar();
    const Value entry = aPaginas[static_cast<std::size_t>(index)];
    const bool stored = IsStoredPage(entry);
    std::string name = stored ? entry.HashPtr()->Get(kPageFileKey).AsStr().str() : std::string();
    if (ajustarObjetos) {
        nTotalObjects += ObjectCount(*page.HashPtr()) - ObjectCount(LoadPage(entry));
    }
    // A vanished file's name is not reused: someone else may hold that name by now.
    if (stored && !FileExists(name)) {
        hArchivosSpool.erase(name);
        name.clear();
    }
    if (lPageSpooling) {
        // An existing file of ours is written over, so replacing a page repeatedly does not pile
        // up files. The new stub starts without the old one's text patches.
        aPaginas[static_cast<std::size_t>(index)] = StorePage(page, name);
    } else {
        DeleteStoredPage(entry);
        aPaginas[static_cast<std::size_t>(index)] = page;
    }
    return true;
}

// For a page whose number of objects may differ.
bool TDocumentoRenderizable::SetPagina(const Value& n, const Value& page) {
    return ReemplazarPagina(n, page, true);
}

// Skips reading the old page, so the new one must hold the same number of objects or nTotalObjects
// drifts.
bool TDocumentoRenderizable::ActualizarContenidoPagina(const Value& n, const Value& page) {
    return ReemplazarPagina(n, page, false);
}

// Changes texts without rewriting the page file. Returns false for a page in memory, which is left
// untouched, so the caller has to update that one itself.
bool TDocumentoRenderizable::SetParchesTextoPagina(const Value& n, const Value& patches) {
    const std::int64_t index = IndicePagina(n);
    if (index < 0 || !patches.IsArray()) return false;
    Value& entry = aPaginas[static_cast<std::size_t>(index)];
    if (OrdenStub(entry) >= 0) {
        // Only the marked records are left of a page the host took: they take the texts.
        const Array* compactos = entry.HashPtr()->Get(kMarksKey).ArrayPtr();
        Array nuevos;
        for (const Value& m : compactos ? Expandir(*compactos) : Array()) {
            const Value posicion = HGet(m, "nIndex", Value());
            Hash registro = HGet(m, "hRegistro", Value(Hash())).AsHash().Clone();
            for (const Value& patch : *patches.ArrayPtr()) {
                const Hash* p = patch.HashPtr();
                const Value* index = p ? p->Find("nIndex") : nullptr;
                const Value* texto = p ? p->Find("uTexto") : nullptr;
                if (index && texto && index->IsNumber() && posicion.IsNumber() &&
                    CompareNumbers(index->AsNumber(), posicion.AsNumber()) == 0) {
                    registro.Set("texto", *texto);
                }
            }
            nuevos.Add(Hash{{"nIndex", posicion}, {"hRegistro", std::move(registro)}});
        }
        // Set on the existing stub, which keeps its delivery order. The texts are now part of the
        // records, so a later call builds on them.
        entry.HashPtr()->Set(Str(kMarksKey), Compactar(nuevos));
        return true;
    }
    if (!IsStoredPage(entry)) return false;
    // The list replaces any earlier patches rather than adding to them, and LoadPage applies it at
    // every read. This also works while the page is being written: the pending stub shares the
    // hash, so Sincronizar finds the patches if the page has to return to memory.
    entry.HashPtr()->Set(Str(kPatchesKey), patches);
    return true;
}

// False leaves `out` untouched and means that no marks are kept for the page, as for one held in
// memory. Marks of a stored page show the texts as they were when it was stored, because patches
// are applied only by LoadPage.
bool TDocumentoRenderizable::GetRegistrosMarcados(const Value& n, Array& out) {
    Sincronizar();  // the last page's marks come with its write
    const std::int64_t index = IndicePagina(n);
    if (index < 0) return false;
    const Value& entry = aPaginas[static_cast<std::size_t>(index)];
    if (!IsStoredPage(entry) && OrdenStub(entry) < 0) return false;
    const Value* marcados = entry.HashPtr()->Find(kMarksKey);
    if (!marcados || !marcados->IsArray()) return false;
    out = OrdenStub(entry) >= 0 ? Expandir(*marcados->ArrayPtr()) : *marcados->ArrayPtr();
    return true;
}

// Each dimension grows on its own: 210 x 297 joined with 297 x 210 becomes 297 x 297. The
// "content" mode is taken over from origen, but a "fixed" origen does not undo it here.
void TDocumentoRenderizable::CrecerHasta(const TDocumentoRenderizable& origen) {
    const Number& ancho = CompareNumbers(origen.nAncho, nAncho) > 0 ? origen.nAncho : nAncho;
    const Number& alto = CompareNumbers(origen.nAlto, nAlto) > 0 ? origen.nAlto : nAlto;
    SetTamano(Value(ancho), Value(alto));
    if (origen.cPaperHeightMode == "content") SetPaperHeightMode("content");
}

bool TDocumentoRenderizable::AnexarDocumento(TDocumentoRenderizable& origen) {
    CrecerHasta(origen);
    return AnexarPaginas(origen);
}

// Moves pages out of origen one by one, calling trasPagina with the new total after each; a false
// answer or a spool error stops the move. Pages not reached stay in origen. A document cannot be
// appended to itself, as the loop would walk the list it is extending.
bool TDocumentoRenderizable::AnexarPaginas(TDocumentoRenderizable& origen,
                                           const std::function<bool(std::int64_t)>& trasPagina, bool lSiguen) {
    if (&origen == this) return false;
    // A write begun by origen reports to origen's writer, so it is settled before any of its stubs
    // change owner.
    origen.Sincronizar();
    lPrepararSiguiente_ = lSiguen;
    // Clears the flag on every way out, exceptions included, so later stores do not ask for a file
    // to be prepared.
    struct Fin {
        bool& b;
        ~Fin() { b = false; }
    } fin{lPrepararSiguiente_};
    std::size_t i = 0;
    bool completo = true;
    for (; i < origen.aPaginas.size(); ++i) {
        const Value& entry = origen.aPaginas[i];
        if (origen.IsStoredPage(entry)) {
            const std::string path = entry.HashPtr()->Get(kPageFileKey).AsStr().str();
            // Spooling has to be on here, or GetPaginas would hand out the stub itself instead of
            // the page.
            EnablePageSpooling();
            // Ownership of the file moves with the entry. Left in origen's set, the file would be
            // deleted with origen, and without being in this set the stub would not count as
            // stored here.
            origen.hArchivosSpool.erase(path);
            hArchivosSpool.insert(path);
            aPaginas.Add(entry);
        } else {
            Value page = entry.IsHash() ? std::move(origen.aPaginas[i]) : Value(EmptyPage());
            const std::int64_t count = ObjectCount(*page.HashPtr());
            origen.nTotalObjects -= count;
            nTotalObjects += count;
            // Handed over whole: the writer drops the last reference, so the page's
            // records are freed on its thread and not on the one building the next page.
            // Pages still to be offered to a host wait in memory.
            aPaginas.Add(lPageSpooling && !fEntrega_ ? StorePage(std::move(page), Value(), true) : std::move(page));
            if (!lPageSpooling && nAutoSpoolObjectLimit > 0 && nTotalObjects >= nAutoSpoolObjectLimit) {
                EnablePageSpooling();
            }
        }
        if (HasPageSpoolError() || (trasPagina && !trasPagina(TotalPaginas()))) {
            completo = false;
            // The current page has already moved, so the remainder starts after it: stopping at
            // index 1 of 3 leaves only index 2 in origen.
            ++i;
            break;
        }
    }
    // Stored pages were counted by origen as a whole: their count moves once all moved.
    Array resto;
    for (std::size_t j = i; j < origen.aPaginas.size(); ++j) resto.Add(origen.aPaginas[j]);
    // If pages remain, the count of the stored pages that moved stays with origen until a later
    // call takes the rest.
    if (resto.empty()) {
        nTotalObjects += origen.nTotalObjects;
        origen.nTotalObjects = 0;
    }
    origen.aPaginas = std::move(resto);
    return completo && !HasPageSpoolError();
}

// Keeps the first n pages, taking a negative n as 0, and deletes the files of the others.
void TDocumentoRenderizable::TruncarPaginas(std::int64_t n) {
    const std::size_t quedan = static_cast<std::size_t>(std::max<std::int64_t>(0, n));
    if (quedan >= aPaginas.size()) return;
    // Lowering the cursor lets pages made again after the cut be offered to the host.
    nOfrecidas_ = std::min(nOfrecidas_, static_cast<std::int64_t>(quedan));
    Array lista;
    lista.reserve(quedan);
    for (std::size_t i = 0; i < aPaginas.size(); ++i) {
        if (i < quedan) {
            lista.Add(aPaginas[i]);
            continue;
        }
        // Counted before deletion, because a stored page's count comes from its file.
        nTotalObjects -= ObjectCount(LoadPage(aPaginas[i]));
        DeleteStoredPage(aPaginas[i]);
    }
    aPaginas = std::move(lista);
}

// The insertions must be sorted by nDespuesDe, since only the first one still waiting is compared.
// For pages A and B, inserting X after 0 and Y and Z after 1 gives X, A, Y, Z, B.
void TDocumentoRenderizable::InsertarPaginas(const std::vector<PaginaInsertada>& paginas) {
    if (paginas.empty()) return;
    Array lista;
    lista.reserve(aPaginas.size() + paginas.size());
    std::size_t k = 0;
    const auto insertarHasta = [&](std::int64_t pagina) {
        for (; k < paginas.size() && paginas[k].nDespuesDe <= pagina; ++k) {
            const Hash page{{"objetos", paginas[k].aObjetos}};
            nTotalObjects += static_cast<std::int64_t>(paginas[k].aObjetos.size());
            lista.Add(lPageSpooling ? StorePage(page, Value()) : Value(page));
        }
    };
    // Pages added among those offered already are not offered: they are drawn with the rest.
    std::int64_t ofrecidas = nOfrecidas_;
    // With 2 pages offered, an insertion after page 1 moves the cursor to 3, while one after page
    // 2 does not count and becomes the next to be offered. The sum is kept apart so that every
    // comparison uses the old cursor.
    for (const PaginaInsertada& p : paginas) ofrecidas += p.nDespuesDe < nOfrecidas_ ? 1 : 0;
    nOfrecidas_ = ofrecidas;
    insertarHasta(0);
    for (std::size_t i = 0; i < aPaginas.size(); ++i) {
        lista.Add(aPaginas[i]);
        insertarHasta(static_cast<std::int64_t>(i) + 1);
    }
    // Insertions placed beyond the last page go at the end instead of being lost.
    insertarHasta(std::numeric_limits<std::int64_t>::max());
    aPaginas = std::move(lista);
}

// Out of range gives an empty page with no error; LeerPagina is the one that tells the reasons
// apart.
Hash TDocumentoRenderizable::GetPagina(const Value& n) {
    const std::int64_t index = IndicePagina(n);
    if (index < 0) return EmptyPage();
    return LoadPage(aPaginas[static_cast<std::size_t>(index)]);
}

Hash TDocumentoRenderizable::LeerPagina(std::int64_t n, std::string& error) {
    error.clear();
    if (n < 1 || n > TotalPaginas()) {
        error = "Pagina " + std::to_string(n) + " fuera del documento";
        return EmptyPage();
    }
    // Checked before loading, so that a page the host took gets its own message rather than the
    // one for an unreadable file.
    if (OrdenEntrega(n) >= 0) {
        error = "La pagina " + std::to_string(n) + " se entrego mientras se hacia: no queda en el documento.";
        return EmptyPage();
    }
    bool fallo = false;
    Hash pagina = LoadPage(aPaginas[static_cast<std::size_t>(n - 1)], &fallo);
    if (fallo) error = kErrorRecuperar;
    return pagina;
}

// Without spooling this is the document's own list, not a copy. With spooling every page is read
// into memory at once, and a page that was taken or cannot be read comes back empty.
Array TDocumentoRenderizable::GetPaginas() {
    if (!lPageSpooling) return aPaginas;
    Array pages;
    pages.reserve(aPaginas.size());
    for (std::size_t i = 0; i < aPaginas.size(); ++i) pages.Add(LoadPage(aPaginas[i]));
    return pages;
}

// ---- data tables ----

TDocumentoRenderizable& TDocumentoRenderizable::SetDataTables(const Value& tables) {
    aDataTables = tables.IsArray() ? *tables.ArrayPtr() : Array();
    return *this;
}

// Returns the first table whose cId equals the id in a deep comparison, or nil when none matches;
// entries that are not hashes or have no cId are passed over.
Value TDocumentoRenderizable::GetDataTable(const Value& id) const {
    for (const Value& table : aDataTables) {
        const Hash* h = table.HashPtr();
        const Value* cId = h ? h->Find("cId") : nullptr;
        if (cId && DeepEquals(*cId, id)) return table;
    }
    return Value();
}

}  // namespace qv
