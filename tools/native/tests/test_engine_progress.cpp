// Self-checking test of the engine's progress reports, cancellation and record
// suppression through the public facade. Prints one line per failed check and a summary
// line; the exit code is the number of failed checks.
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"

namespace {

using qv::Array;
using qv::Hash;
using qv::TDocumentoRenderizable;
using qv::TQvEngine;
using qv::Value;

using Documento = std::shared_ptr<TDocumentoRenderizable>;

// One callback invocation.
struct Informe {
    // The three numbers arrive in this order: records done, records in all, pages so far. Zero
    // also stands for an argument that was missing or not a number.
    std::int64_t line = 0;
    std::int64_t total = 0;
    std::int64_t pages = 0;
};
using Log = std::vector<Informe>;

// Builds a document with one table whose detail line prints only when its condition holds, so a
// record can be received and counted without giving a row. The TotalPages() variant makes the
// condition depend on the final page count, which is what TestMultiplePasses exercises.
Hash ProgressTemplate(bool withTotalPages) {
    std::string condicion = "LINEAS.VISIBLE == 1";
    if (withTotalPages) condicion += " .AND. TotalPages() > 0";
    const Hash texto{{"cText", "LINEAS.TEXTO"}, {"cFontFamily", "Arial"}, {"nFontSize", 8}};
    const Hash celda{{"nWidth", Value::Num(76.0, 1)}, {"hContent", Hash{{"cType", "TText"}, {"hObject", texto}}}};
    const Hash linea{{"cName", "Detail"},
                     {"nHeight", Value::Num(3.0, 1)},
                     {"cConditionFormula", condicion},
                     {"aCells", Array{Value(celda)}}};
    // Gives a section without lines, for the four sections that the test leaves blank.
    const auto vacia = [] { return Hash{{"aLines", Array()}}; };
    const Hash secciones{{"header", vacia()},
                         {"detail", Hash{{"aLines", Array{Value(linea)}}}},
                         {"footer", vacia()},
                         {"groupHeader", vacia()},
                         {"groupFooter", vacia()}};
    const Hash tabla{{"cType", "TTable"},
                     {"cId", "progress_table"},
                     {"nLeft", Value::Num(2.0, 1)},
                     {"nTop", Value::Num(2.0, 1)},
                     {"nWidth", Value::Num(76.0, 1)},
                     {"nHeight", Value::Num(46.0, 1)},
                     {"hSections", secciones}};
    return Hash{{"cType", "TDocument"},   {"cFormatVersion", "1.0"}, {"cTemplateName", "Progress report"},
                {"nPaperWidth", 80},      {"nPaperHeight", 50},      {"aObjects", Array{Value(tabla)}}};
}

// Returns an engine with the template loaded, the job open and all records sent, but not yet run.
// That leaves room to set a callback before RunEngine; the caller has to call End.
std::unique_ptr<TQvEngine> CreateReportEngine(std::int64_t count, std::int64_t step, bool withTotalPages) {
    auto engine = std::make_unique<TQvEngine>();
    engine->Create();
    engine->SetEncodingUTF8();
    engine->SetPlantillaContent(qv::JsonWrite(Value(ProgressTemplate(withTotalPages)), true));
    engine->OpenJob();
    for (std::int64_t i = 1; i <= count; ++i) {
        // A step of 1 or less shows every record, and testing that first also keeps the remainder
        // from dividing by zero. With step 10, records 10, 20, 30 and so on are visible.
        const bool visible = step <= 1 || i % step == 0;
        engine->SendDetalle("LINEAS", Hash{{"TEXTO", "Linea " + std::to_string(i)}, {"VISIBLE", visible ? 1 : 0}});
    }
    return engine;
}

// Checks the index and the type before reading, so a short or odd argument list gives zeros
// instead of a bad access. Decimals are cut off.
Informe Leer(std::span<const Value> a) {
    const auto arg = [&a](std::size_t i) {
        return i < a.size() && a[i].IsNumber() ? a[i].AsNumber().Trunc() : std::int64_t{0};
    };
    return Informe{arg(0), arg(1), arg(2)};
}

// RecordProgress: appends and answers true.
Value RecordProgress(Log& log) {
    // Holds a reference to the log, which must outlive the engine that keeps the callback. The
    // tests declare the log first, so it is destroyed last.
    return Value(qv::Callable([&log](std::span<const Value> a) {
        log.push_back(Leer(a));
        return Value(true);
    }));
}

// RecordProgressUntil: appends and answers line < limit.
Value RecordProgressUntil(Log& log, std::int64_t limit) {
    return Value(qv::Callable([&log, limit](std::span<const Value> a) {
        log.push_back(Leer(a));
        return Value(log.back().line < limit);
    }));
}

// Lines must stay between 0 and the total, and neither lines nor pages may go down from one report
// to the next; equal neighbours are fine. An empty log passes, so the tests also call
// ProgressEndsAt or check that the log has entries.
bool ProgressIsMonotonic(const Log& log) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].line < 0 || log[i].line > log[i].total) return false;
        if (i > 0 && (log[i].line < log[i - 1].line || log[i].pages < log[i - 1].pages)) return false;
    }
    return true;
}

