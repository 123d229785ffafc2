#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "tests/tools/Golden.h"
#include "tests/tools/RunQvreport.h"
#include "tests/tools/SpoolDirTest.h"
#include "tools/qvreport/DocumentJson.h"

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::ExpectGolden;
using testing_tools::RunQvreport;
using testing_tools::TempFile;

struct SplitOutput {
    // Comes through as -1 when RunQvreport could not start the shell or the shell did not exit
    // normally.
    int code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Standard output and standard error apart: the trailing '#' comments out the 2>&1
// that RunQvreport appends.
SplitOutput RunSplit(const std::string& args, const std::string& workdir = "") {
    // Must outlive both the run and the read below, because its destructor deletes the file. The
    // arguments go to the shell unquoted, which lets callers add redirections such as "< file" but
    // also means that they must quote anything the shell would split.
    TempFile err("");
    const CommandOutput r = RunQvreport(args + " 2>'" + err.path() + "' #", workdir);
    SplitOutput s{r.code, r.text, ""};
    ReadWholeFile(err.path(), s.err);
    return s;
}

// The result of the read is dropped, so a file that cannot be read has to show up in the caller's
// comparison.
std::string ReadFile(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// Invalid JSON and JSON that is not an object both give an empty hash. The caller's check of keys
// or values then fails with a readable difference instead of a bad access.
Hash ReadJsonFile(const std::string& path) {
    const JsonReadResult r = JsonRead(ReadFile(path));
    return r.ok && r.value.IsHash() ? r.value.AsHash() : Hash();
}

// The text with every run of digits written as one "9" and trailing blanks cut, so
// that counts and timings compare by their form.
std::string Shape(const std::string& text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    // Only the first digit of a run writes the "9"; a digit that follows another digit is dropped.
    // "records 12/340 (3.5%)  " thus becomes "records 9/9 (9.9%)", while blanks inside the text
    // are kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!digit(text[i])) {
            out += text[i];
        } else if (i == 0 || !digit(text[i - 1])) {
            out += '9';
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Joins the keys in the order in which the hash yields them, so comparing with a literal checks
// the order as well as the set. The comma is left out while the result is still empty.
std::string Keys(const Hash& h) {
    std::string out;
    for (const Hash::Entry& e : h) out += (out.empty() ? "" : ",") + e.key.str();
    return out;
}

// ---- golden documents ----

TEST(QvreportRun, GoldenDocumentsAndErrors) {
    struct Case {
        const char* dir;
        int code;
        const char* err = "";   // on success
        const char* args = "";  // options after the data file
    } cases[] = {
        {"run-shapes-and-texts", 0},  // its object left out by its condition is a notice
        {"run-text-split-three-pages", 0},
        {"run-invoice-grouped", 0},
        {"run-list-page-x-of-y", 0},
        {"run-missing-variables", 2},
        // Two labels fill the last slots of the first sheet, two more open the second.
        {"run-label-sheet-from-slot-5", 0, "", " --first-label 5"},
        // Three invoices in one stream: pages, page totals and sums restart per invoice.
        {"run-logical-documents-page-x-of-y", 0},
        // Rich texts and rich text cells with data on two pages; data is never interpolated.
        {"run-rich-text-two-pages", 0},
        // A formatted text's three runs, and rich text cells of three styled runs.
        {"run-formatted-text-in-table", 0},
        // A PNG logo from a file on both pages, JPEG photos from a data field in table cells.
        {"run-images-logo-and-photos", 0},
        // A bar chart of every sale and a cross table with its totals, from detail records.
        {"run-chart-bar-and-crosstab", 0},
    };
    for (const Case& c : cases) {
        const std::string dir = std::string(QV_SOURCE_DIR) + "/tests/golden/" + c.dir;
        const SplitOutput pretty = RunSplit("run template.json -d data.json --pretty" + std::string(c.args), dir);
        EXPECT_EQ(pretty.code, c.code) << c.dir << ": " << pretty.err;
        if (c.code != 0) {
            EXPECT_EQ(pretty.out, "") << c.dir;
            ExpectGolden(std::string(c.dir) + "/expected-error.txt", pretty.err);
            continue;
        }
        EXPECT_EQ(pretty.err, c.err) << c.dir;
        ExpectGolden(std::string(c.dir) + "/expected.json", pretty.out);
        // The compact form is the same value, written without blanks.
        const SplitOutput compact = RunSplit("run template.json -d data.json" + std::string(c.args), dir);
        EXPECT_EQ(compact.code, 0) << c.dir;
        const JsonReadResult parsed = JsonRead(pretty.out);
        ASSERT_TRUE(parsed.ok) << c.dir;
        EXPECT_EQ(compact.out, JsonWrite(parsed.value) + "\n") << c.dir;
    }
}

// ---- writing the document page by page ----

TEST(QvreportRun, DocumentJsonIsTheWholeHashWrittenAtOnce) {
    // The pages mix what a piecewise writer can get wrong: escaped quotes and line breaks, letters
    // outside ASCII, a decimal with a trailing zero, and empty arrays and hashes nested in a list.
    const Value page1 =
        JsonRead(R"j([{"id":"t","texto":"dos\nlíneas \"citadas\"","x":10.50,"capa":1},
        {"id":"r","tipo":"rectangulo","lista":[[],{},[1,{"a":null}]]}])j")
            .value;
    const Value page2 =
        JsonRead(R"j([{"id":"t__page_2","texto":"fin","nPaginaContinuacion":2}])j").value;
    const Value tables = JsonRead(R"j([{"cId":"tabla","aFilas":[["a",1.25]]}])j").value;
    struct Case {
        const char* name;
        std::vector<Value> pages;
        Value tables;
        bool spool;
    } cases[] = {
        {"no pages", {}, Array(), false},
        {"one page", {page1}, Array(), false},
        {"pages and tables", {page1, Array(), page2}, tables, false},
        {"spooled pages", {page1, Array(), page2}, tables, true},
    };
    // Each case builds one document and reads it three times: once as a whole hash and once for
    // each output form. Reading must therefore not use up the pages, whether they are in memory or
    // spooled.
    for (const Case& c : cases) {
        TDocumentoRenderizable doc(Value::Num(99.5, 1), Value::Int(50));
        doc.SetPaperHeightMode("content");
        // Spooling is switched on before the first page is added, so that all pages of the case
        // take that path.
        if (c.spool) doc.EnablePageSpooling();
        for (const Value& p : c.pages) doc.AddPagina(p);
        doc.SetDataTables(c.tables);
        // Without this check a spooled case that silently stayed in memory would pass while
        // testing the same path as the case before it.
        ASSERT_EQ(doc.IsPageSpooling(), c.spool) << c.name;
        const Value whole(qvreport::DocumentHash(doc));
        for (const bool pretty : {false, true}) {
            std::ostringstream out;
            qvreport::WriteDocumentJson(out, doc, pretty);
            // The stream writer ends the document with a newline that JsonWrite does not add,
            // hence the extra one on the expected side.
            EXPECT_EQ(out.str(), JsonWrite(whole, pretty) + "\n")
                << c.name << (pretty ? " (pretty)" : "");
        }
        const Array pages = whole.AsHash().Get("aPaginas").AsArray();
        // Asserted, since the loop indexes c.pages with the position in the written array. An
        // empty page counts as well: three pages go in and three come out, the middle one with an
        // empty "objetos" list.
        ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // Each page is a hash whose single key "objetos" holds the list given to AddPagina;
            // comparing the JSON text also catches an extra key or a changed number of decimals.
            EXPECT_EQ(JsonWrite(pages[i]), JsonWrite(Value(Hash{{"objetos", c.pages[i]}})))
                << c.name << " page " << i;
        }
    }
}

