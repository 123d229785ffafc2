#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TCambiosDocumentoLogico.h"
#include "engine/facade/TQvEngine.h"
#include "tests/facade/FacadeTestUtil.h"

namespace qv {

struct TQvEngineLogicalAccess {
    // How documents of the given record counts fall into n shards: "[first, last) ..." per shard.
    static std::string Reparto(const std::vector<std::int64_t>& registros, std::int64_t n) {
        std::vector<TQvEngine::RangoLogico> r;
        std::int64_t inicio = 1;
        for (std::int64_t c : registros) {
            r.push_back({inicio, inicio + c - 1, std::to_string(r.size())});
            inicio += c;
        }
        std::string out;
        for (std::int64_t k = 0; k < n; ++k) {
            const auto [desde, hasta] = TQvEngine::DocumentosDeParticion(r, r.size(), 0, inicio - 1, k, n);
            out += (k ? " " : "") + std::to_string(desde) + "-" + std::to_string(hasta);
        }
        return out;
    }
    // The ranges as "1-2 3-3 ...".
    static std::string Rangos(TQvEngine& e) {
        std::string out;
        for (const auto& r : e.LogicalDocumentRanges()) {
            out += (out.empty() ? "" : " ") + std::to_string(r.nStart) + "-" + std::to_string(r.nEnd);
        }
        return out;
    }
    static std::string Clave(const Value& registro, const std::vector<std::size_t>& indices) {
        return TQvEngine::LogicalDocumentRecordKey(registro, indices);
    }
    static void Tanda(TQvEngine& e, std::int64_t n) { e.nRegistrosTanda = n; }
};

namespace {

using Access = TQvEngineLogicalAccess;
using facade_test::J;

Value Leer(const std::string& json) {
    const JsonReadResult r = JsonRead(json);
    EXPECT_TRUE(r.ok) << json;
    return r.value;
}

// ---- ranges ----

TEST(TQvEngineLogicalDocuments, RangesCutWhereverTheKeyChanges) {
    struct Caso {
        const char* registros;  // records of group L
        const char* campos;
        const char* rangos;
    } casos[] = {
        {R"([{"K": "A"}, {"K": "A"}, {"K": "B"}, {"K": "A"}])", "K", "1-2 3-3 4-4"},
        // Either field changing starts a document.
        {R"([{"C": 1, "F": 1}, {"C": 1, "F": 1}, {"C": 1, "F": 2}, {"C": 2, "F": 2}])", "C+F", "1-2 3-3 4-4"},
        {R"([{"K": 1}, {"K": 10}])", "K", "1-1 2-2"},
        // A number by its value, a text by its bytes.
        {R"([{"K": 1}, {"K": 1.0}, {"K": 1.00}, {"K": "1"}, {"K": "1 "}])", "K", "1-3 4-4 5-5"},
        // Empty values: "", a missing field (nil), 0 and "0" are four different keys.
        {R"([{"K": ""}, {"K": ""}, {"X": 1}, {"X": 2}, {"K": 0}, {"K": "0"}])", "K", "1-2 3-4 5-5 6-6"},
        {R"([{"K": true}, {"K": true}, {"K": false}])", "K", "1-2 3-3"},
        {R"([{"K": "A"}])", "K", "1-1"},
        {R"([{"K": "A"}, {"K": "A"}, {"K": "A"}])", "K", "1-3"},
    };
    for (const Caso& c : casos) {
        TQvEngine e;
        facade_test::OpenEmptyJob(e);
        for (const Value& r : Leer(c.registros).AsArray()) e.SendDetalle("L", r);
        e.SetLogicalDocumentBreak("L", c.campos);
        EXPECT_EQ(Access::Rangos(e), c.rangos) << c.registros;
        EXPECT_EQ(e.cLastError, "");
    }
}

TEST(TQvEngineLogicalDocuments, RecordKeysTellTypesApart) {
    const Value registro = Leer(R"(["a\"b", 2.50, null, true])");
    EXPECT_EQ(Access::Clave(registro, {0, 1, 2, 3, 9}), "\"a\\\"b\"\x1e" "2.5\x1eNIL\x1e.T.\x1eNIL");
    EXPECT_NE(Access::Clave(Leer(R"(["1"])"), {0}), Access::Clave(Leer("[1]"), {0}));
    EXPECT_NE(Access::Clave(Leer(R"(["NIL"])"), {0}), Access::Clave(Leer("[null]"), {0}));
}

TEST(TQvEngineLogicalDocuments, ABreakFieldWithoutAColumnIsNamed) {
    TQvEngine e;
    facade_test::OpenEmptyJob(e);
    e.SendDetalle("L", Hash{{"K", "A"}});
    e.SetLogicalDocumentBreak("l", "NOHAY+K");
    EXPECT_EQ(e.RunEngine(), nullptr);
    EXPECT_EQ(e.cLastError,
              "La ruptura logica de documentos requiere campos que no existen en el detalle L: {\"NOHAY\", \"K\"}");
    EXPECT_EQ(J(e.GetPerformanceDiagnostics().Get("cMode")), "\"logical-documents\"");
    EXPECT_EQ(J(e.GetPaginationDiagnostics()),
              R"({"nTotalDataLines":1,"nLastDataLine":0,"nPages":0,"nLogicalDocuments":0,)"
              R"("cTerminationReason":"stopped-before-all-data","lLastPageSplit":false,"nLastPageSplitPages":0})");
    e.End();
}

// ---- variable changes ----

TEST(TQvEngineLogicalDocuments, VariableChangesAreSeenFromEachSlice) {
    const Value cambios = Leer(R"([
        {"nIndiceDetalle": 5, "hVariables": {"D.V": "cinco"}},
        {"nIndiceDetalle": 2, "hVariables": {"D.V": "dos", "D.W": "w2"}},
        "not a change",
        {"nIndiceDetalle": 1, "hVariables": {"D.W": "w1"}},
        {"nIndiceDetalle": 9, "hVariables": {"D.V": "nueve"}}])");
    struct Caso {
        std::int64_t inicio, fin;
        const char* tramo;
    } casos[] = {
        // Changes inside the slice keep the order they were sent in.
        {1, 3, R"([{"nIndiceDetalle":2,"hVariables":{"D.V":"dos","D.W":"w2"}},)"
               R"({"nIndiceDetalle":1,"hVariables":{"D.W":"w1"}}])"},
        // Before the slice they are merged in the order they were sent, as a run applies
        // them: w1 (sent after w2) wins, and at record 9 "dos" (sent after "cinco").
        {4, 8, R"([{"nIndiceDetalle":0,"hVariables":{"D.W":"w1","D.V":"dos"}},)"
               R"({"nIndiceDetalle":2,"hVariables":{"D.V":"cinco"}}])"},
        {9, 9, R"([{"nIndiceDetalle":0,"hVariables":{"D.W":"w1","D.V":"dos"}}])"},
        {10, 12, R"([{"nIndiceDetalle":0,"hVariables":{"D.W":"w1","D.V":"nueve"}}])"},
    };
    TCambiosDocumentoLogico cursor(cambios.AsArray());
    for (const Caso& c : casos) {
        EXPECT_EQ(J(cursor.Tramo(c.inicio, c.fin)), c.tramo) << c.inicio;
        // A fresh cursor asked for the slice alone answers the same.
        EXPECT_EQ(J(TCambiosDocumentoLogico(cambios.AsArray()).Tramo(c.inicio, c.fin)), c.tramo) << c.inicio;
    }
    EXPECT_EQ(J(TCambiosDocumentoLogico(Array()).Tramo(1, 5)), "[]");
}