// Both the line and the total of the last report must equal n, so a run that stops early or
// miscounts its records fails.
bool ProgressEndsAt(const Log& log, std::int64_t n) {
    return !log.empty() && log.back().line == n && log.back().total == n;
}

// A missing document or an empty log counts as a mismatch, which keeps last entry and page count
// from being read when they do not exist.
bool ProgressPagesMatch(const Log& log, const Documento& document) {
    return !log.empty() && document && log.back().pages == document->TotalPaginas();
}

// Starts from 0, so an empty log gives 0 and fails a check for a positive limit.
std::int64_t MaxProgressLine(const Log& log) {
    std::int64_t max = 0;
    for (const Informe& i : log) max = std::max(max, i.line);
    return max;
}

// Counts printed rows by the ids of their text objects, which start with the table's cId from
// ProgressTemplate. Changing that id there without changing it here would make the count zero.
std::int64_t CountDetailTexts(const Documento& document) {
    if (!document) return 0;
    std::int64_t n = 0;
    for (const Value& pagina : document->GetPaginas()) {
        // Kept in a local because lista points into it. A page that is not a hash gives an empty
        // value, whose array pointer is null, and the page is skipped.
        const Value objetos = pagina.IsHash() ? pagina.HashPtr()->Get("objetos") : Value();
        const Array* lista = objetos.ArrayPtr();
        if (!lista) continue;
        for (const Value& r : *lista) {
            const Value id = r.IsHash() ? r.HashPtr()->Get("id") : Value();
            if (!id.IsString()) continue;
            const std::string_view s = id.AsStringView();
            if (s.starts_with("progress_table_detail_r") && s.ends_with("_text")) ++n;
        }
    }
    return n;
}

// Paper size and pages as one JSON text, so two documents can be compared with ==. A null document
// gives an empty text.
std::string DocumentSignature(const Documento& document) {
    if (!document) return "";
    return qv::JsonWrite(Value(Hash{{"nAncho", Value(document->nAncho)},
                                    {"nAlto", Value(document->nAlto)},
                                    {"aPaginas", document->GetPaginas()}}));
}

// Returns 1 for a failure and 0 otherwise, so that callers can add up the results and go on to the
// next check.
int AssertTrue(const std::string& name, bool value) {
    if (value) return 0;
    std::cout << "FAIL " << name << "\n";
    return 1;
}

int TestWithoutCallback() {
    int failures = 0;
    std::unique_ptr<TQvEngine> a = CreateReportEngine(80, 1, false);
    const Documento docA = a->RunEngine();
    // Also gives the comparison below its meaning: two null documents would have equal, empty
    // signatures.
    failures += AssertTrue("sin callback genera documento", docA != nullptr);
    failures += AssertTrue("sin callback no cancela", !a->WasCanceled());
    // Taken before End, while the first run is still open, and kept as text so that it does not
    // depend on that engine afterwards.
    const std::string firmaA = DocumentSignature(docA);
    a->End();

    Log log;
    std::unique_ptr<TQvEngine> b = CreateReportEngine(80, 1, false);
    b->SetProgressCallback(RecordProgress(log));
    const Documento docB = b->RunEngine();
    // Same records, same template: the only difference between the runs is the callback, so any
    // difference in the signature comes from it.
    failures += AssertTrue("callback no altera IR", DocumentSignature(docB) == firmaA);
    b->End();
    return failures;
}

int TestNormalProgress() {
    int failures = 0;
    Log log;
    std::unique_ptr<TQvEngine> engine = CreateReportEngine(80, 1, false);
    engine->SetProgressCallback(RecordProgress(log));
    const Documento doc = engine->RunEngine();
    failures += AssertTrue("callback normal invocado", !log.empty());
    failures += AssertTrue("callback normal monotono", ProgressIsMonotonic(log));
    failures += AssertTrue("callback normal documento", doc != nullptr);
    // All 80 records are visible here, so the last report must read 80 of 80.
    failures += AssertTrue("callback normal total", ProgressEndsAt(log, 80));
    failures += AssertTrue("callback normal paginas", ProgressPagesMatch(log, doc));
    failures += AssertTrue("callback normal no cancela", !engine->WasCanceled());
    engine->End();
    return failures;
}