// ---- options ----

constexpr const char* kTemplate = R"j({"aObjects": [
    {"cType": "TText", "cId": "cliente", "cText": "'Cliente: ' + DATOS.CLIENTE"},
    {"cType": "TText", "cId": "linea", "cText": "LINEAS.TEXTO"}]})j";
// The three LINEAS records are the count the tests below rely on: nRecords is "3" and the progress
// bar runs from 0/3 to 3/3.
constexpr const char* kData = R"j({"DataVar": {"DATOS": {"CLIENTE": "Ana"}},
    "DetalleVar": {"LINEAS": [{"TEXTO": "uno"}, {"TEXTO": "dos"}, {"TEXTO": "tres"}]}})j";

// Both files must be written even when validation stops the run before there is a document. The
// two cases share a template, and the second leaves out the LINEAS records that it needs.
TEST(QvreportRun, JobAndDiagnosticsFilesWithOrWithoutADocument) {
    TempFile tpl(kTemplate);
    TempFile data(kData);
    TempFile incomplete(R"j({"DataVar": {"DATOS": {"CLIENTE": "Ana"}}})j");
    TempFile job(""), diagnostics("");
    struct Case {
        // A reference, because TempFile cannot be copied; the files are declared before the table
        // and outlive it.
        const TempFile& data;
        int code;
        const char* lastError;
        const char* mode;
        const char* inputRecords;
    } cases[] = {
        {data, 0, "", nullptr, "3"},
        {incomplete, 2, "Faltan variables requeridas por la plantilla:\n- LINEAS.TEXTO",
         "validation-error", "0"},
    };
    for (const Case& c : cases) {
        // Both targets are removed before each run, so what is read afterwards was written by this
        // run and not left by the previous case.
        DeleteFile(job.path());
        DeleteFile(diagnostics.path());
        const SplitOutput r = RunSplit("run " + tpl.path() + " -d " + c.data.path() + " --job " +
                                       job.path() + " --diagnostics " + diagnostics.path());
        EXPECT_EQ(r.code, c.code) << r.err;
        // The job record is the one `qvreport job` prints.
        const CommandOutput printed = RunQvreport("job " + tpl.path() + " -d " + c.data.path());
        EXPECT_EQ(JsonWrite(Value(ReadJsonFile(job.path()))) + "\n", printed.text) << c.lastError;

        const Hash d = ReadJsonFile(diagnostics.path());
        // Fixes the key order too, since Keys joins them as they come. An unreadable or invalid
        // file gives an empty hash and fails here first.
        EXPECT_EQ(
            Keys(d),
            "cLastError,lCanceled,hPaginationDiagnostics,hPerformanceDiagnostics,hInputDiagnostics,"
            "hWarningDiagnostics,hOutputDiagnostics");
        EXPECT_EQ(d.Get("cLastError").AsStringView(), c.lastError);
        EXPECT_EQ(JsonWrite(d.Get("lCanceled")), "false");
        const Hash perf = d.Get("hPerformanceDiagnostics").AsHash();
        // A null mode means that the case makes no claim about cMode.
        if (c.mode) {
            EXPECT_EQ(perf.Get("cMode").AsStringView(), c.mode);
        }
        EXPECT_TRUE(perf.Get("nTotalMs").IsNumber()) << JsonWrite(Value(perf));
        // Input diagnostics are on before the data is sent, so every record counts.
        EXPECT_EQ(JsonWrite(d.Get("hInputDiagnostics").AsHash().Get("nRecords")), c.inputRecords);
        // Taken as JSON text instead of a number, because the count of decimals is part of what is
        // checked and a parsed number need not show it.
        const std::string writeMs = JsonWrite(d.Get("hOutputDiagnostics").AsHash().Get("nWriteMs"));
        EXPECT_EQ(Shape(writeMs), "9.9") << writeMs;
        // Counts from the point to the end: "12.345" has size 6 and its point at 2, which leaves
        // 4, the point and three digits. The shape check above is what ensures that there is
        // exactly one point.
        EXPECT_EQ(writeMs.size() - writeMs.find('.'), 4u) << writeMs;  // three decimals
        // With no document there was nothing to write, so the time is exactly zero and not just
        // small.
        if (c.code != 0) {
            EXPECT_EQ(writeMs, "0.000");
        }
    }
}