// ---- runs ----

// Two lines a page, a footer with the page of the document and the client variable.
// (The sums restarting per document show in tests/golden/run-logical-documents-page-x-of-y.)
constexpr const char* kFacturas = R"json({
  "nPaperWidth": 100, "nPaperHeight": 40,
  "hLogicalDocumentBreak": {"cDetailGroup": "L", "cSourceExpression": "L.FACTURA"},
  "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 5, "nTop": 5, "nWidth": 90, "nHeight": 12,
     "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
       {"nWidth": 90, "hContent": {"cType": "TText", "hObject": {"cText": "L.FACTURA"}}}]}]}}},
    {"cType": "TText", "cId": "pie", "nLeft": 5, "nTop": 30, "nWidth": 90, "nHeight": 5,
     "cText": "DATOS.CLIENTE + ' ' + Page() + '/' + TotalPages()"}
  ]})json";

// The footer of every page, " | " between pages.
std::string Pies(const std::shared_ptr<TDocumentoRenderizable>& doc) {
    if (!doc) return "null";
    std::string out;
    for (std::int64_t p = 1; p <= doc->TotalPaginas(); ++p) {
        for (const Value& r : doc->GetPagina(Value::Int(p)).Get("objetos").AsArray()) {
            if (ValueToText(HGet(r, "id", Value())) == "pie") {
                out += (out.empty() ? "" : " | ") + ValueToText(HGet(r, "texto", Value()));
            }
        }
    }
    return out;
}

