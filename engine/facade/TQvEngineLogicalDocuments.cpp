// Logical documents: one job's detail records cut into documents by the break fields,
// each run as a job of its own, their pages appended in order to one document.
#include <algorithm>

#include "engine/core/Clock.h"
#include "engine/core/Json.h"
#include "engine/core/Number.h"
#include "engine/core/TTareasOrdenadas.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/execution/TGeneradorPaginas.h"
#include "engine/facade/TCambiosDocumentoLogico.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

// Without a separator, the fields 1 and 23 would give the same key as 12 and 3.
constexpr char kSeparadorRegistro = '\x1e';

// A number by its value: 1, 1.0 and 1.00 are the same key.
std::string TextoNumero(const Number& n) {
    std::string texto = NumberText(n);
    // Zeros are dropped only after a decimal point, otherwise 100 would become 1. 1.50 gives
    // "1.5", and 2.00 gives "2." and then "2".
    if (texto.find('.') != std::string::npos) {
        while (texto.back() == '0') texto.pop_back();
        if (texto.back() == '.') texto.pop_back();
    }
    // A negative zero has to match a plain zero, or two equal records would fall into different
    // documents.
    return texto == "-0" ? "0" : texto;
}

std::string TextoClave(const Value& v) {
    switch (v.kind()) {
        case Kind::Nil:
            return "NIL";
        case Kind::Number:
            return TextoNumero(v.AsNumber());
        case Kind::Logical:
            return v.AsBool() ? ".T." : ".F.";
        case Kind::String:
            return JsonWrite(v);  // quoted and escaped: no text can pass for another type
        case Kind::Date:
            // The letter in front keeps a date apart from a string that JSON would write the same
            // way. The cases below do likewise for their kinds.
            return "D" + JsonWrite(v);
        case Kind::Timestamp:
            return "T" + JsonWrite(v);
        default:
            return "J" + JsonWrite(v);
    }
}

// The fields as a list expression: {"A", "B"}.
std::string ListaCampos(const Array& campos) {
    std::string out = "{";
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\"" + ValueToText(campos[i]) + "\"";
    }
    return out + "}";
}

}  // namespace

// Finds the column of each break field by comparing normalised group and name. The result follows
// the order of aFields, which is therefore the order of the values in the key and in the
// document's name.
std::vector<std::size_t> TQvEngine::LogicalDocumentFieldIndexes(const Hash& hBreak) {
    const std::string grupo = NormalizarNombre(hBreak.Get("cDetailGroup"));
    const Array* campos = hBreak.Get("aFields").ArrayPtr();
    std::vector<std::size_t> indices;
    if (!campos) return indices;
    bool faltan = false;
    for (const Value& campo : *campos) {
        const std::string nombre = NormalizarNombre(campo);
        std::size_t i = 0;
        while (i < aStructLine.size() && !(NormalizarNombre(HGet(aStructLine[i], "grupo", Value())) == grupo &&
                                           NormalizarNombre(HGet(aStructLine[i], "nombre", Value())) == nombre)) {
            ++i;
        }
        // The search stops at the size of aStructLine when a field is not found. That value is
        // pushed all the same, since a single missing field empties the whole list below.
        faltan = faltan || i == aStructLine.size();
        indices.push_back(i);
    }
    if (faltan) {
        cLastError = "La ruptura logica de documentos requiere campos que no existen en el detalle " + grupo + ": " +
                     ListaCampos(*campos);
        // All or nothing: cutting by the fields that do exist would join documents that should be
        // apart. Callers take an empty list as "cannot cut".
        indices.clear();
    }
    return indices;
}

std::string TQvEngine::LogicalDocumentRecordKey(const Value& aRecord, const std::vector<std::size_t>& aIndexes) {
    const Array* valores = aRecord.ArrayPtr();
    std::string clave;
    for (std::size_t k = 0; k < aIndexes.size(); ++k) {
        if (k > 0) clave += kSeparadorRegistro;
        const std::size_t i = aIndexes[k];
        // A row shorter than the column counts as nil there, so a record that didn't send the
        // field has the same key as one that sent nil.
        clave += TextoClave(valores && i < valores->size() ? (*valores)[i] : Value());
    }
    return clave;
}