// Invented rows are a design preview: a table without data prints none unless asked.
TEST(QvreportRun, SampleRowsOnlyWhenAsked) {
    TempFile tpl(R"j({"aObjects": [{"cType": "TTable", "cId": "t", "hSections": {"detail": {"aLines": [
        {"aCells": [{"nWidth": 60, "hContent": {"cType": "TText", "hObject": {"cText": "LINEAS_FACTURA.DESCRIPCION"}}}]}]}}}]})j");
    // Searches for one row instead of comparing the whole output, since RunQvreport returns both
    // streams together.
    const CommandOutput preview = RunQvreport("run " + tpl.path() + " --sample-data");
    EXPECT_EQ(preview.code, 0) << preview.text;
    EXPECT_NE(preview.text.find("\"texto\":\"Articulo prueba 4\""), std::string::npos) << preview.text;
    const CommandOutput real = RunQvreport("run " + tpl.path());
    // The same template without the option is refused with exit 2. As the text holds both streams,
    // the exact comparison also shows that no part of a document was printed.
    EXPECT_EQ(real.code, 2) << real.text;
    EXPECT_EQ(real.text, "qvreport: Faltan variables requeridas por la plantilla:\n- LINEAS_FACTURA.DESCRIPCION\n");
}

TEST(QvreportRun, AskStringAnswersByKeyOrPrompt) {
    TempFile tpl(R"j({"hUserVars": {"cliente": {"tipo": "texto",
        "formula": "AskString('Cliente', .F., 'Todos', 40)"}},
        "aObjects": [{"cType": "TText", "cId": "t", "cText": "'Cliente: ' + @cliente"}]})j");
    // An answer is found by VAR.name or by the prompt. The key ends at the first "=", so
    // "Cliente=a=b" gives "a=b"; an empty value is an answer and replaces the default; a key that
    // matches nothing is ignored, and the option can be repeated.
    struct Case {
        const char* args;
        const char* text;
    } cases[] = {
        {"", "Cliente: Todos"},
        {"--ask VAR.cliente=Luis", "Cliente: Luis"},
        {"--ask Cliente=Ana", "Cliente: Ana"},
        {"--ask Cliente=a=b", "Cliente: a=b"},
        {"--ask Cliente=", "Cliente: "},
        {"--ask Otra=x", "Cliente: Todos"},
        {"--ask Otra=x --ask Cliente=Eva", "Cliente: Eva"},
    };
    for (const Case& c : cases) {
        const SplitOutput r = RunSplit("run " + tpl.path() + " " + c.args);
        ASSERT_EQ(r.code, 0) << c.args << ": " << r.err;
        const JsonReadResult doc = JsonRead(r.out);
        ASSERT_TRUE(doc.ok) << r.out;
        // Walks to the first object of the first page. The asserts on the exit code and the parse
        // come first because indexing relies on there being a page with an object.
        const Value objects =
            doc.value.AsHash().Get("aPaginas").AsArray()[0].AsHash().Get("objetos");
        EXPECT_EQ(objects.AsArray()[0].AsHash().Get("texto").AsStringView(), c.text) << c.args;
    }
}

