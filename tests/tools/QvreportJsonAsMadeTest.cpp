#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/tools/RunQvreport.h"
#include "tests/tools/SpoolDirTest.h"
#include "tools/qvreport/DocumentJson.h"
#include "tools/qvreport/JsonPagesAsMade.h"

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::RunQvreport;
using testing_tools::TempFile;

std::string ReadFile(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// The names in a directory, sorted.
std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

// The spool's files go to the test's directory (TMPDIR), the documents to one of its own.
class QvreportJsonAsMadeFiles : public test::SpoolDirTest {
  protected:
    void SetUp() override {
        SpoolDirTest::SetUp();
        out_ = dir_ + "/out";
        std::filesystem::create_directory(out_);
    }
    std::string out_;
};

// A record as the engine makes them; a page-count text when `pageCount`.
Value Record(int page, int i, bool pageCount) {
    const std::string n = std::to_string(page) + "_" + std::to_string(i);
    const std::string text =
        pageCount ? R"j({"id": "pie", "tipo": "texto", "x": 20.50, "y": 280, "texto": "Pagina 9 de 9",
                        "formula": "'Pagina ' + Page() + ' de ' + TotalPages()", "negrita": false})j"
                  : R"j({"id": "r)j" + n + R"j(", "tipo": "texto", "x": 10.25, "y": )j" + std::to_string(i) +
                        R"j(, "texto": "línea \"citada\"\n)j" + n + R"j(", "formula": "L.TEXTO",
                        "lista": [[], {}, [1, {"a": null}]], "colorFondo": "#ffffff", "opacidad": 1.0})j";
    const JsonReadResult r = JsonRead(text);
    EXPECT_TRUE(r.ok) << text;
    return r.value;
}

bool IsPageCount(const Hash& record) {
    const Value& formula = record.Get("formula");
    return record.Get("tipo").IsString() && record.Get("tipo").AsStringView().starts_with("texto") &&
           formula.IsString() && formula.AsStringView().find("TotalPages") != std::string_view::npos;
}

// ---- a page written around its page-count texts ----

// The pieces of a page with the records left out written in their places are the page's
// JSON, whatever the records' positions; a page of another form, or positions that are
// not its records', are refused.
TEST(QvreportJsonAsMade, APageIsWrittenAroundItsMarkedRecords) {
    Array records;
    for (int i = 1; i <= 6; ++i) records.Add(Record(1, i, false));
    struct Case {
        const char* name;
        std::vector<std::int64_t> marked;
    } cases[] = {{"none", {}},          {"first", {1}},           {"last", {6}},
                 {"first and last", {1, 6}}, {"side by side", {3, 4}}, {"every one", {1, 2, 3, 4, 5, 6}},
                 {"between", {2, 5}}};
    for (const bool pretty : {false, true}) {
        for (const Case& c : cases) {
            const Hash page{{"objetos", records}};
            // Written over what the buffer held, after a text of its own.
            std::string out(300000, '#');
            std::vector<std::size_t> cuts;
            const std::size_t end = qvreport::WritePageJsonAround(out, 5, page, c.marked, pretty, cuts);
            ASSERT_NE(end, std::string::npos) << c.name;
            ASSERT_EQ(cuts.size(), c.marked.size()) << c.name;
            std::string joined;
            std::size_t from = 5;
            for (std::size_t i = 0; i < cuts.size(); ++i) {
                joined.append(out, from, cuts[i] - from);
                JsonWriteTo(joined, records[static_cast<std::size_t>(c.marked[i] - 1)], pretty,
                            qvreport::kPageJsonLevel + 2);
                from = cuts[i];
            }
            joined.append(out, from, end - from);
            std::string whole;
            JsonWriteTo(whole, Value(page), pretty, qvreport::kPageJsonLevel);
            EXPECT_EQ(joined, whole) << c.name << (pretty ? " (pretty)" : "");
            EXPECT_EQ(out.substr(0, 5), "#####") << c.name;
        }
        std::string out, whole;
        std::vector<std::size_t> cuts;
        const Hash empty{{"objetos", Array()}};
        out.resize(qvreport::WritePageJsonAround(out, 0, empty, {}, pretty, cuts));
        JsonWriteTo(whole, Value(empty), pretty, qvreport::kPageJsonLevel);
        EXPECT_EQ(out, whole) << "no records";
    }
    struct Refused {
        const char* name;
        Hash page;
        std::vector<std::int64_t> marked;
    } refused[] = {
        {"another member", Hash{{"objetos", records}, {"nPagina", 1}}, {1}},
        {"no records", Hash{{"otros", records}}, {1}},
        {"records not a list", Hash{{"objetos", Hash()}}, {1}},
        {"before the first", Hash{{"objetos", records}}, {0}},
        {"after the last", Hash{{"objetos", records}}, {7}},
        {"out of order", Hash{{"objetos", records}}, {3, 2}},
        {"twice", Hash{{"objetos", records}}, {2, 2}},
    };
    for (const Refused& c : refused) {
        std::string out = "x";
        std::vector<std::size_t> cuts;
        EXPECT_EQ(qvreport::WritePageJsonAround(out, 1, c.page, c.marked, false, cuts), std::string::npos) << c.name;
        EXPECT_EQ(out, "x") << c.name;
    }
}