std::vector<TQvEngine::RangoLogico> TQvEngine::RangosPorClave(const std::vector<std::string>& aClaves) {
    std::vector<RangoLogico> rangos;
    const std::int64_t n = static_cast<std::int64_t>(aClaves.size());
    // Ranges are 1-based and include both ends. The keys A, A, B, A give 1-2, 3-3 and 4-4. With no
    // keys the loop doesn't run and the list is empty.
    std::int64_t inicio = 1;
    for (std::int64_t i = 2; i <= n + 1; ++i) {
        // A key that comes back after another one starts a new document.
        if (i == n + 1 || aClaves[i - 1] != aClaves[i - 2]) {
            rangos.push_back(RangoLogico{inicio, i - 1, aClaves[i - 2]});
            inicio = i;
        }
    }
    return rangos;
}

std::vector<TQvEngine::RangoLogico> TQvEngine::LogicalDocumentRanges() {
    const std::vector<std::size_t> indices = LogicalDocumentFieldIndexes(hLogicalDocumentBreak);
    if (aRegLine.empty() || indices.empty()) return {};
    const Array& filas = GetRegLine();
    std::vector<std::string> claves;
    claves.reserve(filas.size());
    for (const Value& fila : filas) claves.push_back(LogicalDocumentRecordKey(fila, indices));
    return RangosPorClave(claves);
}

std::int64_t TQvEngine::ParticionDe(std::int64_t nStart, std::int64_t nRegistros, std::int64_t n) {
    // With a single shard, or without a usable record count, everything belongs to shard 0.
    if (n <= 1 || nRegistros <= 0) return 0;
    // Wide enough for any record count times any shard count a run can have.
    const __int128 p = static_cast<__int128>(nStart - 1) * n / nRegistros;
    // A document goes to the shard where its first record falls. With 10 records and 4 shards, a
    // start at 1 gives 0, at 4 gives 1 and at 10 gives 3. The limit of n - 1 matters when a source
    // yields more records than it announced: a start at 12 would give 4.
    return static_cast<std::int64_t>(std::min<__int128>(p, n - 1));
}

std::pair<std::size_t, std::size_t> TQvEngine::DocumentosDeParticion(const std::vector<RangoLogico>& rangos,
                                                                     std::size_t nCuantos,
                                                                     std::int64_t nDesplazamiento,
                                                                     std::int64_t nRegistros, std::int64_t k,
                                                                     std::int64_t n) {
    if (n <= 1 || nRegistros <= 0) return {0, nCuantos};
    // The offset turns a position in the batch into one in the stream, so a document's shard
    // doesn't depend on how the batches were cut.
    const auto particion = [&](std::size_t d) { return ParticionDe(nDesplazamiento + rangos[d].nStart, nRegistros, n); };
    // Starts increase, so shard numbers don't go down and a shard's documents are contiguous. The
    // result is half open: starts 1, 4, 6 and 9 of 10 records in 2 shards give {0, 2} for shard 0
    // and {2, 4} for shard 1.
    std::size_t desde = 0;
    while (desde < nCuantos && particion(desde) < k) ++desde;
    std::size_t hasta = desde;
    while (hasta < nCuantos && particion(hasta) == k) ++hasta;
    return {desde, hasta};
}

TQvEngine& TQvEngine::SetFuenteDetalle(const Value& cGrupo, std::function<bool(Hash&)> fuente,
                                       std::int64_t nRegistros) {
    // OpenJob forgets the source, so it has to be set after the job is opened. A negative
    // nRegistros means the count is not known, which rules out running in shards.
    cGrupoFuente = cGrupo;
    fFuenteDetalle = std::move(fuente);
    nRegistrosFuente = nRegistros;
    return *this;
}