TEST(QvreportRun, OutputFileEncodingsAndAcceptedOptionsGiveTheSameDocument) {
    TempFile tpl(kTemplate);
    TempFile data(R"j({"DataVar": {"DATOS": {"CLIENTE": "Ñandú €"}},
        "DetalleVar": {"LINEAS": [{"TEXTO": "Año"}]}})j");
    TempFile out("");
    const std::string base = "run " + tpl.path() + " -d " + data.path();
    const SplitOutput plain = RunSplit(base);
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find(R"("texto":"Cliente: Ñandú €")"), std::string::npos) << plain.out;
    const char* options[] = {"--encoding win",       "--encoding utf8", "--no-break",
                             "--break LINEAS:TEXTO", "--no-progress",   "--first-label 3"};
    for (const char* o : options) {
        const SplitOutput r = RunSplit(base + " " + o);
        EXPECT_EQ(r.code, 0) << o << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << o;
    }
    const SplitOutput fromStdin = RunSplit("run - -d " + data.path() + " < " + tpl.path());
    EXPECT_EQ(fromStdin.code, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, plain.out);
    const SplitOutput toFile = RunSplit(base + " --format json -o " + out.path());
    EXPECT_EQ(toFile.code, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(out.path()), plain.out);
}

// An output named with an extension the tool cannot write is refused before the run,
// instead of getting JSON under a misleading name; --format says what to write.
TEST(QvreportRun, OutputsItCannotNameAreRefused) {
    TempFile tpl(R"j({"aObjects": [{"cType": "TText", "cId": "t", "cText": "'hola'"}]})j");
    const std::string dir = std::filesystem::path(tpl.path()).parent_path().string();
    const std::string docx = tpl.path() + ".docx", json = tpl.path() + ".JSON";
    const SplitOutput refused = RunSplit("run " + tpl.path() + " -o " + docx);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "qvreport: cannot tell the format of " + docx +
                               ": name the output .json, .pdf, .svg or .png, or give --format json|pdf|svg|png\n");
    EXPECT_FALSE(std::filesystem::exists(docx));
    EXPECT_EQ(RunSplit("run " + tpl.path() + " -o " + tpl.path() + ".pdfx").code, 1);
    EXPECT_EQ(RunSplit("render " + tpl.path() + " -o " + docx).code, 1);

    const SplitOutput forced = RunSplit("run " + tpl.path() + " --format json -o " + docx);
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_NE(ReadFile(docx).find("\"aPaginas\""), std::string::npos);
    const SplitOutput upper = RunSplit("run " + tpl.path() + " -o " + json);
    EXPECT_EQ(upper.code, 0) << upper.err;
    EXPECT_NE(ReadFile(json).find("\"aPaginas\""), std::string::npos);
    std::filesystem::remove(docx);
    std::filesystem::remove(json);
    // A device has no extension to go by and takes JSON.
    EXPECT_EQ(RunSplit("run " + tpl.path() + " -o /dev/null").code, 0);
}