// Invoices F1 (3 lines), F2 (1), F3 (2); client B from record 4 on.
void Facturas(TQvEngine& e) {
    e.SetEncodingUTF8();
    e.SetPlantillaContent(kFacturas);
    e.OpenJob();
    e.SendDataVar("DATOS", Hash{{"CLIENTE", "A"}});
    e.SendDataVarAt(3, "DATOS", Hash{{"CLIENTE", "B"}});
    const char* facturas[] = {"F1", "F1", "F1", "F2", "F3", "F3"};
    for (const char* f : facturas) e.SendDetalle("L", Hash{{"FACTURA", f}});
}

TEST(TQvEngineLogicalDocuments, EveryDocumentRestartsItsPagesAndSeesItsVariables) {
    TQvEngine e;
    Facturas(e);
    // An earlier run of the same job leaves nothing behind in the diagnostics.
    e.DisableLogicalDocumentBreak();
    ASSERT_TRUE(e.RunEngine());
    EXPECT_EQ(e.GetDocumento()->TotalPaginas(), 3);

    std::vector<std::string> log;
    e.SetProgressClock([t = std::int64_t{0}]() mutable { return t += 1000; });
    e.SetProgressCallback(Value(Callable([&log](std::span<const Value> a) {
        Array informe;
        for (const Value& v : a) informe.Add(v);
        log.push_back(J(Value(informe)));
        return Value(true);
    })));
    e.SetLogicalDocumentBreak("L", "FACTURA");
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc);
    // The client sent for record 4 is the second document's from its first page.
    EXPECT_EQ(Pies(doc), "A 1/2 | A 2/2 | B 1/1 | B 1/1");
    EXPECT_EQ(J(e.GetPerformanceDiagnostics().Get("cMode")), "\"logical-documents\"");
    EXPECT_EQ(J(e.GetPaginationDiagnostics()),
              R"({"nTotalDataLines":6,"nLastDataLine":6,"nPages":4,"nLogicalDocuments":3,)"
              R"("cTerminationReason":"all-logical-documents-consumed","lLastPageSplit":false,"nLastPageSplitPages":0})");
    // Progress runs over the whole stream, document after document.
    std::string todo;
    for (const std::string& s : log) todo += s;
    EXPECT_EQ(todo, "[0,6,0][3,6,2][4,6,3][6,6,4][6,6,4]");
    // The documents' own page executions are counted for the run.
    EXPECT_GE(ValueToInt(e.GetPerformanceDiagnostics().Get("nPageExecutions")), 4);
    e.End();
}

TEST(TQvEngineLogicalDocuments, CancellingBetweenDocumentsDropsEverything) {
    TQvEngine e;
    Facturas(e);
    e.SetProgressClock([t = std::int64_t{0}]() mutable { return t += 1000; });
    e.SetProgressCallback(Value(Callable([](std::span<const Value> a) { return Value(ValueToInt(a[0]) < 3); })));
    EXPECT_EQ(e.RunEngine(), nullptr);
    EXPECT_TRUE(e.WasCanceled());
    EXPECT_EQ(e.cLastError, "");
    EXPECT_EQ(J(e.GetPaginationDiagnostics()),
              R"({"nTotalDataLines":6,"nLastDataLine":3,"nPages":0,"nLogicalDocuments":1,)"
              R"("cTerminationReason":"canceled","lLastPageSplit":false,"nLastPageSplitPages":0})");
    e.End();
}