void TQvEngine::TerminarFuente() {
    // Read once: the job keeps no records, so a later run cannot pass a batch for the stream.
    fFuenteDetalle = nullptr;
    aRegLine.Clear();
}

void TQvEngine::VaciarFuenteDetalle() {
    // Each round starts with a new hash, so a field from one record can't linger in the next.
    // Records take the same path as those a host sends itself.
    for (Hash registro; fFuenteDetalle && fFuenteDetalle(registro); registro = Hash()) {
        SendDetalle(cGrupoFuente, Value(registro));
    }
    fFuenteDetalle = nullptr;
}

// Adds records to the batch until it can be cut. Returns true when the source has ended and false
// when more may follow.
bool TQvEngine::LeerTandaFuente(const std::vector<std::size_t>& indices) {
    std::string anterior;
    if (!aRegLine.empty()) {
        // The rows already held are the start of the batch, so the first record read is compared
        // with the last of them.
        anterior = LogicalDocumentRecordKey(aRegLine.Fila(aRegLine.size() - 1, aStructLine.size()), indices);
    }
    for (Hash registro;; registro = Hash()) {
        if (!fFuenteDetalle(registro)) return true;
        SendDetalle(cGrupoFuente, Value(registro));
        // The column count is read again after each SendDetalle, since the record may have brought
        // new columns.
        std::string clave = LogicalDocumentRecordKey(aRegLine.Fila(aRegLine.size() - 1, aStructLine.size()), indices);
        const bool nuevo = aRegLine.size() > 1 && clave != anterior;
        // The batch closes at the first change of key past the limit, so it can exceed the limit
        // but doesn't split a document. With a limit of 3 and keys A, A, B, B, B, C it closes at
        // the sixth record, and C stays in the buffer as the batch's last range.
        if (nuevo && static_cast<std::int64_t>(aRegLine.size()) > nRegistrosTanda) return false;
        anterior = std::move(clave);
    }
}

TQvEngine& TQvEngine::SetDestinoDocumentosLogicos(std::function<bool(TDocumentoLogico&)> destino) {
    // With a destination set, documents are handed over one at a time instead of being joined, and
    // the run returns an empty document. A false from it stops the run.
    fDestinoDocumentos = std::move(destino);
    return *this;
}

TQvEngine& TQvEngine::SetPreparacionDocumentosLogicos(std::function<void(TDocumentoLogico&, int)> preparar) {
    // Called at the end of ComponerDocumentoLogico with the number of the worker that made the
    // document. With several workers the calls can overlap, so any state the function shares needs
    // its own protection.
    fPreparacionDocumentos = std::move(preparar);
    return *this;
}

TQvEngine& TQvEngine::SetAnexadoDocumentosLogicos(
    std::function<bool(TDocumentoRenderizable&, std::string&)> anexar) {
    // Called from the ordered step, one document after another. It has no effect when a
    // destination is set, because that path returns earlier.
    fAnexadoDocumentos = std::move(anexar);
    return *this;
}

TQvEngine& TQvEngine::SetTrabajosDocumentosLogicos(int n) {
    // Zero or a negative number gives one worker, and 1000 gives 256.
    nTrabajosDocumentos = std::clamp(n, 1, 256);
    return *this;
}

bool TQvEngine::SetParticionDocumentos(std::int64_t k, std::int64_t n) {
    // Shards are numbered from 0 to n - 1. A refused pair leaves the earlier setting in place.
    if (n < 1 || k < 0 || k >= n) return false;
    nParticion = k;
    nParticiones = n;
    return true;
}

Hash TQvEngine::PrimerRegistro(const Array& filas, std::int64_t nStart) const {
    TFilasDetalle una;
    // The record is copied into a buffer of its own, so the page generator builds a one-record
    // view instead of going over all the detail.
    CopiarFilas(una, filas, nStart, nStart);
    const Array registros = TGeneradorPaginas::RegistrosDetalle(TDatosRun{aStructVar, aRegVar, aStructLine, &una}, 1);
    return !registros.empty() && registros[0].IsHash() ? registros[0].AsHash() : Hash();
}