// Without -o a document goes to standard output only when that is no terminal; "-o -"
// asks for it anyway. No arguments at all: a usage on standard error, nothing on standard
// output, exit 1.
TEST(QvreportRun, ATerminalGetsNoDocumentUnlessAskedFor) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
    TempFile tpl(R"j({"aObjects": [{"cType": "TText", "cId": "t", "cText": "'hola'"}]})j");
    // script(1) runs the command on a new terminal and exits with its code.
    const auto onTerminal = [&](const std::string& args) {
        return RunQvreport("", "", "script -qec \"" + std::string(QV_QVREPORT) + " " + args + "\" /dev/null; exit $? #");
    };
    const CommandOutput refused = onTerminal("run " + tpl.path());
    EXPECT_EQ(refused.code, 1) << refused.text;
    EXPECT_NE(refused.text.find("qvreport: standard output is a terminal: name the output with -o report.pdf"),
              std::string::npos)
        << refused.text;
    EXPECT_EQ(refused.text.find("aPaginas"), std::string::npos);
    const CommandOutput asked = onTerminal("run " + tpl.path() + " -o -");
    EXPECT_EQ(asked.code, 0) << asked.text;
    EXPECT_NE(asked.text.find("aPaginas"), std::string::npos) << asked.text;
    // A pipe is no terminal: the document flows as before.
    const SplitOutput piped = RunSplit("run " + tpl.path());
    EXPECT_EQ(piped.code, 0);
    EXPECT_NE(piped.out.find("aPaginas"), std::string::npos);

    const SplitOutput nothing = RunSplit("");
    EXPECT_EQ(nothing.code, 1);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err.rfind("usage: qvreport COMMAND [ARGS]\n", 0), 0u) << nothing.err;
}