TEST(TQvEngineLogicalDocuments, ALargeStreamSpoolsFromItsFirstPage) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(R"({"nPaperWidth": 50, "nPaperHeight": 50,
        "aObjects": [{"cType": "TText", "cId": "t", "nWidth": 40, "nHeight": 5, "cText": "'x'"}]})");
    e.OpenJob();
    for (int i = 0; i < 20000; ++i) e.SendDetalle("L", Hash{{"K", i < 10000 ? "A" : "B"}});
    e.SetLogicalDocumentBreak("L", "K");
    const auto doc = e.RunEngine();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->IsPageSpooling());
    EXPECT_EQ(doc->TotalPaginas(), 2);
    EXPECT_EQ(ValueToInt(e.GetPaginationDiagnostics().Get("nLogicalDocuments")), 2);
    e.End();
}

// Invoices of 1 to 7 lines, a sum, the page of the document, a client variable that
// changes now and then, and a formula that fails on every third line (a warning with its
// pages): whatever the number of threads, the run is the same.
constexpr const char* kFacturasConAvisos = R"json({
  "nPaperWidth": 100, "nPaperHeight": 40,
  "hLogicalDocumentBreak": {"cDetailGroup": "L", "aFields": ["FACTURA"]},
  "hAcumVars": {"total": {"tipo": "numero", "formula": "L.IMPORTE"}},
  "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 5, "nTop": 5, "nWidth": 90, "nHeight": 12,
     "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
       {"nWidth": 45, "hContent": {"cType": "TText", "hObject":
         {"cText": "L.FACTURA + ' ' + Str(L.IMPORTE / IIF(L.N = 3, 'x', 1))"}}},
       {"nWidth": 45, "hContent": {"cType": "TText", "hObject": {"cText": "Str(SUM.total, 8, 2)"}}}]}]}}},
    {"cType": "TText", "cId": "pie", "nLeft": 5, "nTop": 30, "nWidth": 90, "nHeight": 5,
     "cText": "DATOS.CLIENTE + ' ' + Page() + '/' + TotalPages()"}
  ]})json";

struct RunDeTrabajos {
    std::string paginas, paginacion, avisos, progreso, error, destino;
};

struct ComoCorrer {
    int trabajos = 1;
    std::function<bool(std::int64_t)> seguir = nullptr;
    std::int64_t tanda = 0;  // > 0: the records come from a source, in batches of this size
    std::int64_t particion = 0, particiones = 1;
    bool destino = false;   // documents to a destination instead of one document
    bool sinRuptura = false;
    bool anexado = false;   // pages handed over as each document is made
};

RunDeTrabajos CorrerFacturas(int facturas, const ComoCorrer& como) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(kFacturasConAvisos);
    e.OpenJob();
    e.SendDataVar("DATOS", Hash{{"CLIENTE", "A"}});
    std::vector<Hash> registros;
    for (int f = 1; f <= facturas; ++f) {
        if (f % 5 == 0) {
            e.SendDataVarAt(static_cast<std::int64_t>(registros.size()) + 1, "DATOS",
                            Hash{{"CLIENTE", "C" + std::to_string(f)}});
        }
        for (int n = 1; n <= 1 + (f * 3) % 7; ++n) {
            registros.push_back(Hash{{"FACTURA", "F" + std::to_string(f)}, {"N", n}, {"IMPORTE", Value::Num(n * 1.25, 2)}});
        }
    }
    if (como.tanda > 0) {
        // The columns first, as a host streaming its records sends them.
        e.SendDetalleSchema("L", registros[0]);
        TQvEngineLogicalAccess::Tanda(e, como.tanda);
        e.SetFuenteDetalle("L", [&registros, i = std::size_t{0}](Hash& r) mutable {
            if (i == registros.size()) return false;
            r = registros[i++];
            return true;
        }, static_cast<std::int64_t>(registros.size()));
    } else {
        for (const Hash& r : registros) e.SendDetalle("L", r);
    }
    if (como.sinRuptura) e.DisableLogicalDocumentBreak();
    e.SetTrabajosDocumentosLogicos(como.trabajos);
    e.SetParticionDocumentos(como.particion, como.particiones);
    RunDeTrabajos r;
    if (como.destino) {
        e.SetDestinoDocumentosLogicos([&r](TQvEngine::TDocumentoLogico& d) {
            r.destino += std::to_string(d.nIndice) + ":" + std::to_string(d.nPrimerRegistro) + "-" +
                         std::to_string(d.nUltimoRegistro) + ":" + d.cNombre + ":" + J(Value(d.hPrimerRegistro)) + ":" +
                         std::to_string(d.oDocumento ? d.oDocumento->TotalPaginas() : -1) + " ";
            return true;
        });
    }
    if (como.anexado) {
        e.SetAnexadoDocumentosLogicos([&r](TDocumentoRenderizable& d, std::string&) {
            for (std::int64_t p = 1; p <= d.TotalPaginas(); ++p) r.paginas += J(Value(d.GetPagina(Value::Int(p))));
            return true;
        });
    }
    e.SetProgressClock([t = std::int64_t{0}]() mutable { return t += 1000; });
    e.SetProgressCallback(Value(Callable([&r, seguir = como.seguir](std::span<const Value> a) {
        Array informe;
        for (const Value& v : a) informe.Add(v);
        r.progreso += J(Value(informe));
        return Value(!seguir || seguir(ValueToInt(a[0])));
    })));
    const auto doc = e.RunEngine();
    if (doc) {
        EXPECT_TRUE(!como.anexado || doc->TotalPaginas() == 0);
        for (std::int64_t p = 1; p <= doc->TotalPaginas(); ++p) r.paginas += J(Value(doc->GetPagina(Value::Int(p))));
    }
    r.paginacion = J(e.GetPaginationDiagnostics());
    r.avisos = J(Value(e.GetWarningDiagnostics()));
    r.error = e.cLastError;
    e.End();
    return r;
}