// ---- a document written as its pages are made ----

struct PageSpec {
    int records = 40;
    std::set<int> pageCounts;  // 1-based positions of its page-count texts
    bool otherForm = false;    // a member besides its records
};

// What the engine does to a document: pages made with their page-count texts marked,
// those offered up to `offered`, then the texts rewritten with the total, as
// TGeneradorPaginas does it (a page taken or stored takes them as patches).
void Make(TDocumentoRenderizable& doc, const std::vector<PageSpec>& pages, bool spool, std::int64_t offered) {
    doc.SetMarcaRegistros(IsPageCount);
    if (spool) doc.EnablePageSpooling();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        Array records;
        for (int i = 1; i <= pages[p].records; ++i) {
            records.Add(Record(static_cast<int>(p) + 1, i, pages[p].pageCounts.contains(i)));
        }
        doc.AddPagina(Value(records));
        if (pages[p].otherForm) {
            doc.SetPagina(Value::Int(static_cast<std::int64_t>(p) + 1),
                          Value(Hash{{"objetos", records}, {"nPagina", static_cast<std::int64_t>(p) + 1}}));
        }
    }
    doc.EntregarHasta(offered);
    const std::int64_t total = doc.TotalPaginas();
    for (std::int64_t n = 1; n <= total; ++n) {
        const std::string texto = "Pagina " + std::to_string(n) + " de " + std::to_string(total);
        const bool taken = doc.OrdenEntrega(n) >= 0;
        Array marked, patches;
        if ((taken || doc.IsPageSpooling()) && doc.GetRegistrosMarcados(Value::Int(n), marked)) {
            for (const Value& m : marked) patches.Add(Hash{{"nIndex", HGet(m, "nIndex", Value())}, {"uTexto", texto}});
            if (!patches.empty()) doc.SetParchesTextoPagina(Value::Int(n), Value(patches));
            continue;
        }
        Hash page = doc.GetPagina(Value::Int(n)).Clone();
        Array records = page.Get("objetos").AsArray().Clone();
        bool changed = false;
        for (Value& r : records) {
            if (!r.IsHash() || !IsPageCount(r.AsHash())) continue;
            Hash copy = r.AsHash().Clone();
            copy.Set("texto", texto);
            r = Value(copy);
            changed = true;
        }
        page.Set("objetos", records);
        if (changed) doc.ActualizarContenidoPagina(Value::Int(n), Value(page));
    }
}

