/*
 * Runs whole reports through the engine and checks the chosen execution mode, the page texts, the
 * diagnostics, the progress reports and the spooled page files. Most tests build a Trabajo, which
 * opens a job, sends numbered records and puts a record-consuming object first in the runtime
 * template; RunEngine then composes pages, and Textos and Pie read them back. The order matters:
 * the template is set before OpenJob, records follow it, and options of the consumer or the
 * progress hooks are set before RunEngine. A Registro installs a fake clock, so what progress lets
 * through does not depend on real time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"
#include "tests/tools/SpoolDirTest.h"

namespace qv {

// Forwards to an engine function so the index test at the end can call it directly. It stands
// outside the unnamed namespace, because a type declared inside one could not be named from
// another source file.
struct TQvEngineFinalizeAccess {
    static std::int64_t Indice(std::string_view id) { return TQvEngine::IndiceRegistroRender(id); }
};

namespace {

// Stands in for a table, which is what consumes detail records page by page: prints
// up to `porPagina` records from the first one not yet consumed, marks them consumed,
// reports each to progress, stops before "nRegistroFinRuntime", and on the known last
// page gives up one line to a closing line.
class ConsumidorRegistros : public TObjectBase {
  public:
    // Records a page can hold. Zero makes a page that consumes nothing, which is how the stalled
    // run is produced.
    int porPagina = 10;
    // When set, the closing line takes the place of one record, so a page composed as the last one
    // holds fewer records than the same page composed as a middle one.
    bool cierreEnUltima = false;
    // Compared with the zero-based record index; the default of -1 matches no record.
    std::int64_t errorEnRegistro = -1;  // a critical composition error when reached

    bool ConsumeRegistrosDetalle() const override { return true; }

    // Composes one page. The engine passes the first unconsumed index in the options, and this
    // method answers through the context, record by record, how far it got; the returned array
    // holds only the drawn texts. Consumption therefore has to be marked here, or the next page
    // could not start further on.
    Value GenerarRenderizable(IContextoObjeto& c) override {
        // A cast to a reference throws std::bad_cast when the context is of another type, so a
        // wrong context fails the test at once.
        auto& ctx = dynamic_cast<TContextoEjecucion&>(c);
        const Hash& o = ctx.GetOpciones();
        const std::int64_t base = ValueToInt(o.Get("nRegistroBase"));
        const Array* registros = o.Get("aRegistrosDetalleRuntime").ArrayPtr();
        // Without a record list the end is 0, so the loop below does not run and the null pointer
        // is not dereferenced.
        std::int64_t fin = registros ? static_cast<std::int64_t>(registros->size()) : 0;
        // The runtime end can cap a page below its capacity: with base 20, room for 10 and an end
        // of 29, records 20 to 28 are printed and 29 is left for a later page.
        if (o.Has("nRegistroFinRuntime")) fin = std::min(fin, ValueToInt(o.Get("nRegistroFinRuntime")));
        // The formula is evaluated only when a closing line is wanted; other tests never ask for
        // the last page from here.
        const bool cierre = cierreEnUltima && ValueToBool(ctx.EvaluarFormula("LastPage()"));
        // With ten a page the known last page has room for nine records, since the closing line
        // uses the tenth place.
        const std::int64_t cabida = porPagina - (cierre ? 1 : 0);
        Array out;
        for (std::int64_t i = base; i < fin && i < base + cabida; ++i) {
            if (i == errorEnRegistro) {
                // The error is left in the context and the loop stops before the record is printed
                // or marked, so earlier records of this page stay consumed.
                ctx.SetErrorCriticoComposicion(Value("registro imposible"));
                break;
            }
            // Progress counts records from 1 while the index starts at 0. A false answer ends the
            // page before this record is printed or marked as consumed.
            if (!ctx.InformarRegistroExaminado(Value::Int(i + 1))) break;
            const Value& r = (*registros)[static_cast<std::size_t>(i)];
            // The id carries the index in the whole run, not in the page, so ids stay distinct
            // across pages, while y restarts at 20 on each page. The alias is sent in lower case
            // but the field is read as "LINEAS.TEXTO", the key under which the record holds it.
            out.Add(Hash{{"tipo", "texto"},
                         {"id", "lineas_detail_0_0_r" + std::to_string(i) + "_text"},
                         {"x", 10},
                         {"y", 20 + 6 * (i - base)},
                         {"ancho", 100},
                         {"alto", 6},
                         {"texto", ValueToText(r.AsHash().Get("LINEAS.TEXTO"))},
                         {"formula", "LINEAS.TEXTO"}});
            // Takes the zero-based index, unlike the progress call above, and comes after the text
            // is added so that a record counted as consumed is also on the page.
            ctx.MarcarRegistroDetalleConsumido(Value::Int(i));
        }
        // Added even when no record was left for the page, because it depends only on the
        // last-page answer.
        if (cierre) out.Add(Hash{{"tipo", "texto"}, {"id", "cierre"}, {"y", 250}, {"texto", "FIN"}});
        return Value(out);
    }
};

// The double quotes belong to the value: the text is pasted into the template as a complete JSON
// string that holds a formula.
constexpr const char* kPie = R"j("'Pagina ' + Page() + ' de ' + TotalPages()")j";

// Pastes both arguments unescaped. What `extra` holds lands inside the footer object, just before
// its closing brace: starting with a comma it adds keys to the footer, and starting with "}, {" it
// closes the footer and opens further objects, the last of which must be left open for the ending
// added here.
std::string PlantillaConPie(const std::string& pie, const std::string& extra = "") {
    return R"j({"cFormatVersion": "1.0", "aObjects": [{"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 280,
              "nWidth": 100, "nHeight": 6, "cText": )j" +
           pie + extra + "}]}";
}

// An engine with its job open and its records sent, ready to run. Tests may still change the
// consumer, add data or install progress before calling RunEngine.
struct Trabajo {
    TQvEngine engine;
    // Shared with the template, so changing a field here after construction changes the object the
    // engine will run.
    std::shared_ptr<ConsumidorRegistros> consumidor = std::make_shared<ConsumidorRegistros>();

    Trabajo(const std::string& plantilla, int registros, bool conConsumidor = true) {
        engine.SetEncodingUTF8();
        engine.SetPlantillaContent(Value(plantilla));
        engine.OpenJob();
        for (int i = 1; i <= registros; ++i) {
            engine.SendDetalle(Value("lineas"), Value(Hash{{"TEXTO", "linea " + std::to_string(i)}}));
        }
        // The runtime template is reached only after OpenJob; an engine run without a job leaves
        // that pointer null.
        if (conConsumidor) {
            auto& objetos = engine.oPlantillaRuntime->oDocumento->aObjects;
            // Placed first so that its texts come before the footer in a page's object list;
            // several tests expect the footer to be the last text.
            objetos.insert(objetos.begin(), consumidor);
        }
    }
    // Also covers tests that leave early through a failed ASSERT. A test that ends the engine
    // itself makes this a second call.
    ~Trabajo() { engine.End(); }

    Hash Perf() const { return engine.GetPerformanceDiagnostics(); }
    Hash Pag() const { return engine.GetPaginationDiagnostics(); }
};

// Every text of every page, page by page.
std::vector<std::vector<std::string>> Textos(TDocumentoRenderizable& doc) {
    std::vector<std::vector<std::string>> out;
    // Page numbers start at 1, while the vectors returned start at 0, so page 5 is found at index
    // 4.
    for (std::int64_t i = 1; i <= doc.TotalPaginas(); ++i) {
        std::vector<std::string> pagina;
        // The page is kept in a local so that the array walked below stays alive for the whole
        // loop.
        const Hash registro = doc.GetPagina(Value::Int(i));
        for (const Value& r : *registro.Get("objetos").ArrayPtr()) {
            pagina.push_back(ValueToText(r.AsHash().Get("texto")));
        }
        out.push_back(pagina);
    }
    return out;
}

// Looks the footer up by id, not by position. When there is none it returns a marker no test
// expects, so the comparison fails with a readable message.
std::string Pie(TDocumentoRenderizable& doc, std::int64_t pagina) {
    const Hash registro = doc.GetPagina(Value::Int(pagina));
    for (const Value& r : *registro.Get("objetos").ArrayPtr()) {
        if (ValueToText(r.AsHash().Get("id")) == "pie") return ValueToText(r.AsHash().Get("texto"));
    }
    return "(sin pie)";
}

// One progress call as the host sees it: records done, records in total, pages finished. The
// defaulted comparison lets whole reports be matched at once.
struct Informe {
    std::int64_t line, total, pages;
    bool operator==(const Informe&) const = default;
};

// Records every report; a clock that moves a second per reading lets every report through.
struct Registro {
    std::vector<Informe> informes;
    std::int64_t reloj = 0;
    // Looked up at each call, so it can be replaced before or after Instalar. The default answer
    // lets the run go on.
    std::function<Value(const Informe&)> respuesta = [](const Informe&) { return Value(true); };

    // Both lambdas hold `this`, so the Registro must stay in place and alive while the engine can
    // report. `paso` is how many milliseconds the clock advances per reading.
    void Instalar(TQvEngine& engine, std::int64_t paso = 1000) {
        engine.SetProgressClock([this, paso] { return reloj += paso; });
        engine.SetProgressCallback(Value(Callable([this](std::span<const Value> a) {
            // Stored before the answer is worked out, so the report that cancels a run is in the
            // list too.
            informes.push_back({ValueToInt(a[0]), ValueToInt(a[1]), ValueToInt(a[2])});
            return respuesta(informes.back());
        })));
    }
};

// Compares neighbours only, so a list of fewer than two reports passes; tests that need reports
// check their number or contents as well.
void ExpectMonotonic(const std::vector<Informe>& informes) {
    for (std::size_t i = 1; i < informes.size(); ++i) {
        EXPECT_GE(informes[i].line, informes[i - 1].line) << i;
        EXPECT_GE(informes[i].pages, informes[i - 1].pages) << i;
    }
}

// ---- execution modes ----

TEST(TQvEngineRunPipeline, ModeFollowsWhereThePageCountIsNeeded) {
    // The number of records and the place of the page-count functions decide the mode. Twenty-five
    // records at ten a page give pages of 10, 10 and 5, hence the 3 pages in the cases with
    // detail.
    struct Case {
        std::string plantilla;
        int registros;
        const char* modo;
        std::int64_t paginas;
        const char* ultimoPie;
    } cases[] = {
        // No detail: one execution of the whole template.
        {PlantillaConPie(kPie), 0, "single-pass-label-or-no-detail", 1, "Pagina 1 de 1"},
        {PlantillaConPie(R"j("'Pagina ' + Page()")j"), 25, "single-pass-no-prepagination", 3, "Pagina 3"},
        // Texts are rewritten once the total is known.
        {PlantillaConPie(kPie), 25, "single-pass-selective-finalization", 3, "Pagina 3 de 3"},
        // Only the last-page test under a condition key: the last page run again answers it.
        {PlantillaConPie(kPie, R"j(, "cConditionFormula": "LastPage()")j"), 25, "single-pass-selective-finalization",
         3, "Pagina 3 de 3"},
        // A page-count function where rewriting cannot reach: measure, then the real pass.
        {PlantillaConPie(kPie, R"j(, "cPageBreakCondition": "TotalPages() > 0")j"), 25, "two-pass", 3,
         "Pagina 3 de 3"},
    };
    for (const Case& c : cases) {
        Trabajo t(c.plantilla, c.registros);
        const auto doc = t.engine.RunEngine();
        ASSERT_TRUE(doc) << c.modo << ": " << t.engine.cLastError;
        // The returned document and the one the engine keeps must be the same object, not equal
        // copies.
        EXPECT_EQ(doc, t.engine.GetDocumento());
        EXPECT_EQ(ValueToText(t.Perf().Get("cMode")), c.modo);
        EXPECT_EQ(doc->TotalPaginas(), c.paginas) << c.modo;
        EXPECT_EQ(Pie(*doc, c.paginas), c.ultimoPie) << c.modo;
        EXPECT_EQ(JsonWrite(Value(doc->GetDataTables())), "[]");
    }
}

TEST(TQvEngineRunPipeline, SelectiveFinalizationShowsTheRealTotalOnEveryPage) {
    // At ten a page, 45 records fill four pages and leave five records for the fifth.
    Trabajo t(PlantillaConPie(kPie), 45);
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->TotalPaginas(), 5);
    for (std::int64_t i = 1; i <= 5; ++i) EXPECT_EQ(Pie(*doc, i), "Pagina " + std::to_string(i) + " de 5");
    // Records follow each other over the pages, ten a page.
    EXPECT_EQ(Textos(*doc)[4], (std::vector<std::string>{"linea 41", "linea 42", "linea 43", "linea 44", "linea 45",
                                                         "Pagina 5 de 5"}));
    EXPECT_EQ(JsonWrite(Value(t.Pag())),
              R"j({"nTotalDataLines":45,"nLastDataLine":45,"nPages":5,"cTerminationReason":"all-data-consumed","lLastPageSplit":false,"nLastPageSplitPages":0})j");
    // Five executions for five pages: putting in the real total did not need a page to be composed
    // again.
    EXPECT_EQ(ValueToInt(t.Perf().Get("nPageExecutions")), 5);
}

TEST(TQvEngineRunPipeline, DiagnosticsKeysInOrder) {
    Trabajo t(PlantillaConPie(kPie), 3);
    ASSERT_TRUE(t.engine.RunEngine());
    std::vector<std::string> claves;
    // Perf returns a temporary that dies with the loop, so the keys are copied into strings.
    for (const auto& e : t.Perf()) claves.emplace_back(e.key.view());
    EXPECT_EQ(claves, (std::vector<std::string>{
                          "cMode", "nValidateMs", "nTemplateMs", "nMeasurementMs", "nDefinitiveMs", "nPageEngineMs",
                          "nPageCompositionMs", "nPageReflowMs", "nPagePaginationMs", "nPageOverheadMs",
                          "nSelectiveFinalizeMs", "nPageExecutions", "nTableSetupMs", "nTableRecordLoopMs",
                          "nTableFinishMs", "nTablePartitionMs", "nTableRenderLinesMs", "nTableCellContentMs",
                          "nTableAccumulateMs", "nTableRecordsExamined", "nTotalMs"}));
    // Times vary from run to run, so only their sign can be checked; the mode is text and is
    // skipped.
    for (const auto& e : t.Perf()) {
        if (e.value.IsNumber()) {
            EXPECT_GE(e.value.AsNumber().AsDouble(), 0.0) << e.key.view();
        }
    }
}

TEST(TQvEngineRunPipeline, EmptyTemplateGivesOneEmptyPage) {
    // With neither objects nor records there is nothing to print, yet the run succeeds and yields
    // one page instead of an empty document.
    Trabajo t("{}", 0, false);
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->TotalPaginas(), 1);
    EXPECT_EQ(JsonWrite(Value(doc->GetPagina(Value::Int(1)))), R"j({"objetos":[]})j");
}

TEST(TQvEngineRunPipeline, MissingVariablesStopTheRunBeforeAnyReport) {
    // The quotes are escaped because the formula must arrive in the template as a JSON string. No
    // data named DATOS is sent, so both fields are missing, and the error lists them together
    // instead of stopping at the first.
    Trabajo t(PlantillaConPie("\"DATOS.A + DATOS.B\""), 5);
    Registro registro;
    registro.Instalar(t.engine);
    EXPECT_EQ(t.engine.RunEngine(), nullptr);
    EXPECT_EQ(t.engine.cLastError, "Faltan variables requeridas por la plantilla:\n- DATOS.A\n- DATOS.B");
    EXPECT_EQ(ValueToText(t.Perf().Get("cMode")), "validation-error");
    // Validation comes before the opening report at zero, so the host hears nothing of a run that
    // cannot start.
    EXPECT_TRUE(registro.informes.empty());
    EXPECT_EQ(t.engine.GetDocumento(), nullptr);
}

TEST(TQvEngineRunPipeline, LastPageThatCannotHoldTheRestIsSplit) {
    // Thirty records, ten a page: the third page, run again as the last one, leaves a
    // line to the closing line, so one record moves to a fourth page.
    Trabajo t(PlantillaConPie(kPie), 30);
    // The third page first takes indexes 20 to 29. Known as the last page it has room for nine, 20
    // to 28, so index 29, "linea 30", goes to page four together with the closing line.
    t.consumidor->cierreEnUltima = true;
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);
    EXPECT_EQ(JsonWrite(Value(t.Pag())),
              R"j({"nTotalDataLines":30,"nLastDataLine":30,"nPages":4,"cTerminationReason":"all-data-consumed-after-lastpage-split","lLastPageSplit":true,"nLastPageSplitPages":1})j");
    const auto textos = Textos(*doc);
    ASSERT_EQ(textos.size(), 4u);
    EXPECT_EQ(textos[2].size(), 10u);  // nine records and the footer, no closing line
    EXPECT_EQ(textos[2].back(), "Pagina 3 de 4");
    EXPECT_EQ(textos[3], (std::vector<std::string>{"linea 30", "FIN", "Pagina 4 de 4"}));
}

TEST(TQvEngineRunPipeline, PageThatConsumesNothingEndsTheLoop) {
    Trabajo t(PlantillaConPie(kPie), 12);
    // Records remain but no page can take one, so without a check for progress the page loop would
    // not end.
    t.consumidor->porPagina = 0;
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);  // the pages made so far are returned
    EXPECT_EQ(doc->TotalPaginas(), 1);
    EXPECT_EQ(ValueToText(t.Pag().Get("cTerminationReason")), "stalled-without-consuming-data");
    EXPECT_EQ(ValueToInt(t.Pag().Get("nLastDataLine")), 0);
}

TEST(TQvEngineRunPipeline, CriticalCompositionErrorDropsTheDocument) {
    for (const bool dosPasadas : {false, true}) {
        Trabajo t(PlantillaConPie(kPie, dosPasadas ? R"j(, "cPageBreakCondition": "TotalPages() > 0")j" : ""), 30);
        // Index 14 falls on the second page, after four of its records have been consumed, so a
        // finished page already exists when the error comes.
        t.consumidor->errorEnRegistro = 14;
        EXPECT_EQ(t.engine.RunEngine(), nullptr);
        EXPECT_EQ(t.engine.cLastError, "registro imposible");
        EXPECT_EQ(ValueToText(t.Pag().Get("cTerminationReason")), "composition-error");
        // In two passes the error replaces the mode name; in a single pass the name of the chosen
        // mode stays, and only the termination reason tells of the failure.
        EXPECT_EQ(ValueToText(t.Perf().Get("cMode")), dosPasadas ? "composition-error" : "single-pass-selective-finalization");
        // The finished first page is not counted, since no document is returned.
        EXPECT_EQ(ValueToInt(t.Pag().Get("nPages")), 0);
    }
}

TEST(TQvEngineRunPipeline, WithoutAJobATemplateIsBuiltForTheRunOnly) {
    TQvEngine engine;
    engine.SetPlantillaContent(Value(PlantillaConPie(R"j("'Hola'")j")));
    const auto doc = engine.RunEngine();
    ASSERT_TRUE(doc);
    EXPECT_EQ(Pie(*doc, 1), "Hola");
    // The template built for the run is not left in the engine, unlike the one OpenJob prepares.
    EXPECT_EQ(engine.oPlantillaRuntime, nullptr);
    EXPECT_EQ(ValueToText(engine.GetPerformanceDiagnostics().Get("cMode")), "single-pass-label-or-no-detail");
    engine.End();
}

TEST(TQvEngineRunPipeline, FirstLabelSlotIsAtLeastOne) {
    // Fractions are cut, so 2.7 gives 2, and values below 1 are raised to 1. A text is not
    // converted, even when it reads as a number: "5" gives 1, the same as nil.
    const std::pair<Value, const char*> cases[] = {
        {Value(23), "23"}, {Value(0), "1"}, {Value(-4), "1"}, {Value::Num(2.7, 1), "2"}, {Value("5"), "1"}, {Value(), "1"}};
    for (const auto& [n, esperado] : cases) {
        TQvEngine engine;
        engine.SetEtiquetaInicial(n);
        // Comparing the JSON form also checks that the stored value is a whole number, not just
        // one equal to it.
        EXPECT_EQ(JsonWrite(engine.hOpcionesRuntime.Get("nEtiquetaInicial")), esperado) << JsonWrite(n);
    }
}

// ---- progress ----

TEST(TQvEngineRunPipeline, ProgressStartsAtZeroEndsAtTotalAndNeverGoesBack) {
    Trabajo t(PlantillaConPie(R"j("'Pagina ' + Page()")j"), 80);
    // Eleven pages of seven take 77 records and a twelfth takes the last three, so the final
    // report must be 80 records and 12 pages.
    t.consumidor->porPagina = 7;
    Registro registro;
    registro.Instalar(t.engine);
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);
    ASSERT_GE(registro.informes.size(), 3u);
    EXPECT_EQ(registro.informes.front(), (Informe{0, 80, 0}));
    EXPECT_EQ(registro.informes.back(), (Informe{80, 80, 12}));
    EXPECT_EQ(doc->TotalPaginas(), 12);
    ExpectMonotonic(registro.informes);
    // Every record and every page was reported (the clock lets all through).
    EXPECT_TRUE(std::find(registro.informes.begin(), registro.informes.end(), Informe{7, 80, 1}) !=
                registro.informes.end());
}

TEST(TQvEngineRunPipeline, ProgressIsThrottledByTheClock) {
    Trabajo t(PlantillaConPie(R"j("'Pagina ' + Page()")j"), 80);
    Registro registro;
    registro.Instalar(t.engine, 0);  // time stands still: only forced reports pass
    ASSERT_TRUE(t.engine.RunEngine());
    // The opening and closing reports ignore the throttle, so they arrive even though the clock
    // never moves: 80 records at ten a page end at 8 pages.
    EXPECT_EQ(registro.informes, (std::vector<Informe>{{0, 80, 0}, {80, 80, 8}}));

    // Installing a second recorder replaces the clock and callback of the first. The job stays
    // open, so the same 80 records are run again.
    Registro lento;
    lento.Instalar(t.engine, 250);  // every other report passes
    ASSERT_TRUE(t.engine.RunEngine());
    EXPECT_GT(lento.informes.size(), 2u);
    // The bound is one report per record, one per page and the two forced ones, 90 in all; staying
    // below it shows that some were held back.
    EXPECT_LT(lento.informes.size(), 80u + 8u + 2u);
    ExpectMonotonic(lento.informes);
}

TEST(TQvEngineRunPipeline, TwoPassHostSeesOnlyZerosFromTheMeasuringPass) {
    Trabajo t(PlantillaConPie(kPie, R"j(, "cPageBreakCondition": "TotalPages() > 0")j"), 40);
    Registro registro;
    registro.Instalar(t.engine);
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);
    EXPECT_EQ(ValueToText(t.Perf().Get("cMode")), "two-pass");
    // The measuring pass reports only (0, 40, 0); the definitive pass starts again at 0.
    const auto primero = std::find_if(registro.informes.begin(), registro.informes.end(),
                                      [](const Informe& i) { return i.line > 0 || i.pages > 0; });
    ASSERT_NE(primero, registro.informes.end());
    // The openings of the two passes account for two zero reports; more than two means the host
    // was also called while pages were being measured.
    EXPECT_GT(primero - registro.informes.begin(), 2);
    // A record is reported as it is examined, before its page is finished, so the first one counts
    // no page yet.
    EXPECT_EQ(*primero, (Informe{1, 40, 0}));
    // Holds across both passes because measuring shows only zeros; real counts there would fall
    // back when the second pass begins.
    ExpectMonotonic(registro.informes);
    EXPECT_EQ(registro.informes.back(), (Informe{40, 40, 4}));
    // Forty records make four pages, each composed once to measure and once for the document.
    EXPECT_EQ(ValueToInt(t.Perf().Get("nPageExecutions")), 8);  // both passes
    for (std::int64_t i = 1; i <= 4; ++i) EXPECT_EQ(Pie(*doc, i), "Pagina " + std::to_string(i) + " de 4");
}

TEST(TQvEngineRunPipeline, SameDocumentWithAndWithoutCallback) {
    std::string sin;
    std::string con;
    for (const bool callback : {false, true}) {
        Trabajo t(PlantillaConPie(kPie), 33);
        Registro registro;
        if (callback) registro.Instalar(t.engine);
        const auto doc = t.engine.RunEngine();
        ASSERT_TRUE(doc);
        (callback ? con : sin) = JsonWrite(Value(doc->GetPaginas()));
    }
    EXPECT_EQ(sin, con);
    // Two equal but empty results would pass the comparison above, so this checks that the pages
    // hold the real total: 33 records make four pages.
    EXPECT_NE(sin.find("Pagina 4 de 4"), std::string::npos);
}

TEST(TQvEngineRunPipeline, CancelAtTheFirstReportBuildsNothing) {
    TQvEngine engine;
    engine.SetEncodingUTF8();
    // Reading this path would fail with a message, so the empty error below shows that the run
    // stopped before it touched the template.
    engine.SetPlantillaName(Value("/nonexistent/plantilla.json"));
    Registro registro;
    registro.respuesta = [](const Informe&) { return Value(false); };
    registro.Instalar(engine);
    EXPECT_EQ(engine.RunEngine(), nullptr);
    EXPECT_TRUE(engine.WasCanceled());
    EXPECT_EQ(engine.cLastError, "");
    EXPECT_EQ(ValueToText(engine.GetPerformanceDiagnostics().Get("cMode")), "starting");
    EXPECT_EQ(registro.informes.size(), 1u);
}

// Nil, which a callback without a return value gives, must be told apart from false: only the
// latter stops a run.
TEST(TQvEngineRunPipeline, NilAnswerNeverCancels) {
    Trabajo t(PlantillaConPie(kPie), 30);
    Registro registro;
    registro.respuesta = [](const Informe&) { return Value(); };
    registro.Instalar(t.engine);
    EXPECT_TRUE(t.engine.RunEngine());
    EXPECT_FALSE(t.engine.WasCanceled());
}

using TQvEngineRunSpool = test::SpoolDirTest;

TEST_F(TQvEngineRunSpool, CancelInsideThePageLoopLeavesNoPageFile) {
    // 20,000 records spool from the first page; cancelling drops every page file.
    Trabajo t(PlantillaConPie(kPie), 20000);
    t.consumidor->porPagina = 100;
    Registro registro;
    // At 100 records a page, record 5000 is the last of page 50, so the cancel comes in mid-page
    // with 49 pages already behind it.
    registro.respuesta = [](const Informe& i) { return Value(i.line < 5000); };
    registro.Instalar(t.engine);
    EXPECT_EQ(t.engine.RunEngine(), nullptr);
    EXPECT_TRUE(t.engine.WasCanceled());
    EXPECT_EQ(t.engine.cLastError, "");
    EXPECT_EQ(ValueToText(t.Pag().Get("cTerminationReason")), "canceled");
    // Takes the furthest report to show that the run really got as far as the cancelling record
    // and did not stop earlier for another reason.
    EXPECT_GE(std::max_element(registro.informes.begin(), registro.informes.end(),
                               [](const Informe& a, const Informe& b) { return a.line < b.line; })
                  ->line,
              5000);
    // The engine has not been ended yet here, so it is the cancelled run itself that removed the
    // files.
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

TEST_F(TQvEngineRunSpool, LargeRunSpoolsReadsBackWithPatchedTotalsAndCleansUp) {
    Trabajo t(PlantillaConPie(kPie), 20000);
    t.consumidor->porPagina = 400;
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc) << t.engine.cLastError;
    EXPECT_TRUE(doc->IsPageSpooling());
    ASSERT_EQ(doc->TotalPaginas(), 50);
    // One file for each page: 20,000 records at 400 a page.
    EXPECT_EQ(SpoolFiles().size(), 50u);
    // The totals were written as patches: the page files still hold the first pass's.
    EXPECT_EQ(Pie(*doc, 1), "Pagina 1 de 50");
    EXPECT_EQ(Pie(*doc, 50), "Pagina 50 de 50");
    const auto textos = Textos(*doc);
    // 400 records and the footer. Page 50 starts after 49 * 400 = 19,600 records, hence "linea
    // 19601" as its first text.
    EXPECT_EQ(textos[49].size(), 401u);
    EXPECT_EQ(textos[49][0], "linea 19601");
    EXPECT_EQ(textos[49][399], "linea 20000");
    // `doc` is still held here, so the files go when the engine ends and do not wait for the last
    // reference to the document.
    t.engine.End();  // ending the engine ends its document
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

TEST_F(TQvEngineRunSpool, UnwritableTemporaryDirectoryFailsTheRun) {
    const std::string ro = UnwritableDirectory();
    if (ro.empty()) GTEST_SKIP() << "no unwritable directory on this machine";
    Trabajo t(PlantillaConPie(kPie), 20000);
    t.consumidor->porPagina = 1000;
    // Changed only for the run, so the failure comes from writing a page and not from preparing
    // the job.
    UseTmpdir(ro);
    EXPECT_EQ(t.engine.RunEngine(), nullptr);
    // The fixture's directory is put back before anything is checked, so a failed check cannot
    // leave the unwritable one in use.
    UseTmpdir(dir_);
    EXPECT_EQ(t.engine.cLastError, "No se ha podido guardar una pagina temporal del informe.");
    EXPECT_EQ(ValueToText(t.Pag().Get("cTerminationReason")), "page-spool-error");
    EXPECT_EQ(ValueToInt(t.Pag().Get("nPages")), 0);
}

// ---- page-number texts ----

TEST(TQvEngineRunPipeline, SplitTextWithTotalKeepsEachFragmentsOwnLines) {
    // No detail: one execution, the text splits over pages, and its page count is
    // written again with the real total on every fragment.
    std::string lineas;
    // Builds one long formula in which each piece ends in Chr(10) and a plus sign; the 'total'
    // text added later completes it.
    for (int i = 1; i <= 60; ++i) lineas += "'linea " + std::to_string(i) + "' + Chr(10) + ";
    const std::string plantilla =
        R"j({"cFormatVersion": "1.0", "aObjects": [{"cType": "TText", "cId": "largo", "nLeft": 10, "nTop": 10,
             "nWidth": 100, "nHeight": 100, "lAllowPageBreak": true, "cText": ")j" +
        lineas + R"j('total ' + TotalPages()"}]})j";
    Trabajo t(plantilla, 0, false);
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc);
    ASSERT_GT(doc->TotalPaginas(), 1);
    const std::string total = "total " + std::to_string(doc->TotalPaginas());
    std::string unido;
    for (const auto& pagina : Textos(*doc)) {
        // The template has a single object, so each page must hold exactly one fragment of it.
        ASSERT_EQ(pagina.size(), 1u);
        // The line feed where the text was cut is not part of either fragment, so one is added
        // after each.
        unido += pagina[0] + "\n";
    }
    EXPECT_EQ(unido.substr(0, 16), "linea 1\nlinea 2\n");
    // Sixty numbered lines and the total line. A fragment rewritten with the whole text, or with a
    // neighbour's lines, would change this count.
    EXPECT_EQ(std::count(unido.begin(), unido.end(), '\n'), 61);
    // The line feed closes the number, so a longer number that merely starts with the same digits
    // does not match.
    EXPECT_NE(unido.find(total + "\n"), std::string::npos);
}

// Records that send different fields: Sum over the records sees nil where a record sent
// nothing, and a text outside any table shows the page's first record.
TEST(TQvEngineRunPipeline, RecordsWithDifferentFieldsReadNilWhereTheySentNothing) {
    const std::string plantilla = R"j({"cFormatVersion": "1.0", "aObjects": [
        {"cType": "TText", "cId": "suma", "nWidth": 100, "nHeight": 6, "cText": "'suma ' + Sum(LINEAS.A)"},
        {"cType": "TText", "cId": "b", "nTop": 10, "nWidth": 100, "nHeight": 6, "cText": "'b ' + LINEAS.B"}]})j";
    Trabajo t(plantilla, 0, false);
    t.engine.SendDetalle("LINEAS", Hash{{"A", 1}});
    t.engine.SendDetalle("LINEAS", Hash{{"B", 2}});
    t.engine.SendDetalle("LINEAS", Hash{{"A", 3}, {"B", 4}});
    const auto doc = t.engine.RunEngine();
    ASSERT_TRUE(doc) << t.engine.cLastError;
    // The sum is 1 + nil + 3 = 4. The page's first record sent no B, so the second text ends after
    // its label.
    EXPECT_EQ(Textos(*doc), (std::vector<std::vector<std::string>>{{"suma 4", "b "}}));
    // The columns are the fields in the order they first appeared, A then B, and a field a record
    // did not send is null in its row.
    EXPECT_EQ(JsonWrite(Value(t.engine.CloseJob().Get("aRegLine"))), "[[1,null],[null,2],[3,4]]");
}

// A text whose page count makes it longer once the real total is known: the lines its
// pages no longer hold continue on added pages, and every total is right again.
TEST(TQvEngineRunPipeline, SplitTextThatGrowsWithTheTotalLosesNoLine) {
    // Joins the lines with line feeds between them and none at the end, so texts can be appended
    // without creating an empty line.
    const auto lineas = [](int desde, int hasta) {
        std::string s;
        for (int i = desde; i <= hasta; ++i) s += (s.empty() ? "" : "\n") + std::string("l") + std::to_string(i);
        return s;
    };
    // Each box holds three lines. In "wraps", the heading and 29 lines make 30 lines, or 10 pages;
    // with a total of 10 the heading no longer fits one line, which makes 31 lines and an eleventh
    // page. The total printed must then be 11, so the count has to be settled after the text has
    // grown.
    struct Case {
        const char* nombre;
        const char* texto;
        int nAncho;
        std::string cuerpo;
        std::int64_t paginas;
        std::string esperado;  // the fragments joined, line feeds between pages
    } cases[] = {
        // Nine lines fill three boxes; "sigue" needs a fourth page.
        {"grows", "DATOS.BODY + IIf(TotalPages() > 1, Chr(10) + 'sigue', '')", 100, lineas(1, 9), 4,
         lineas(1, 9) + "\nsigue"},
        // Ten characters a line: "abcdefgh 1" fits, "abcdefgh 11" wraps into two lines.
        {"wraps", "'abcdefgh ' + TotalPages() + Chr(10) + DATOS.BODY", 19, lineas(1, 29), 11,
         "abcdefgh \n11\n" + lineas(1, 29)},
    };
    for (const Case& c : cases) {
        const std::string plantilla =
            R"j({"cFormatVersion": "1.0", "aObjects": [{"cType": "TText", "cId": "cuerpo", "nLeft": 10, "nTop": 10,
                 "nWidth": )j" +
            std::to_string(c.nAncho) + R"j(, "nHeight": 12, "nFontSize": 10, "lAllowPageBreak": true, "cText": ")j" +
            c.texto + R"j("}, {"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 280, "nWidth": 100, "nHeight": 6,
                 "cText": "Page() + ' de ' + TotalPages()"}]})j";
        Trabajo t(plantilla, 0, false);
        t.engine.SendDataVar("DATOS", Hash{{"BODY", c.cuerpo}});
        const auto doc = t.engine.RunEngine();
        ASSERT_TRUE(doc) << c.nombre << ": " << t.engine.cLastError;
        ASSERT_EQ(doc->TotalPaginas(), c.paginas) << c.nombre;
        std::string unido;
        for (std::int64_t i = 1; i <= doc->TotalPaginas(); ++i) {
            for (const Value& r : *doc->GetPagina(Value::Int(i)).Get("objetos").ArrayPtr()) {
                const Hash& h = r.AsHash();
                // Fragments can have ids of their own, so the source id is used where there is one
                // and the plain id otherwise. This leaves out the footer.
                if (ValueToText(h.Get("idOrigenPaginacion", h.Get("id"))) != "cuerpo") continue;
                unido += (unido.empty() ? "" : "\n") + ValueToText(h.Get("texto"));
                // The text starts on page 1 and puts one fragment on each page, so the fragment's
                // number and the page's number agree, added pages included.
                EXPECT_EQ(ValueToInt(h.Get("nPaginaContinuacion")), i) << c.nombre;
            }
        }
        EXPECT_EQ(unido, c.esperado) << c.nombre;
        // The first page was composed before the extra pages existed, so its footer shows whether
        // the final count also reached older pages.
        EXPECT_EQ(Pie(*doc, 1), "1 de " + std::to_string(c.paginas)) << c.nombre;
        EXPECT_EQ(ValueToInt(t.Pag().Get("nPages")), c.paginas) << c.nombre;
        EXPECT_EQ(ValueToText(t.Pag().Get("cTerminationReason")), "all-data-consumed") << c.nombre;
    }
}

// The page-count rewrite finds a text's record by its id; a table's own id cannot be
// taken for the record's index.
TEST(TQvEngineRunPipeline, RenderIndexOfAnIdentifier) {
    // The index counts only after a section name: in "t_r5_groupFooter_r7_0_0_text" the r5 belongs
    // to the table's id and 7 is the answer. An id with no section, such as "tabla_r12", or with a
    // section but no r part gives -1.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"tabla_detail_r12_0_1_text", 12}, {"ventas_resumen_detail_r3_0_0_text", 3},
        {"t_r5_groupFooter_r7_0_0_text", 7}, {"tabla_detail_0_1", -1}, {"tabla_r12", -1}, {"pie", -1},
    };
    for (const auto& [id, indice] : cases) EXPECT_EQ(TQvEngineFinalizeAccess::Indice(id), indice) << id;
}

// A template that cannot be read fails the run and says where and why, through a job or
// without one; the library no longer hands back a blank page for it.
TEST_F(TQvEngineRunSpool, TemplateThatCannotBeReadFailsTheRun) {
    const std::string roto = dir_ + "/rota.json";
    ASSERT_TRUE(WriteWholeFile(roto, "{\"aObjects\": [\n  {\"cType\": \"TText\",}\n]}"));
    const std::string vacia = dir_ + "/vacia.json";
    // A file with only blanks and line feeds is reported as empty, not as bad JSON.
    ASSERT_TRUE(WriteWholeFile(vacia, " \n"));
    struct Case {
        bool porNombre;
        std::string fuente, error;
    };
    const std::vector<Case> cases = {
        {false, "{\"aObjects\": [}", "La plantilla (contenido) no es JSON valido: line 1, column 15: Invalid value."},
        {false, "[1, 2]", "La plantilla (contenido) no es un objeto JSON"},
        {false, "", "La plantilla (contenido) esta vacia"},
        {true, roto, "La plantilla " + roto + " no es JSON valido: line 2, column 21: Missing a name for object member."},
        {true, vacia, "La plantilla " + vacia + " esta vacia"},
        {true, dir_ + "/falta.json",
         "No se puede leer la plantilla: cannot open " + dir_ + "/falta.json: No such file or directory"},
        {true, dir_, "No se puede leer la plantilla: cannot read " + dir_ + ": not a regular file"},
    };
    for (const Case& c : cases) {
        // OpenJob already needs the template, yet the failure must still come out of RunEngine
        // with the same message as without a job.
        for (const bool conTrabajo : {false, true}) {
            TQvEngine engine;
            if (c.porNombre) {
                engine.SetPlantillaName(Value(c.fuente));
            } else {
                engine.SetPlantillaContent(Value(c.fuente));
            }
            if (conTrabajo) engine.OpenJob();
            EXPECT_EQ(engine.RunEngine(), nullptr) << c.fuente;
            EXPECT_EQ(engine.cLastError, c.error) << c.fuente;
            EXPECT_EQ(ValueToText(engine.GetPerformanceDiagnostics().Get("cMode")), "template-error");
            engine.End();
        }
    }
}

// Warnings and discarded objects reach the run's diagnostics once per page they happen
// on, whichever way the run goes: the measuring pass of two passes and the last page run
// again do not count twice.
TEST(TQvEngineRunPipeline, WarningsAndDiscardedObjectsOfEveryPage) {
    // Closes the footer object, adds two complete texts and leaves the unknown object open for the
    // ending PlantillaConPie adds. The footer is object 1, which makes the unknown one object 4 in
    // the warning.
    const std::string extra = R"j(}, {"cType": "TText", "cId": "malo", "nTop": 100, "nWidth": 50, "nHeight": 6,
        "cText": "Replicate('x', 3)"}, {"cType": "TText", "cId": "oculto", "nTop": 120, "nWidth": 50, "nHeight": 6,
        "cText": "'no'", "cCondition": ".F."}, {"cType": "TMystery", "cId": "m")j";
    for (const bool dosPasadas : {false, true}) {
        Trabajo t(PlantillaConPie(kPie, dosPasadas ? R"j(, "cPageBreakCondition": "TotalPages() > 0")j" + extra
                                                       : extra),
                  30);
        ASSERT_TRUE(t.engine.RunEngine());
        EXPECT_EQ(ValueToText(t.Perf().Get("cMode")), dosPasadas ? "two-pass" : "single-pass-selective-finalization");
        // Thirty records make three pages. The unknown type is noticed once, outside the pages, so
        // it has zero pages; the formula warning comes once on each page, and 1 + 3 gives the 4
        // warnings. The hidden text is one entry counted on three pages.
        EXPECT_EQ(JsonWrite(Value(t.engine.GetWarningDiagnostics())),
                  R"j({"nAvisos":4,"aAvisos":[{"cMensaje":"Objeto 4 ('m'): tipo de objeto desconocido \"TMystery\"; se omite","cTipo":"warning","nPaginas":0,"nPrimeraPagina":0},{"cMensaje":"Error de formula: Replicate('x', 3) -> [Funcion no implementada: REPLICATE]","cTipo":"warning","nPaginas":3,"nPrimeraPagina":1}],"nNotas":0,"aNotas":[],"nObjetosDescartados":3,"aObjetosDescartados":[{"id":"oculto","tipo":"TText","nombre":"Texto","motivo":"condicion falsa","condicion":".F.","nPaginas":3,"nPrimeraPagina":1}],"lTruncado":false})j")
            << dosPasadas;
        // A second run reports the same, not twice as much.
        const std::string primera = JsonWrite(Value(t.engine.GetWarningDiagnostics()));
        // The same engine and job are used again, so the counts match only if a run starts its
        // diagnostics afresh.
        ASSERT_TRUE(t.engine.RunEngine());
        EXPECT_EQ(JsonWrite(Value(t.engine.GetWarningDiagnostics())), primera);
    }
}

}  // namespace
}  // namespace qv