void IgualQue(const RunDeTrabajos& otro, const RunDeTrabajos& uno, const std::string& como) {
    EXPECT_EQ(otro.paginas, uno.paginas) << como;
    EXPECT_EQ(otro.paginacion, uno.paginacion) << como;
    EXPECT_EQ(otro.avisos, uno.avisos) << como;
    EXPECT_EQ(otro.progreso, uno.progreso) << como;
    EXPECT_EQ(otro.destino, uno.destino) << como;
    EXPECT_EQ(otro.error, uno.error) << como;
}

TEST(TQvEngineLogicalDocuments, AnyNumberOfThreadsMakesTheSameRun) {
    const RunDeTrabajos uno = CorrerFacturas(40, {});
    ASSERT_FALSE(uno.paginas.empty()) << uno.error;
    EXPECT_NE(uno.avisos.find("\"nPaginas\":"), std::string::npos) << uno.avisos;
    EXPECT_NE(uno.paginas.find("C35 1/"), std::string::npos);
    for (int trabajos : {2, 4, 7}) IgualQue(CorrerFacturas(40, {.trabajos = trabajos}), uno, std::to_string(trabajos));
    // Cancelled half way: the same report of what was done, whatever ran ahead.
    const auto hastaLaMitad = [](std::int64_t registro) { return registro < 80; };
    const RunDeTrabajos cancelado = CorrerFacturas(40, {.seguir = hastaLaMitad});
    EXPECT_NE(cancelado.paginacion.find("\"canceled\""), std::string::npos) << cancelado.paginacion;
    for (int trabajos : {2, 4}) {
        const RunDeTrabajos otro = CorrerFacturas(40, {.trabajos = trabajos, .seguir = hastaLaMitad});
        IgualQue(otro, cancelado, "cancelled, " + std::to_string(trabajos));
        EXPECT_EQ(otro.paginas, "");
    }
}