int TestSuppressedRecords() {
    int failures = 0;
    Log log;
    // Sends 1000 records and shows each tenth, which makes 1000 / 10 = 100 printed rows. Progress
    // must still end at 1000, since it counts the records received and not those printed.
    std::unique_ptr<TQvEngine> engine = CreateReportEngine(1000, 10, false);
    engine->SetProgressCallback(RecordProgress(log));
    const Documento doc = engine->RunEngine();
    failures += AssertTrue("suprimidos generan documento", doc != nullptr);
    failures += AssertTrue("suprimidos total recibido", ProgressEndsAt(log, 1000));
    failures += AssertTrue("suprimidos progreso monotono", ProgressIsMonotonic(log));
    failures += AssertTrue("suprimidos solo imprimen visibles", CountDetailTexts(doc) == 100);
    engine->End();
    return failures;
}

int TestCancellation() {
    int failures = 0;
    Log log;
    std::unique_ptr<TQvEngine> engine = CreateReportEngine(200, 1, false);
    engine->SetProgressCallback(RecordProgressUntil(log, 20));
    const Documento doc = engine->RunEngine();
    // A canceled run gives no document, sets the flag and leaves the error text empty; the flag is
    // how a caller tells it from a failure.
    failures += AssertTrue("cancelacion devuelve NIL", doc == nullptr);
    failures += AssertTrue("cancelacion queda marcada", engine->WasCanceled());
    failures += AssertTrue("cancelacion sin error alarmante", engine->cLastError.empty());
    // At least 20 instead of exactly 20, because reports need not come for each record and the
    // first one past the limit may be higher.
    failures += AssertTrue("cancelacion alcanza limite", MaxProgressLine(log) >= 20);
    engine->End();
    return failures;
}

int TestMultiplePasses() {
    int failures = 0;
    Log log;
    std::unique_ptr<TQvEngine> engine = CreateReportEngine(80, 1, true);
    engine->SetProgressCallback(RecordProgress(log));
    const Documento doc = engine->RunEngine();
    failures += AssertTrue("multipasada genera documento", doc != nullptr);
    // Laying out the report more than once must not show: a later pass that started again from
    // record 0 would make the line go down and fail here.
    failures += AssertTrue("multipasada no retrocede", ProgressIsMonotonic(log));
    failures += AssertTrue("multipasada termina total", ProgressEndsAt(log, 80));
    failures += AssertTrue("multipasada paginas finales", ProgressPagesMatch(log, doc));
    engine->End();
    return failures;
}

int TestLabelProgress() {
    int failures = 0;
    Log log;
    // Relative to the working directory, so the program has to be started from the directory that
    // contains "tools".
    const std::string fixture = std::string("tools") + qv::kPathSeparator + "native" + qv::kPathSeparator + "tests" +
                                qv::kPathSeparator + "fixtures" + qv::kPathSeparator + "api_label.lbl";
    TQvEngine engine{Value(fixture)};
    engine.Create();
    engine.OpenJob();
    for (int i = 1; i <= 9; ++i) engine.SendDetalle("LINEAS", Hash{{"NOMBRE", "Etiqueta " + std::to_string(i)}});
    // Set after the records are sent; progress is reported while the engine runs, so nothing is
    // missed.
    engine.SetProgressCallback(RecordProgress(log));
    const Documento doc = engine.RunEngine();
    failures += AssertTrue("etiquetas generan documento", doc != nullptr);
    failures += AssertTrue("etiquetas terminan total", ProgressEndsAt(log, 9));
    failures += AssertTrue("etiquetas paginas finales", ProgressPagesMatch(log, doc));
    engine.End();
    return failures;
}

}  // namespace

int main() {
    // The engine's upper-casing always uses the Spanish Windows-1252 table: nothing to select.
    int failures = 0;
    // Each test builds its own engine and log, so they do not depend on their order and a failure
    // in one does not stop the others.
    failures += TestWithoutCallback();
    failures += TestNormalProgress();
    failures += TestSuppressedRecords();
    failures += TestCancellation();
    failures += TestMultiplePasses();
    failures += TestLabelProgress();
    if (failures == 0) {
        std::cout << "TQvEngine progress OK\n";
    } else {
        std::cout << "TQvEngine progress FAIL: " << failures << "\n";
    }
    // There are 24 checks in all, so the count fits in the eight bits that a process exit status
    // carries; from 256 on it could wrap to 0 and look like success.
    return failures;
}