void TQvEngine::NombrarDocumento(TDocumentoLogico& d, const Array& filas, std::int64_t nStart,
                                 const std::vector<std::size_t>& indicesRuptura) const {
    d.hPrimerRegistro = PrimerRegistro(filas, nStart);
    const Array* primera = filas[static_cast<std::size_t>(nStart - 1)].ArrayPtr();
    for (std::size_t i : indicesRuptura) {
        const Value& v = primera && i < primera->size() ? (*primera)[i] : Value();
        // The values of the break fields are joined with a dash: "Norte" and "A1" give "Norte-A1".
        // While the name is still empty no dash is put in front.
        d.cNombre += (d.cNombre.empty() ? "" : "-") + ValueToText(v);
    }
}

void TQvEngine::CopiarFilas(TFilasDetalle& destino, const Array& aFilas, std::int64_t nStart, std::int64_t nEnd) {
    const std::int64_t n = static_cast<std::int64_t>(aFilas.size());
    // Both ends are 1-based and included, and are cut to the rows that exist. A range outside them
    // copies nothing.
    for (std::int64_t i = std::max<std::int64_t>(1, nStart); i <= std::min(n, nEnd); ++i) {
        const Array* valores = aFilas[static_cast<std::size_t>(i - 1)].ArrayPtr();
        std::vector<TFilasDetalle::Campo> campos;
        if (valores) {
            campos.reserve(valores->size());
            for (std::size_t c = 0; c < valores->size(); ++c) {
                // Nil cells are dropped, which brings a row back to the sparse form
                // AcumularDetalle builds. A row with nothing left is still added below, so the
                // records keep their numbers.
                if (!(*valores)[c].IsNil()) campos.emplace_back(static_cast<std::uint32_t>(c), (*valores)[c]);
            }
        }
        destino.Agregar(std::move(campos));
    }
}

// Gives a child engine the parent's variables and columns in full, but only the rows of its own
// range. The changes arrive already cut for that document.
void TQvEngine::CloneLogicalDocumentInput(TQvEngine& oEngine, const Array& aFilas, std::int64_t nStart,
                                          std::int64_t nEnd, Array aCambios) const {
    oEngine.aStructVar = aStructVar.Clone();
    oEngine.aRegVar = aRegVar.Clone();
    oEngine.hStructVarIndex = hStructVarIndex.Clone();
    oEngine.aStructLine = aStructLine.Clone();
    oEngine.hStructLineIndex = hStructLineIndex.Clone();
    oEngine.aRegLine.Clear();
    CopiarFilas(oEngine.aRegLine, aFilas, nStart, nEnd);
    oEngine.aDataVarChanges = std::move(aCambios);
    oEngine.hOpcionesRuntime = hOpcionesRuntime.Clone();
    // The cloned options still carry the parent's whole change list, so this has to come after the
    // clone and replace it with the document's own.
    oEngine.hOpcionesRuntime.Set("aDataVarChangesRuntime", oEngine.aDataVarChanges);
}

void TQvEngine::CongelarEntradaCompartida() {
    // Clones are shallow: every engine reads the values inside these, and a lookup into
    // a hash that is not frozen may build its index.
    const Array& filas = GetRegLine();
    // The rows are included because CopiarFilas reads them from the worker threads while the
    // documents are made.
    for (const Array* a : std::initializer_list<const Array*>{&aStructVar, &aRegVar, &aStructLine, &filas}) {
        Congelar(Value(*a));
    }
    for (const Hash* h : {&hStructVarIndex, &hStructLineIndex, &hOpcionesRuntime}) Congelar(Value(*h));
}