// Records pulled from a source in batches of whole documents make the run that the same
// records sent first make: whatever the batch size, the threads, the shard or the
// destination. Batches of 1 carry a document into almost every batch; one of 1000 holds
// the whole stream.
TEST(TQvEngineLogicalDocuments, ASourceReadInBatchesMakesTheRunOfTheRecordsSentFirst) {
    for (bool destino : {false, true}) {
        for (std::int64_t particiones : {1, 3}) {
            for (std::int64_t k = 0; k < particiones; ++k) {
                const RunDeTrabajos uno =
                    CorrerFacturas(40, {.particion = k, .particiones = particiones, .destino = destino});
                ASSERT_TRUE(destino || !uno.paginas.empty()) << uno.error;
                for (std::int64_t tanda : {1, 5, 23, 1000}) {
                    for (int trabajos : {1, 3}) {
                        const std::string como = "batch " + std::to_string(tanda) + ", " + std::to_string(trabajos) +
                                                 " threads, shard " + std::to_string(k) + "/" +
                                                 std::to_string(particiones) + (destino ? ", destination" : "");
                        IgualQue(CorrerFacturas(40, {.trabajos = trabajos,
                                                     .tanda = tanda,
                                                     .particion = k,
                                                     .particiones = particiones,
                                                     .destino = destino}),
                                 uno, como);
                    }
                }
            }
        }
    }
    // Without a break the source is read whole first: one document of every record.
    const RunDeTrabajos entero = CorrerFacturas(12, {.sinRuptura = true});
    ASSERT_FALSE(entero.paginas.empty()) << entero.error;
    IgualQue(CorrerFacturas(12, {.tanda = 5, .sinRuptura = true}), entero, "no break");
    // Cancelled half way through a stream.
    const auto hastaLaMitad = [](std::int64_t registro) { return registro < 80; };
    IgualQue(CorrerFacturas(40, {.trabajos = 2, .seguir = hastaLaMitad, .tanda = 7}),
             CorrerFacturas(40, {.seguir = hastaLaMitad}), "cancelled");
}

// Pages handed over as each document is made are the joined run's, with its warnings,
// progress and diagnostics; a host that cannot take them stops the run with its reason.
TEST(TQvEngineLogicalDocuments, PagesHandedOverAsMadeAreThoseOfTheJoinedRun) {
    const RunDeTrabajos unido = CorrerFacturas(40, {});
    for (int trabajos : {1, 3}) {
        IgualQue(CorrerFacturas(40, {.trabajos = trabajos, .anexado = true}), unido, "handed over");
        IgualQue(CorrerFacturas(40, {.trabajos = trabajos, .tanda = 9, .anexado = true}), unido, "from a source");
    }
    TQvEngine e;
    Facturas(e);
    int dados = 0;
    e.SetAnexadoDocumentosLogicos([&dados](TDocumentoRenderizable&, std::string& error) {
        if (++dados < 2) return true;
        error = "disco lleno";
        return false;
    });
    EXPECT_EQ(e.RunEngine(), nullptr);
    EXPECT_EQ(e.cLastError, "disco lleno");
    EXPECT_EQ(ValueToText(e.GetPaginationDiagnostics().Get("cTerminationReason")), "stopped-before-all-data");
    e.End();
}

// An invoice job whose records are to come from a source: its variables and columns.
void FacturasDeFuente(TQvEngine& e) {
    e.SetEncodingUTF8();
    e.SetPlantillaContent(kFacturasConAvisos);
    e.OpenJob();
    e.SendDataVar("DATOS", Hash{{"CLIENTE", "A"}});
    e.SendDetalleSchema("L", Hash{{"FACTURA", "F1"}, {"N", 1}, {"IMPORTE", 1}});
}

TEST(TQvEngineLogicalDocuments, ASourceIsReadOnce) {
    TQvEngine e;
    FacturasDeFuente(e);
    TQvEngineLogicalAccess::Tanda(e, 2);
    e.SetFuenteDetalle("L", [n = 0](Hash& r) mutable {
        if (n++ >= 9) return false;
        r = Hash{{"FACTURA", "F" + std::to_string(n / 3)}, {"N", n}, {"IMPORTE", 1}};
        return true;
    }, 9);
    ASSERT_TRUE(e.RunEngine()) << e.cLastError;
    EXPECT_EQ(ValueToInt(e.GetPaginationDiagnostics().Get("nLogicalDocuments")), 4);
    // Nothing of the stream is left for another run, not even its last batch.
    EXPECT_EQ(e.RunEngine(), nullptr);
    EXPECT_EQ(e.cLastError, "No se han podido determinar los documentos logicos del detalle.");
    e.End();
}