// The document written from the pages as they were taken, with their page-count texts as
// they ended, is the one written after the run, byte for byte: page-count texts at any
// position or none, pages refused among those taken, pages never offered, pages stored
// and read back, a page of another form, one page and none.
TEST_F(QvreportJsonAsMadeFiles, TheDocumentIsTheOneWrittenAfterTheRun) {
    const PageSpec pie{40, {40}}, cabecera{40, {1}}, varios{40, {1, 20, 40}}, ninguno{40, {}}, juntos{40, {3, 4}},
        todos{3, {1, 2, 3}}, corta{1, {}};
    const std::vector<PageSpec> surtido{cabecera, pie, varios, ninguno, juntos, todos, corta, pie};
    PageSpec otra = varios;
    otra.otherForm = true;
    PageSpec otraSinTextos = ninguno;
    otraSinTextos.otherForm = true;
    struct Case {
        const char* name;
        std::vector<PageSpec> pages;
        std::set<std::int64_t> refused;  // the nth pages offered
        bool spool;
        std::int64_t offered;  // pages offered
        std::int64_t taken;
    } cases[] = {
        {"no pages", {}, {}, false, 0, 0},
        {"one page kept to the end", {pie}, {}, false, 0, 0},
        {"one page taken", {pie}, {}, false, 1, 1},
        {"page-count texts anywhere, the last page kept", surtido, {}, false, 7, 7},
        {"pages refused", surtido, {1, 4, 5}, false, 8, 5},
        {"stored pages", surtido, {2, 6}, true, 7, 5},
        {"pages of another form", {pie, otra, otraSinTextos, pie}, {}, false, 4, 3},
        {"stored, of another form", {pie, otra, otraSinTextos, pie}, {}, true, 3, 2},
    };
    for (const Case& c : cases) {
        for (const bool pretty : {false, true}) {
            const std::string name = std::string(c.name) + (pretty ? " (pretty)" : "");
            TDocumentoRenderizable after(Value::Num(99.5, 1), Value::Int(50));
            Make(after, c.pages, c.spool, c.offered);
            after.SetDataTables(JsonRead(R"j([{"cId":"tabla","aFilas":[["a",1.25]]}])j").value);
            std::ostringstream expected;
            qvreport::WriteDocumentJson(expected, after, pretty);

            qvreport::JsonPagesAsMade asMade(pretty);
            std::string error;
            ASSERT_TRUE(asMade.Open(out_, error)) << error;
            TDocumentoRenderizable doc(Value::Num(99.5, 1), Value::Int(50));
            std::int64_t offers = 0;
            doc.SetEntrega([&](const TDocumentoRenderizable& d, const Hash& page, const std::vector<std::int64_t>& m) {
                return !c.refused.contains(++offers) && asMade.Offer(d, page, m);
            });
            Make(doc, c.pages, c.spool, c.offered);
            doc.SetDataTables(JsonRead(R"j([{"cId":"tabla","aFilas":[["a",1.25]]}])j").value);
            EXPECT_EQ(offers, c.offered) << name;
            const std::string path = out_ + "/doc.json";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(asMade.Finish(doc, fd), "") << name;
            ::close(fd);
            EXPECT_EQ(asMade.Taken(), c.taken) << name;
            const std::string written = ReadFile(path);
            EXPECT_TRUE(written == expected.str()) << name << "\n" << written.substr(0, 400) << "\n---\n"
                                                   << expected.str().substr(0, 400);
            // The file of pages has no name: nothing but the document is left.
            EXPECT_EQ(Files(out_), std::vector<std::string>{"doc.json"}) << name;
            std::filesystem::remove(path);
        }
    }
}