// One document on its way through the run: "empezar" gives it its index and changes, "hacer"
// builds it and "usar" hands it over and ends it. The pointer in entregado shares the same
// document as sub.
struct TQvEngine::DocumentoEnCurso {
    std::unique_ptr<TQvEngine> hijo;
    std::shared_ptr<TDocumentoRenderizable> sub;
    TDocumentoLogico entregado;
    Array aCambios;

    // Covers documents that were made but not used, as when the run stops before their turn.
    ~DocumentoEnCurso() { Terminar(); }
    // Ends the document, and its spool files with it.
    void Terminar() noexcept {
        // Both references held here are let go before the engine that made the document is ended.
        // All pointers are left null, so a second call, such as the destructor's after "usar",
        // does nothing.
        entregado.oDocumento.reset();
        sub.reset();
        if (hijo) hijo->End();
        hijo.reset();
    }
};

void TQvEngine::ComponerDocumentoLogico(DocumentoEnCurso& doc, const RangoLogico& rango, const Array& filas,
                                        std::int64_t desplazamiento, const std::vector<std::size_t>& indicesRuptura,
                                        int trabajador) const {
    // Runs on a worker thread, so it reads from this engine and writes to the child and to doc
    // alone.
    doc.hijo = std::make_unique<TQvEngine>();
    TQvEngine& hijo = *doc.hijo;
    hijo.cInputEncoding = cInputEncoding;
    hijo.cOutputEncoding = cOutputEncoding;
    if (cPlantillaMode == "PlantillaContent") {
        hijo.SetPlantillaContent(Value(cPlantillaContent));
    } else {
        hijo.SetPlantillaName(Value(cPlantilla));
    }
    // The same files are readable, and refused reads come back as this document's warnings.
    hijo.oAccesoFicheros = oAccesoFicheros->MismasRaices();
    // OpenJob empties the buffers and loads the break from the template. Both the input and the
    // switch below would be lost if they came before it.
    hijo.OpenJob();
    // Otherwise the child would load the same break and try to cut its own records again.
    hijo.DisableLogicalDocumentBreak();
    CloneLogicalDocumentInput(hijo, filas, rango.nStart, rango.nEnd, std::move(doc.aCambios));
    doc.sub = hijo.RunEngine();
    // The rest prepares what the host receives. Without a destination, the ordered step takes the
    // document straight from doc.sub.
    if (!fDestinoDocumentos) return;

    TDocumentoLogico& entregado = doc.entregado;
    // Positions in the batch become positions in the stream: an offset of 100 and a range of 1-5
    // give 101-105.
    entregado.nPrimerRegistro = desplazamiento + rango.nStart;
    entregado.nUltimoRegistro = desplazamiento + rango.nEnd;
    NombrarDocumento(entregado, filas, rango.nStart, indicesRuptura);
    entregado.oDocumento = doc.sub;
    // A document that failed is still delivered, with no document and a reason in cError, and the
    // host decides through its answer whether the run goes on.
    if (!doc.sub) entregado.cError = hijo.cLastError.empty() ? "No se ha podido generar el documento" : hijo.cLastError;
    if (fPreparacionDocumentos) fPreparacionDocumentos(entregado, trabajador);
}

void TQvEngine::DiagnosticosDocumentosLogicos(std::int64_t nTotal, std::int64_t nRegistros, std::int64_t nDocumentos,
                                              std::int64_t nPaginas, std::string_view cMotivo) {
    // A gap between the total and the last data line shows a run that stopped early, or one shard
    // of several, since the second figure counts only the records of the documents used here.
    hPaginationDiagnostics = Hash{{"nTotalDataLines", Value::Int(nTotal)},
                                  {"nLastDataLine", Value::Int(nRegistros)},
                                  {"nPages", Value::Int(nPaginas)},
                                  {"nLogicalDocuments", Value::Int(nDocumentos)},
                                  {"cTerminationReason", cMotivo},
                                  {"lLastPageSplit", false},
                                  {"nLastPageSplitPages", 0}};
}