// Each case runs twice, without and with --progress. Both documents must be equal, so no part of
// the bar can have leaked into standard output.
TEST(QvreportRun, ProgressBarGoesToStandardErrorOnly) {
    TempFile tpl(kTemplate);
    TempFile data(kData);
    TempFile noDetail(R"j({"aObjects": [{"cType": "TText", "cText": "'hola'"}]})j");
    struct Case {
        std::string args;
        std::string first;  // the first report, drawn before any record
        std::string lastStart;  // how the final one begins
        std::string last;       // the final one, digits shaped as by Shape
    } cases[] = {
        {"run " + tpl.path() + " -d " + data.path(), "records 0/3 (0.0%)  pages 0  0 records/s  ",
         "records 3/3 (100.0%)  pages 1  ", "records 9/9 (9.9%)  pages 9  9 records/s  9.9 s"},
        // No detail records: no percentage.
        {"run " + noDetail.path(), "records 0  pages 0  0 records/s  ", "records 0  pages 1  0 records/s  ",
         "records 9  pages 9  9 records/s  9.9 s"},
    };
    for (const Case& c : cases) {
        const SplitOutput quiet = RunSplit(c.args);
        const SplitOutput r = RunSplit(c.args + " --progress");
        EXPECT_EQ(r.code, 0) << r.err;
        // RunSplit sends standard error to a file, so the bar stays off unless it is asked for.
        EXPECT_EQ(quiet.err, "") << "no bar when standard error is not a terminal";
        EXPECT_EQ(r.out, quiet.out) << c.args;
        // Guards the lines below: front and back need text, and size() - 2 would wrap around on
        // anything shorter than two characters.
        ASSERT_GE(r.err.size(), 2u) << c.args;
        EXPECT_EQ(r.err.front(), '\r');
        EXPECT_EQ(r.err.back(), '\n');
        std::vector<std::string> reports;
        // Each report starts with a carriage return and the last one ends with a newline. Cutting
        // one character at both ends turns "\rA\rB\n" into "A\rB", which splits at the carriage
        // returns into A and B without an empty first entry.
        std::istringstream in(r.err.substr(1, r.err.size() - 2));
        for (std::string line; std::getline(in, line, '\r');) reports.push_back(line);
        // At least the opening and the closing report; how many come between depends on timing and
        // is left open.
        ASSERT_GE(reports.size(), 2u) << r.err;
        EXPECT_EQ(reports.front().substr(0, c.first.size()), c.first) << r.err;
        EXPECT_EQ(reports.back().substr(0, c.lastStart.size()), c.lastStart) << r.err;
        // Speed and elapsed time vary from run to run, so the whole line is compared by shape
        // only. The exact counts were already checked through lastStart.
        EXPECT_EQ(Shape(reports.back()), c.last) << reports.back();
    }
}

TEST(QvreportRun, BadInputsAndOptionsExitWithOne) {
    TempFile good(kTemplate);
    TempFile data(kData);
    TempFile broken("{\"aObjects\": [}");
    const std::string ok = "run " + good.path() + " -d " + data.path();
    struct Case {
        std::string args;
        std::string message;  // the whole of standard error
    } cases[] = {
        {"run /nonexistent/t.json",
         "qvreport: cannot open /nonexistent/t.json: No such file or directory\n"},
        {"run " + broken.path(),
         "qvreport: " + broken.path() + ": invalid JSON at line 1, column 15: Invalid value.\n"},
        {"run " + good.path() + " -d /nonexistent/d.json",
         "qvreport: cannot open /nonexistent/d.json: No such file or directory\n"},
        {"run " + good.path() + " -d " + broken.path(),
         "qvreport: " + broken.path() + ": invalid JSON at line 1, column 15: Invalid value.\n"},
        {ok + " -o /nonexistent/out.json",
         "qvreport: cannot open /nonexistent/out.json: No such file or directory\n"},
        {ok + " --job /nonexistent/job.json",
         "qvreport: cannot open /nonexistent/job.json: No such file or directory\n"},
        {ok + " --diagnostics /nonexistent/d.json",
         "qvreport: cannot open /nonexistent/d.json: No such file or directory\n"},
        {ok + " --ask Cliente",
         "qvreport: --ask: expected KEY=VALUE\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --break LINEAS",
         "qvreport: --break: expected GROUP:FIELD[+FIELD...]\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --break :TEXTO",
         "qvreport: --break: expected GROUP:FIELD[+FIELD...]\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --break LINEAS:",
         "qvreport: --break: expected GROUP:FIELD[+FIELD...]\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --break LINEAS:A++B",
         "qvreport: --break: expected GROUP:FIELD[+FIELD...]\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --break LINEAS:TEXTO --no-break",
         "qvreport: --break excludes --no-break\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --progress --no-progress",
         "qvreport: --progress excludes --no-progress\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --first-label 0",
         "qvreport: --first-label: expected a whole number from 1\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --first-label 2x",
         "qvreport: --first-label: expected a whole number from 1\nqvreport: 'qvreport help run' lists what it takes\n"},
        {ok + " --encoding latin1",
         "qvreport: --encoding: latin1 not in {utf8,win}\nqvreport: 'qvreport help run' lists what it takes\n"},
        {"run", "qvreport: TEMPLATE is required\nqvreport: 'qvreport help run' lists what it takes\n"},
    };
    for (const Case& c : cases) {
        const SplitOutput r = RunSplit(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
    }
}

// ---- interruptions and failed writes ----

using QvreportRunFiles = test::SpoolDirTest;

// A run that is still going when it gets a signal: the template arrives on standard
// input and its end is held back, so the signal always lands while qvreport is running.
struct RunInterrumpido {
    TempFile plantilla{R"j({"cFormatVersion": "1.0", "aObjects": [{"cType": "TText", "cId": "t", "nWidth": 100,
        "nHeight": 12, "lAllowPageBreak": true, "cText": "DATOS.TEXTO"}]})j"};
    TempFile datos{[] {
        std::string lineas;
        for (int i = 1; i <= 3000; ++i) lineas += "linea " + std::to_string(i) + "\\n";
        return R"j({"DataVar": {"DATOS": {"TEXTO": ")j" + lineas + R"j("}}})j";
    }()};

    // What `run - -d DATA OPTIONS` printed when `senal` reached it, and its exit code.
    std::string Ejecutar(const std::string& opciones, const char* senal) const {
        const std::string cmd = "{ cat " + plantilla.path() + "; sleep 2; } | " + QV_QVREPORT + " run - -d " +
                                datos.path() + " " + opciones + " --no-progress 2>&1 & pid=$!; sleep 0.8; kill -" +
                                senal + " $pid; wait $pid; echo \"exit $?\"";
        std::string texto;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return texto;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) texto.append(buf, n);
        ::pclose(p);
        return texto;
    }
};