TEST(TQvEngineLogicalDocuments, AnEmptySourceAndShardsWithoutACountAreErrors) {
    for (const bool conRegistros : {false, true}) {
        TQvEngine e;
        FacturasDeFuente(e);
        e.SetFuenteDetalle("L", [conRegistros, n = 0](Hash& r) mutable {
            if (!conRegistros || n++ > 3) return false;
            r = Hash{{"FACTURA", "F1"}, {"N", n}, {"IMPORTE", 1}};
            return true;
        }, -1);
        if (conRegistros) e.SetParticionDocumentos(1, 2);
        EXPECT_EQ(e.RunEngine(), nullptr);
        EXPECT_EQ(e.cLastError, conRegistros
                                    ? "Las particiones de documentos logicos requieren el numero de registros del detalle."
                                    : "No se han podido determinar los documentos logicos del detalle.");
        e.End();
    }
}

TEST(TQvEngineLogicalDocuments, ThreadsPrepareDocumentsAndTheDestinationTakesThemInOrder) {
    for (int trabajos : {1, 3}) {
        TQvEngine e;
        Facturas(e);
        for (int k = 0; k < 30; ++k) e.SendDetalle("L", Hash{{"FACTURA", "G" + std::to_string(k)}});
        e.SetTrabajosDocumentosLogicos(trabajos);
        std::mutex m;
        std::set<int> trabajadores;
        e.SetPreparacionDocumentosLogicos([&](TQvEngine::TDocumentoLogico& d, int w) {
            // The document is whole here, before its turn.
            d.hPreparacion.Set("nPaginas", Value::Int(d.oDocumento ? d.oDocumento->TotalPaginas() : -1));
            std::lock_guard<std::mutex> lock(m);
            trabajadores.insert(w);
        });
        std::string recibidos;
        e.SetDestinoDocumentosLogicos([&](TQvEngine::TDocumentoLogico& d) {
            recibidos += std::to_string(d.nIndice) + ":" + d.cNombre + ":" + J(d.hPreparacion.Get("nPaginas")) + " ";
            return d.nIndice < 20;  // stops after the 21st
        });
        EXPECT_EQ(e.RunEngine(), nullptr);
        std::string esperado = "0:F1:2 1:F2:1 2:F3:1 ";
        for (int k = 0; k < 18; ++k) esperado += std::to_string(k + 3) + ":G" + std::to_string(k) + ":1 ";
        EXPECT_EQ(recibidos, esperado) << trabajos;
        EXPECT_EQ(ValueToText(e.GetPaginationDiagnostics().Get("cTerminationReason")), "stopped-before-all-data");
        for (int w : trabajadores) EXPECT_TRUE(w >= 0 && w < trabajos) << w;
        e.End();
    }
}

// Shards are contiguous runs of documents that together hold every document once,
// balanced by records.
TEST(TQvEngineLogicalDocuments, ShardsCutTheDocumentsIntoContiguousRunsBalancedByRecords) {
    const struct {
        const char* nombre;
        std::vector<std::int64_t> registros;
        std::int64_t n;
        const char* reparto;  // [first, last) per shard
    } casos[] = {
        {"even documents", {5, 5, 5, 5}, 2, "0-2 2-4"},
        {"one shard", {5, 5, 5}, 1, "0-3"},
        {"more shards than documents", {3, 3}, 4, "0-1 1-1 1-2 2-2"},
        {"one huge document first", {100, 1, 1, 1}, 2, "0-1 1-4"},
        {"one huge document last", {1, 1, 1, 100}, 2, "0-4 4-4"},
        // Half the records are in the last document: it is the second shard alone.
        {"by records, not by documents", {1, 1, 1, 1, 1, 5}, 2, "0-5 5-6"},
        {"no documents", {}, 3, "0-0 0-0 0-0"},
    };
    for (const auto& c : casos) EXPECT_EQ(TQvEngineLogicalAccess::Reparto(c.registros, c.n), c.reparto) << c.nombre;
}

TEST(TQvEngineLogicalDocuments, OnlyShardsThatExistAreAccepted) {
    TQvEngine e;
    EXPECT_TRUE(e.SetParticionDocumentos(0, 1));
    EXPECT_TRUE(e.SetParticionDocumentos(3, 4));
    EXPECT_FALSE(e.SetParticionDocumentos(4, 4));
    EXPECT_FALSE(e.SetParticionDocumentos(-1, 4));
    EXPECT_FALSE(e.SetParticionDocumentos(0, 0));
}

}  // namespace
}  // namespace qv