std::shared_ptr<TDocumentoRenderizable> TQvEngine::GenerarDocumentosLogicos() {
    // From a source, records come in batches of whole documents; otherwise the job holds
    // them all and they are one batch.
    const bool deFuente = static_cast<bool>(fFuenteDetalle);
    // Records a host sent before the source are the stream's first.
    const std::int64_t enviados = static_cast<std::int64_t>(aRegLine.size());
    // Two records already sent and a source announcing 100 give 102. An unknown count stays at -1
    // and is raised to the records seen wherever it is reported.
    const std::int64_t total = !deFuente ? enviados : nRegistrosFuente < 0 ? -1 : enviados + nRegistrosFuente;
    std::int64_t hechos = 0;
    std::int64_t documentos = 0;
    std::int64_t leidos = 0;  // records of the stream before the batch's first
    std::int64_t paginas = 0;  // pages handed to the host (SetAnexadoDocumentosLogicos)
    std::shared_ptr<TDocumentoRenderizable> resultado;
    // Ends what was built and writes what the run did.
    const auto fallar = [&](std::string_view motivo) {
        // Used by the failure exits, so that none leaves a half-built document or a live source
        // behind. The caller gets a null pointer.
        if (resultado) resultado->End();
        resultado.reset();
        if (deFuente) TerminarFuente();
        DiagnosticosDocumentosLogicos(std::max(total, leidos), hechos, documentos, 0, motivo);
        return std::shared_ptr<TDocumentoRenderizable>();
    };
    // A document's shard is worked out as a share of the total, so without a total there is
    // nothing to divide.
    if (deFuente && nParticiones > 1 && total < 0) {
        cLastError = "Las particiones de documentos logicos requieren el numero de registros del detalle.";
        return fallar("stopped-before-all-data");
    }

    TCambiosDocumentoLogico cambios(aDataVarChanges);
    std::vector<std::size_t> indicesRuptura;
    std::size_t documentosAntes = 0;  // documents of the stream before the batch's first
    std::string_view motivo;
    // Without a source fin starts as true, so the loop makes a single pass over the records held.
    for (bool fin = !deFuente;;) {
        if (deFuente) {
            // Columns exist only once a record has arrived, so the first one is read here, before
            // the break fields are looked up. Later batches already start with the rows carried
            // over.
            if (aRegLine.empty()) {
                Hash primero;
                if (!fFuenteDetalle(primero)) {
                    fin = true;
                } else {
                    SendDetalle(cGrupoFuente, Value(primero));
                }
            }
            if (!aRegLine.empty() && indicesRuptura.empty()) {
                indicesRuptura = LogicalDocumentFieldIndexes(hLogicalDocumentBreak);
                // LogicalDocumentFieldIndexes has already left the missing fields in cLastError.
                if (indicesRuptura.empty()) return fallar("stopped-before-all-data");
            }
            if (!fin) fin = LeerTandaFuente(indicesRuptura);
        }
        std::vector<RangoLogico> rangos = LogicalDocumentRanges();
        if (rangos.empty()) {
            if (documentosAntes > 0) break;
            if (cLastError.empty()) cLastError = "No se han podido determinar los documentos logicos del detalle.";
            return fallar("stopped-before-all-data");
        }
        if (indicesRuptura.empty()) indicesRuptura = LogicalDocumentFieldIndexes(hLogicalDocumentBreak);
        // The batch's last document may go on in the records still to come.
        const std::size_t enTanda = fin ? rangos.size() : rangos.size() - 1;
        // Taken once a batch: asking for the records walks all of them.
        const Array& filas = GetRegLine();
        // Several workers are going to read these rows at the same time, so they are frozen before
        // any of them starts.
        if (deFuente && nTrabajosDocumentos > 1) Congelar(Value(filas));
        // Plain names: lambdas below capture them, which not every compiler allows of bindings.
        const auto particion = DocumentosDeParticion(rangos, enTanda, leidos, total, nParticion, nParticiones);
        // Both count documents within this batch; adding documentosAntes gives their place in the
        // stream.
        const std::size_t desde = particion.first, hasta = particion.second;
        // A document of a later shard was met: nothing more to read.
        const bool despues = hasta < enTanda;

        // The documents of earlier shards are only named: a shard's names are then those
        // one run of every shard gives (a name met before gets a suffix).
        for (std::size_t d = 0; fDestinoDocumentos && d < desde; ++d) {
            TDocumentoLogico otro;
            otro.lOtraParticion = true;
            otro.nIndice = static_cast<std::int64_t>(documentosAntes + d);
            otro.nPrimerRegistro = leidos + rangos[d].nStart;
            otro.nUltimoRegistro = leidos + rangos[d].nEnd;
            NombrarDocumento(otro, filas, rangos[d].nStart, indicesRuptura);
            // The host can stop the run here too, before any document of this shard has been made.
            if (!fDestinoDocumentos(otro)) return fallar("stopped-before-all-data");
        }

        // Documents are made on as many threads as asked and taken here one by one in
        // stream order, so that what follows is what one thread would do.
        const auto empezar = [&](std::size_t i, DocumentoEnCurso& doc) {
            const RangoLogico& rango = rangos[desde + i];
            // Task i is the document desde + i of the batch. With 10 documents in earlier batches
            // and desde at 2, the first task gets index 12, the same it would have in a run
            // without shards.
            doc.entregado.nIndice = static_cast<std::int64_t>(documentosAntes + desde + i);
            // Changes are cut by record numbers of the stream, hence the offset on both ends.
            doc.aCambios = cambios.Tramo(leidos + rango.nStart, leidos + rango.nEnd);
            // The base values may be shared by the next documents' changes.
            if (nTrabajosDocumentos > 1) Congelar(Value(doc.aCambios));
        };
        const auto hacer = [&](std::size_t i, int trabajador, DocumentoEnCurso& doc) {
            ComponerDocumentoLogico(doc, rangos[desde + i], filas, leidos, indicesRuptura, trabajador);
        };
        // Returns false to stop the run, having set motivo first, because the call to fallar after
        // the tasks reports it.
        const auto usar = [&](std::size_t i, DocumentoEnCurso& doc) {
            const RangoLogico& rango = rangos[desde + i];
            TQvEngine& hijo = *doc.hijo;
            if (fDestinoDocumentos) {
                // Each document goes to the host as it is made; none is kept here.
                if (doc.sub) oAvisosRun.Incorporar(hijo.oAvisosRun, 0);
                // Counted before the host answers, so the diagnostics include the document at
                // which it stopped.
                hechos += rango.nEnd - rango.nStart + 1;
                ++documentos;
                const bool seguir = fDestinoDocumentos(doc.entregado);
                // The document is ended as soon as the host's call returns, so the host has to
                // finish with it inside that call.
                doc.Terminar();
                if (!seguir) {
                    motivo = "stopped-before-all-data";
                    return false;
                }
                // With an unknown total, the records done so far stand in for it: after 40
                // records, progress reads 40 of 40.
                if (!NotifyProgress(Value::Int(hechos), Value::Int(std::max(total, hechos)), Value::Int(0), false)) {
                    lCanceled = true;
                    motivo = "canceled";
                    return false;
                }
                return true;
            }
            TDocumentoRenderizable* sub = doc.sub.get();
            if (!sub) {
                // Here a document that fails stops the whole run, because the joined result would
                // otherwise have a hole in it.
                cLastError = "No se ha podido generar el documento logico " + std::to_string(documentos + 1) +
                             (hijo.cLastError.empty() ? "." : ": " + hijo.cLastError);
                motivo = "stopped-before-all-data";
                return false;
            }
            // The pages before this document, by which its warnings are shifted. After documents
            // of 3 and 2 pages, the third starts from 5.
            const std::int64_t paginasAntes = fAnexadoDocumentos ? paginas : resultado ? resultado->TotalPaginas() : 0;
            const std::int64_t paginasDoc = sub->TotalPaginas();  // before its pages move
            if (!resultado) {
                // The result takes its size and paper height mode from the first document, so it
                // can't be created before that one is ready.
                resultado = std::make_shared<TDocumentoRenderizable>(Value(sub->nAncho), Value(sub->nAlto));
                resultado->Create();
                resultado->SetPaperHeightMode(Value(sub->cPaperHeightMode));
                resultado->SetAutoPageSpooling(Value::Int(TGeneradorPaginas::kLimiteSpoolAutomatico));
                // A large announced total sends pages to the spool from the start. An unknown
                // total doesn't reach the limit and relies on the automatic spooling set above.
                if (total >= TGeneradorPaginas::kRegistrosSpoolInmediato) resultado->EnablePageSpooling();
            }
            if (fAnexadoDocumentos) {
                resultado->CrecerHasta(*sub);
                std::string error;
                if (!fAnexadoDocumentos(*sub, error)) {
                    cLastError = error;
                    motivo = "stopped-before-all-data";
                    return false;
                }
                // On this path no pages are appended to the result, so its own count can't be used
                // and the sum is kept apart.
                paginas += paginasDoc;
            } else {
                resultado->AnexarDocumento(*sub);
                if (resultado->HasPageSpoolError()) {
                    cLastError = resultado->GetPageSpoolError();
                    motivo = "page-spool-error";
                    return false;
                }
            }
            for (const Hash::Entry& e : hijo.hPerformanceDiagnostics) {
                // Mode and total time describe a whole run, so those of one document are left out,
                // as is anything that is not a number.
                if (e.key.view() == "cMode" || e.key.view() == "nTotalMs" || !e.value.IsNumber()) continue;
                HashAddNumber(hPerformanceDiagnostics, e.key.view(), e.value.AsNumber());
            }
            oAvisosRun.Incorporar(hijo.oAvisosRun, paginasAntes);
            hechos += rango.nEnd - rango.nStart + 1;
            ++documentos;
            // Destroys the child engine, so its warnings and diagnostics have to be taken before
            // this point.
            doc.Terminar();
            if (!NotifyProgress(Value::Int(hechos), Value::Int(std::max(total, hechos)),
                                Value::Int(paginasAntes + paginasDoc), false)) {
                lCanceled = true;
                motivo = "canceled";
                return false;
            }
            return true;
        };
        const std::size_t ventana = 2 * static_cast<std::size_t>(nTrabajosDocumentos);
        if (!TTareasOrdenadas<DocumentoEnCurso>::Ejecutar(hasta - desde, nTrabajosDocumentos, ventana, empezar,
                                                          hacer, usar)) {
            return fallar(motivo);
        }
        if (fin || despues) {
            // Adds the final batch, so that leidos gives the full count of records read when the
            // total was not known.
            leidos += static_cast<std::int64_t>(aRegLine.size());
            break;
        }
        // The last document starts the next batch.
        const RangoLogico ultimo = rangos.back();
        TFilasDetalle siguen;
        CopiarFilas(siguen, filas, ultimo.nStart, ultimo.nEnd);
        aRegLine = std::move(siguen);
        // With 6 records in the batch and a last range of 6-6, leidos goes up by 5, so record 1 of
        // the next batch is record 6 of the stream.
        leidos += ultimo.nStart - 1;
        // The document carried over is not counted, because it will be the first of the next
        // batch.
        documentosAntes += enTanda;
    }
    if (deFuente) TerminarFuente();
    if (!resultado) {
        // Every document went to the host, or this shard holds none: an empty document.
        resultado = std::make_shared<TDocumentoRenderizable>(Value(0), Value(0));
        resultado->Create();
    }
    DiagnosticosDocumentosLogicos(std::max(total, leidos), hechos, documentos,
                                  fAnexadoDocumentos ? paginas : resultado->TotalPaginas(),
                                  "all-logical-documents-consumed");
    return resultado;
}

}  // namespace qv