constexpr std::pair<const char*, int> kSenales[] = {{"INT", 130}, {"TERM", 143}};

// SIGINT and SIGTERM cancel the run: exit 128 + the signal, no page file left, and an
// earlier output file untouched.
TEST_F(QvreportRunFiles, SignalsCancelTheRunAndKeepTheEarlierOutput) {
    const RunInterrumpido run;
    const std::string salida = dir_ + "/salida.json";
    for (const auto& [senal, codigo] : kSenales) {
        ASSERT_TRUE(WriteWholeFile(salida, "anterior"));
        EXPECT_EQ(run.Ejecutar("-o " + salida, senal), "qvreport: run canceled\nexit " + std::to_string(codigo) + "\n")
            << senal;
        std::string contenido;
        ASSERT_TRUE(ReadWholeFile(salida, contenido));
        EXPECT_EQ(contenido, "anterior") << senal;
        EXPECT_EQ(SpoolFiles(), std::vector<std::string>{}) << senal;
    }
}

// The diagnostics and the job record describe a cancelled run too: they are written, and
// the exit code is still the signal's.
TEST_F(QvreportRunFiles, ACancelledRunWritesItsDiagnostics) {
    const RunInterrumpido run;
    const std::string salida = dir_ + "/salida.json", diag = dir_ + "/diag.json", job = dir_ + "/job.json";
    for (const auto& [senal, codigo] : kSenales) {
        std::remove(diag.c_str());
        std::remove(job.c_str());
        EXPECT_EQ(run.Ejecutar("-o " + salida + " --diagnostics " + diag + " --job " + job, senal),
                  "qvreport: run canceled\nexit " + std::to_string(codigo) + "\n")
            << senal;
        std::string contenido;
        ASSERT_TRUE(ReadWholeFile(diag, contenido)) << senal;
        const JsonReadResult j = JsonRead(contenido);
        ASSERT_TRUE(j.ok) << contenido;
        EXPECT_TRUE(HGet(j.value, "lCanceled", Value()).AsBool()) << contenido;
        EXPECT_EQ(ValueToText(HGet(HGet(j.value, "hPaginationDiagnostics", Value()), "cTerminationReason", Value())),
                  "canceled")
            << contenido;
        EXPECT_TRUE(ReadWholeFile(job, contenido)) << senal;
        EXPECT_FALSE(ReadWholeFile(salida, contenido)) << senal;
        EXPECT_EQ(SpoolFiles(), std::vector<std::string>{}) << senal;
    }
}