// A write that fails, of the file of pages while the run goes or of the document at
// the end, says why instead of leaving a document cut short; so does a file of pages
// that cannot be made.
TEST_F(QvreportJsonAsMadeFiles, AFailedWriteFailsTheDocument) {
    const std::vector<PageSpec> pages(20, PageSpec{40, {40}});
    {
        qvreport::JsonPagesAsMade asMade(false);
        std::string error;
        ASSERT_TRUE(asMade.Open(out_, error)) << error;
        TDocumentoRenderizable doc;
        doc.SetEntrega([&](const TDocumentoRenderizable& d, const Hash& page, const std::vector<std::int64_t>& m) {
            return asMade.Offer(d, page, m);
        });
        {
            const test::FileSizeLimit limit(64 * 1024);
            Make(doc, pages, false, 19);
            const int fd = ::open("/dev/null", O_WRONLY);
            EXPECT_EQ(asMade.Finish(doc, fd), "File too large");
            ::close(fd);
        }
        // Past the failure, pages were refused: they stayed with the document.
        EXPECT_LT(asMade.Taken(), 19);
        EXPECT_EQ(doc.OrdenEntrega(19), -1);
    }
    if (std::filesystem::exists("/dev/full")) {
        qvreport::JsonPagesAsMade asMade(true);
        std::string error;
        ASSERT_TRUE(asMade.Open(out_, error)) << error;
        TDocumentoRenderizable doc;
        doc.SetEntrega([&](const TDocumentoRenderizable& d, const Hash& page, const std::vector<std::int64_t>& m) {
            return asMade.Offer(d, page, m);
        });
        Make(doc, pages, false, 19);
        EXPECT_EQ(asMade.Taken(), 19);
        const int fd = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(asMade.Finish(doc, fd), "No space left on device");
        ::close(fd);
    }
    qvreport::JsonPagesAsMade asMade(false);
    std::string error;
    EXPECT_FALSE(asMade.Open(out_ + "/no/such/dir", error));
    EXPECT_EQ(error, "cannot make a file in " + out_ + "/no/such/dir: No such file or directory");
    EXPECT_FALSE(asMade.Offer(TDocumentoRenderizable(), Hash{{"objetos", Array()}}, {}));
    EXPECT_TRUE(std::filesystem::is_empty(out_));
}

// ---- qvreport run -o FILE.json ----

// A list on small pages, with `extra` objects after it (a page-count text, ...).
std::string ListTemplate(const std::string& cell, const std::string& extra, const std::string& paper = "") {
    return R"j({"cFormatVersion": "1.0", "nPaperWidth": 100, "nPaperHeight": 80)j" + paper + R"j(, "aObjects": [
        {"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 12, "nWidth": 80, "nHeight": 50,
         "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
           {"nWidth": 50, "hContent": {"cType": "TText", "hObject": {"cText": "L.NOMBRE", "nFontSize": 8}}},
           {"nWidth": 30, "hContent": {"cType": "TText", "hObject": {"cText": ")j" + cell + R"j(", "nFontSize": 8}}}]}]}}})j" +
           extra + "]}";
}

std::string PageCountText(const std::string& id, int top) {
    return R"j(, {"cType": "TText", "cId": ")j" + id + R"j(", "nLeft": 10, "nTop": )j" + std::to_string(top) +
           R"j(, "nWidth": 80, "nHeight": 5, "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"})j";
}