// A target that is no regular file is written in place, never replaced by a file: a pipe
// stays a pipe (as /dev/null stays a device), and a link stays a link to the new document.
TEST_F(QvreportRunFiles, OutputsThatAreNoRegularFilesAreWrittenInPlace) {
    TempFile plantilla(R"j({"aObjects": [{"cType": "TText", "cId": "t", "cText": "'hola'"}]})j");
    const std::string tubo = dir_ + "/tubo", recibido = dir_ + "/recibido.json";
    ASSERT_EQ(::mkfifo(tubo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until someone reads it, so qvreport runs in the background
    // while cat reads. The timeout ends cat if no writer ever finishes, and wait holds the shell
    // until the background run is over.
    const CommandOutput r = RunQvreport("run " + plantilla.path() + " -o " + tubo + " & timeout 20 cat " + tubo + " > " +
                                        recibido + "; wait");
    EXPECT_EQ(r.code, 0) << r.text;
    struct stat st {};
    // lstat looks at the entry itself and does not follow links, which the symbolic link check
    // further down depends on.
    ASSERT_EQ(::lstat(tubo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::string documento;
    ASSERT_TRUE(ReadWholeFile(recibido, documento));
    EXPECT_NE(documento.find("\"texto\":\"hola\""), std::string::npos) << documento;

    const std::string real = dir_ + "/real.json", enlace = dir_ + "/enlace.json";
    ASSERT_TRUE(WriteWholeFile(real, "anterior"));
    ASSERT_EQ(::symlink(real.c_str(), enlace.c_str()), 0);
    EXPECT_EQ(RunQvreport("run " + plantilla.path() + " -o " + enlace).code, 0);
    ASSERT_EQ(::lstat(enlace.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Read through the target's own path: the new document has to land in the file the link points
    // to.
    ASSERT_TRUE(ReadWholeFile(real, documento));
    EXPECT_NE(documento.find("\"texto\":\"hola\""), std::string::npos) << documento;
}

// A run whose pages cannot be stored fails with exit 2 and the engine's reason, and
// writes no document. (With --strict the document is written after the run, so its pages
// go through the spool; written as they are made, they need none.)
TEST_F(QvreportRunFiles, PagesThatCannotBeStoredFailTheRun) {
    const std::string ro = UnwritableDirectory();
    if (ro.empty()) GTEST_SKIP() << "no unwritable directory on this machine";
    std::string registros;
    for (int i = 0; i < 20000; ++i) registros += std::string(i ? "," : "") + "{\"N\": " + std::to_string(i) + "}";
    TempFile plantilla(R"j({"cFormatVersion": "1.0", "aObjects": [{"cType": "TText", "cId": "t", "cText": "'x'"}]})j");
    TempFile datos(R"j({"DetalleVar": {"L": [)j" + registros + "]}}");
    const std::string salida = dir_ + "/salida.json";
    const CommandOutput r = RunQvreport("run " + plantilla.path() + " -d " + datos.path() + " -o " + salida +
                                        " --no-progress --strict", "", "TMPDIR='" + ro + "' ");
    EXPECT_EQ(r.code, 2) << r.text;
    EXPECT_EQ(r.text, "qvreport: No se ha podido guardar una pagina temporal del informe.\n");
    EXPECT_FALSE(FileExists(salida));
}

// A write that fails halfway (here: past the file size limit) leaves the earlier file
// as it was and says why.
TEST_F(QvreportRunFiles, AFailedWriteKeepsTheEarlierFile) {
    TempFile plantilla(R"j({"cFormatVersion": "1.0", "aObjects": [{"cType": "TText", "cId": "t", "nWidth": 100,
        "nHeight": 12, "cText": "Replicate('x', 10)"}, {"cType": "TRectangle", "cId": "r", "nWidth": 50,
        "nHeight": 50}]})j");
    const std::string salida = dir_ + "/salida.json";
    ASSERT_TRUE(WriteWholeFile(salida, "anterior"));
    const CommandOutput r = RunQvreport("run " + plantilla.path() + " -o " + salida + " --pretty --no-progress",
                                        "", "trap '' XFSZ; ulimit -f 1; ");
    EXPECT_EQ(r.code, 1) << r.text;
    EXPECT_EQ(r.text, "qvreport: cannot write " + salida +
                          ": File too large\nqvreport: 1 warning (--diagnostics FILE lists them; -v shows them)\n");
    std::string contenido;
    ASSERT_TRUE(ReadWholeFile(salida, contenido));
    EXPECT_EQ(contenido, "anterior");
    // No half-written file is left beside the target.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        EXPECT_FALSE(e.path().filename().string().starts_with("salida.json.tmp")) << e.path();
    }
}

}  // namespace
}  // namespace qv