std::string ListData(int records) {
    std::string data = R"j({"DetalleVar": {"L": [)j";
    for (int i = 0; i < records; ++i) {
        data += (i ? "," : "") + std::string(R"j({"NOMBRE": "n\u00famero )j") + std::to_string(i) + R"j(", "N": )j" +
                std::to_string(i) + ".50}";
    }
    return data + "]}}";
}

// `run -o FILE.json` writes its pages while the run makes them, and the file is the
// document the run writes to standard output after the run: with page-count texts first,
// last, several on a page and in the table's cells, on paper as tall as its content,
// without any, and at a size where the document written after the run spools.
TEST_F(QvreportJsonAsMadeFiles, RunWritesTheDocumentOfStandardOutput) {
    const std::string pie = PageCountText("pie", 70);
    struct Case {
        const char* name;
        std::string plantilla;
        int records;
        bool pretty;
    } cases[] = {
        {"page x of y", ListTemplate("L.N", pie), 70, false},
        {"page x of y (pretty)", ListTemplate("L.N", pie), 70, true},
        {"first and last", ListTemplate("L.N", PageCountText("cabecera", 2) + pie), 70, false},
        {"in the table", ListTemplate("'de ' + TotalPages()", ""), 70, true},
        {"in the table and the footer", ListTemplate("'de ' + TotalPages()", pie), 70, false},
        {"content height", ListTemplate("L.N", pie, R"j(, "cPaperHeightMode": "content")j"), 70, true},
        {"no page counts", ListTemplate("L.N", ""), 70, false},
        {"one page", ListTemplate("L.N", pie), 3, true},
        {"spooled after the run", ListTemplate("L.N", pie), 20000, false},
    };
    for (const Case& c : cases) {
        TempFile plantilla(c.plantilla);
        TempFile datos(ListData(c.records));
        TempFile esperado("");
        const std::string run = "run '" + plantilla.path() + "' -d '" + datos.path() + "' --no-progress" +
                                (c.pretty ? " --pretty" : "");
        ASSERT_EQ(RunQvreport(run + " -o - > '" + esperado.path() + "'").code, 0) << c.name;
        const std::string out = out_ + "/out.json", diag = out_ + "/diag.json";
        const CommandOutput r = RunQvreport(run + " -o '" + out + "' --diagnostics '" + diag + "'");
        ASSERT_EQ(r.code, 0) << c.name << "\n" << r.text;
        const std::string written = ReadFile(out), expected = ReadFile(esperado.path());
        EXPECT_GT(written.size(), 100u) << c.name;
        EXPECT_TRUE(written == expected) << c.name << ": " << written.size() << " bytes, not " << expected.size();
        // Written as made: every page but those of the last execution.
        const JsonReadResult d = JsonRead(ReadFile(diag));
        const Hash doc = JsonRead(written).value.AsHash();
        const std::int64_t pages = static_cast<std::int64_t>(doc.Get("aPaginas").AsArray().size());
        const std::int64_t asMade = ValueToInt(d.value.AsHash().Get("hOutputDiagnostics").AsHash().Get("nPagesAsMade"));
        EXPECT_EQ(asMade, std::max<std::int64_t>(0, pages - 1)) << c.name;
        EXPECT_EQ(SpoolFiles(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(Files(out_), (std::vector<std::string>{"diag.json", "out.json"})) << c.name;
        std::filesystem::remove(out);
    }
}

// A document that cannot be written fails the run with the reason: while its pages are
// written during the run (past the file size limit) or at the end (a full device);
// an earlier file stays as it was and nothing is left beside it. Pages that go to the
// document as they are made need no spool.
TEST_F(QvreportJsonAsMadeFiles, ADocumentThatCannotBeWrittenFailsTheRun) {
    TempFile plantilla(ListTemplate("L.N", PageCountText("pie", 70)));
    TempFile datos(ListData(400));
    const std::string run = "run '" + plantilla.path() + "' -d '" + datos.path() + "' --no-progress";
    const std::string salida = out_ + "/salida.json";
    ASSERT_TRUE(WriteWholeFile(salida, "anterior"));
    const CommandOutput limitado = RunQvreport(run + " -o '" + salida + "'", "", "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(limitado.code, 1) << limitado.text;
    EXPECT_EQ(limitado.text, "qvreport: cannot write " + salida + ": File too large\n");
    EXPECT_EQ(ReadFile(salida), "anterior");
    EXPECT_EQ(Files(out_), std::vector<std::string>{"salida.json"});

    if (std::filesystem::exists("/dev/full")) {
        const CommandOutput lleno = RunQvreport(run + " -o /dev/full");
        EXPECT_EQ(lleno.code, 1) << lleno.text;
        EXPECT_EQ(lleno.text, "qvreport: cannot write /dev/full: No space left on device\n");
    }

    const std::string ro = UnwritableDirectory();
    if (ro.empty()) return;
    const CommandOutput sinSpool = RunQvreport(run + " -o '" + salida + "'", "", "TMPDIR='" + ro + "' ");
    EXPECT_EQ(sinSpool.code, 0) << sinSpool.text;
    EXPECT_TRUE(JsonRead(ReadFile(salida)).ok);
}

}  // namespace
}  // namespace qv
