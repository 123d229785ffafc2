/*
 * Runs the qvreport command with --burst, --shard, --jobs and merge, and checks the files it
 * leaves, its exit code and its messages. The tests build a command with Orden, over the example
 * invoices, or with Facturas, which writes its own template and data into the test's TempDir. They
 * read the index.jsonl of a burst directory through Indice and compare it with the files on disk
 * or with another run. Expected bytes are not stored: a run in one piece or with one job is the
 * reference for the sharded, parallel and merged ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/Sha256.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::TempDir;
using testing_tools::RunQvreport;

const std::string kInvoices = std::string(QV_SOURCE_DIR) + "/examples/invoices/";

// The result of the read is not checked here, so a test that picks entries by position asserts the
// size of the list first.
std::vector<Hash> Indice(const std::string& dir) {
    std::string texto;
    ReadWholeFile(dir + "/index.jsonl", texto);
    return testing_tools::JsonLines(texto);
}

// Ends in a space before args, so a caller passes only its own options. Paths stand in single
// quotes, which leaves double quotes free for a formula that has single-quoted text in it.
std::string Orden(const std::string& args) {
    return "run '" + kInvoices + "template.json' -d '" + kInvoices + "data.json' " + args;
}

TEST(QvreportBurst, EachDocumentIsAFileListedWithItsDigestAndShardsMakeTheSameSet) {
    TempDir dir;
    // The / of TempDir binds tighter than +, so the path is joined first and the quotes then go
    // around the whole of it.
    const auto r = RunQvreport(Orden("--burst '" + dir / "all" + "'"));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, "qvreport: --burst: 3 documents written to " + dir / "all" + "\n");
    const std::vector<Hash> todos = Indice(dir / "all");
    ASSERT_EQ(todos.size(), 3u);
    // An entry is the file name plus its digest, so the comparison with the shards below fails on
    // another name as well as on other bytes.
    std::set<std::string> unica;
    for (const Hash& h : todos) {
        const std::string fichero(h.Get("cFichero").AsStringView());
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(dir / "all/" + fichero, bytes)) << fichero;
        // With position 0, rfind can match only at the start: it gives 0 when the file begins with
        // %PDF and npos otherwise.
        EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
        EXPECT_EQ(JsonWrite(h.Get("nBytes")), std::to_string(bytes.size()));
        EXPECT_EQ(std::string(h.Get("cSha256").AsStringView()), Sha256::Of(bytes));
        unica.insert(fichero + " " + std::string(h.Get("cSha256").AsStringView()));
    }
    EXPECT_EQ(JsonWrite(todos[0].Get("cFichero")), R"("2026-001.pdf")");
    // Record numbers run on through the whole data and do not start again with each document, so
    // the second document's first record is 13.
    EXPECT_EQ(JsonWrite(todos[1].Get("nPrimerRegistro")), "13");

    // Three shards, each run on its own as on three machines, make the same files.
    std::set<std::string> partes;
    // Each shard has its own directory (s0, s1, s2), so no run finds or overwrites what another
    // one left. Together the three indexes must give the names and digests of the single run.
    for (int k = 0; k < 3; ++k) {
        const std::string d = dir / ("s" + std::to_string(k));
        ASSERT_EQ(RunQvreport(Orden("--burst '" + d + "' --shard " + std::to_string(k) + "/3")).code, 0);
        for (const Hash& h : Indice(d))
            partes.insert(std::string(h.Get("cFichero").AsStringView()) + " " + std::string(h.Get("cSha256").AsStringView()));
    }
    EXPECT_EQ(partes, unica);
}

// 30 invoices of 1 to 7 lines, with a sum and "page x of y" per invoice.
std::string Facturas(const TempDir& dir) {
    // The table is 30 high and a row 6, so five rows fill it and an invoice of six or seven lines
    // needs a second page. That gives the footer's total something to count, per invoice and not
    // per run.
    const std::string plantilla = R"json({
      "nPaperWidth": 100, "nPaperHeight": 60,
      "hLogicalDocumentBreak": {"cDetailGroup": "L", "aFields": ["FACTURA"]},
      "hAcumVars": {"total": {"tipo": "numero", "formula": "L.IMPORTE"}},
      "aObjects": [
        {"cType": "TTable", "cId": "t", "nLeft": 5, "nTop": 5, "nWidth": 90, "nHeight": 30,
         "hSections": {"detail": {"aLines": [{"nHeight": 6, "aCells": [
           {"nWidth": 45, "hContent": {"cType": "TText", "hObject": {"cText": "L.FACTURA + ' ' + L.ARTICULO"}}},
           {"nWidth": 45, "hContent": {"cType": "TText", "hObject": {"cText": "Str(SUM.total, 8, 2)"}}}]}]}}},
        {"cType": "TText", "cId": "pie", "nLeft": 5, "nTop": 50, "nWidth": 90, "nHeight": 5,
         "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}]})json";
    std::string lineas;
    for (int f = 1; f <= 30; ++f) {
        // The count 1 + (f * 3) % 7 gives invoice 1 four lines, invoice 2 seven and invoice 7 one,
        // so the jobs get documents of unequal length. The comma goes before each record but the
        // first. Amounts are n * 10 + f with .5 appended: 12.5 for the first line of invoice 2.
        for (int n = 1; n <= 1 + (f * 3) % 7; ++n) {
            lineas += std::string(lineas.empty() ? "" : ",") + R"({"FACTURA": "F)" + std::to_string(f) +
                      R"(", "ARTICULO": "Articulo )" + std::to_string(n) + R"(", "IMPORTE": )" +
                      std::to_string(n * 10 + f) + ".5}";
        }
    }
    WriteWholeFile(dir / "t.json", plantilla);
    WriteWholeFile(dir / "d.json", R"({"DetalleVar": {"L": [)" + lineas + "]}}");
    return "run '" + dir / "t.json" + "' -d '" + dir / "d.json" + "' --no-progress ";
}

TEST(QvreportBurst, AnyNumberOfJobsWritesTheSameBytes) {
    TempDir dir;
    const std::string orden = Facturas(dir);
    std::string json1, pdf1, indice1;
    // The run with one job must come first: its JSON, PDF and index become the reference, and its
    // pass ends at the continue, before the comparisons.
    for (const char* jobs : {"1", "2", "4"}) {
        const std::string j = jobs;
        for (const char* ext : {"json", "pdf"}) {
            const auto r = RunQvreport(orden + "--jobs " + j + " -o '" + dir / ("x" + j + "." + ext) + "'");
            ASSERT_EQ(r.code, 0) << r.text;
        }
        const auto r = RunQvreport(orden + "--jobs " + j + " --burst '" + dir / ("b" + j) + "'");
        ASSERT_EQ(r.code, 0) << r.text;
        EXPECT_EQ(r.text, "qvreport: --burst: 30 documents written to " + dir / ("b" + j) + "\n");
        std::string json, pdf, indice;
        ASSERT_TRUE(ReadWholeFile(dir / ("x" + j + ".json"), json));
        ASSERT_TRUE(ReadWholeFile(dir / ("x" + j + ".pdf"), pdf));
        ASSERT_TRUE(ReadWholeFile(dir / ("b" + j + "/index.jsonl"), indice));
        if (j == "1") {
            json1 = json, pdf1 = pdf, indice1 = indice;
            // Makes sure that the data really holds an invoice of two pages; without one, equal
            // outputs would say nothing about page totals under several jobs.
            EXPECT_NE(json.find("Pagina 2 de 2"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(json == json1) << "JSON differs with --jobs " << j;
        // Drawn while the documents are made, or after the run (--strict draws the whole
        // document once it is checked): the same PDF.
        const auto despues = RunQvreport(orden + "--jobs " + j + " --strict -o '" + dir / ("y" + j + ".pdf") + "'");
        ASSERT_EQ(despues.code, 0) << despues.text;
        std::string pdfDespues;
        ReadWholeFile(dir / ("y" + j + ".pdf"), pdfDespues);
        EXPECT_TRUE(pdf == pdfDespues) << "the PDF drawn as made differs from the one drawn after the run";
        EXPECT_TRUE(pdf == pdf1) << "PDF differs with --jobs " << j;
        // The index holds the digest of each burst file, so equal indexes also mean equal files
        // without reading all thirty again.
        EXPECT_EQ(indice, indice1) << j;
        // Every file is there under its name, and nothing else is left in the directory.
        std::set<std::string> listados{"index.jsonl"}, presentes;
        for (const Hash& h : Indice(dir / ("b" + j))) listados.emplace(h.Get("cFichero").AsStringView());
        for (const auto& e : std::filesystem::directory_iterator(dir / ("b" + j))) presentes.insert(e.path().filename());
        EXPECT_EQ(presentes, listados) << j;
    }
}

TEST(QvreportBurst, ADocumentThatCannotBeWrittenIsListedWithItsErrorAndTheOthersGoOn) {
    TempDir dir;
    const std::string orden = Facturas(dir);
    for (const char* jobs : {"1", "3"}) {
        const std::string d = dir / (std::string("b") + jobs);
        // A directory stands where the fifth document's file would go.
        std::filesystem::create_directories(d + "/F5.pdf/x");
        auto r = RunQvreport(orden + "--jobs " + jobs + " --burst '" + d + "'");
        // Exit code 2 means that the run went to its end with a document missing. A request that
        // is refused outright gives 1 in the tests below.
        EXPECT_EQ(r.code, 2) << r.text;
        EXPECT_NE(r.text.find("qvreport: --burst: document 5 (F5): cannot write " + d + "/F5.pdf"), std::string::npos)
            << r.text;
        std::vector<Hash> indice = Indice(d);
        ASSERT_EQ(indice.size(), 30u);
        // Entries are in document order from zero, so document 5 is entry 4. It keeps its place
        // with an empty file name and a cError, and document 6 follows it as usual.
        EXPECT_EQ(JsonWrite(indice[4].Get("cFichero")), R"("")");
        EXPECT_NE(JsonWrite(indice[4].Get("cError")).find("cannot write"), std::string::npos);
        EXPECT_EQ(JsonWrite(indice[5].Get("cFichero")), R"("F6.pdf")");
        EXPECT_TRUE(std::filesystem::exists(d + "/F30.pdf"));

        // --fail-fast stops there: nothing after it is listed or left behind.
        std::filesystem::remove_all(d + "/index.jsonl");
        // Clears what the first run wrote but leaves the F5.pdf directory standing, so the second
        // run meets the same obstacle and any later file found afterwards must come from it.
        for (int f = 1; f <= 30; ++f) {
            if (f != 5) std::filesystem::remove(d + "/F" + std::to_string(f) + ".pdf");
        }
        r = RunQvreport(orden + "--jobs " + jobs + " --fail-fast --burst '" + d + "'");
        EXPECT_NE(r.code, 0) << r.text;
        indice = Indice(d);
        // Four written documents and the failed one. With three jobs, later documents may already
        // be in work when the fifth fails, and they must not show up here or on disk.
        EXPECT_EQ(indice.size(), 5u) << jobs;
        std::set<std::string> presentes;
        for (const auto& e : std::filesystem::directory_iterator(d)) presentes.insert(e.path().filename());
        // F5.pdf in this set is the directory made by the test, not a document.
        EXPECT_EQ(presentes, (std::set<std::string>{"F1.pdf", "F2.pdf", "F3.pdf", "F4.pdf", "F5.pdf", "index.jsonl"}))
            << jobs;
    }
}

TEST(QvreportBurst, ShardsBurstAsJsonMergeIntoThePdfOfOneRun) {
    TempDir dir;
    const std::string orden = Facturas(dir);
    for (int k = 0; k < 3; ++k) {
        const std::string d = dir / ("s" + std::to_string(k));
        // The shards are burst as JSON because merge draws the documents again and refuses those
        // burst as PDF.
        ASSERT_EQ(RunQvreport(orden + "--burst '" + d + "' --format json --shard " + std::to_string(k) + "/3").code, 0);
    }
    ASSERT_EQ(RunQvreport(orden + "-o '" + dir / "run.pdf" + "'").code, 0);
    // Named in any order: the documents' numbers put them back in stream order.
    const auto r = RunQvreport("merge '" + dir / "s2" + "' '" + dir / "s0" + "' '" + dir / "s1" + "' -o '" +
                               dir / "all.pdf" + "'");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, "qvreport: merge: 30 documents joined into " + dir / "all.pdf" + "\n");
    std::string unido, unaVez;
    ASSERT_TRUE(ReadWholeFile(dir / "all.pdf", unido));
    ASSERT_TRUE(ReadWholeFile(dir / "run.pdf", unaVez));
    EXPECT_TRUE(unido == unaVez) << "the merged PDF differs from the single run's";

    // A document that failed in the burst is left out, and the exit code says so.
    std::string indice;
    ReadWholeFile(dir / "s1/index.jsonl", indice);
    // Thirty documents in three shards put 11 to 20 in s1, so its first index line is document 11.
    // That line is cut off at its newline and replaced by a failed entry with the same number,
    // while F11.json stays in the directory. The merge must therefore go by the index and not by
    // the files it finds.
    const std::size_t fin = indice.find('\n');
    const std::string sinPrimera = indice.substr(fin + 1);
    WriteWholeFile(dir / "s1/index.jsonl",
                   R"({"cFichero":"","cNombre":"F11","nDocumento":11,"cError":"cannot write x"})" "\n" + sinPrimera);
    const auto parcial = RunQvreport("merge '" + dir / "s0" + "' '" + dir / "s1" + "' -o '" + dir / "p.pdf" + "'");
    EXPECT_EQ(parcial.code, 2) << parcial.text;
    EXPECT_NE(parcial.text.find("document 11 (F11) failed in the burst (cannot write x): it is left out"),
              std::string::npos)
        << parcial.text;
}

TEST(QvreportBurst, WhatCannotBeMergedIsRefusedWithAReason) {
    TempDir dir;
    const std::string orden = Facturas(dir);
    // Shard 0 of 10 holds the first invoices only, which is enough here: F1 is in it, once as JSON
    // in j and once as PDF in p.
    ASSERT_EQ(RunQvreport(orden + "--burst '" + dir / "j" + "' --format json --shard 0/10").code, 0);
    ASSERT_EQ(RunQvreport(orden + "--burst '" + dir / "p" + "' --shard 0/10").code, 0);
    std::filesystem::create_directories(dir / "x");
    // The file named here does exist, since j was burst just above. The refusal must therefore
    // come from the path leaving the directory and not from a failed open.
    WriteWholeFile(dir / "x/index.jsonl", R"({"cFichero":"../j/F1.json","nDocumento":1})" "\n");
    const struct {
        std::string args;
        std::string mensaje;
    } casos[] = {
        {"'" + dir / "j" + "' '" + dir / "j" + "' -o '" + dir / "m.pdf" + "'",
         "qvreport: merge: document 1 is in both " + dir / "j" + " and " + dir / "j" + "\n"},
        {"'" + dir / "p" + "' -o '" + dir / "m.pdf" + "'",
         "qvreport: merge: " + dir / "p/F1.pdf" +
             ": only documents burst as JSON (run --burst DIR --format json) can be drawn again as one PDF with "
             "shared fonts and pictures\n"},
        {"'" + dir / "nada" + "' -o '" + dir / "m.pdf" + "'",
         "qvreport: merge: cannot open " + dir / "nada/index.jsonl" +
             ": No such file or directory (is " + dir / "nada" + " a directory written by run --burst?)\n"},
        // The index names files of its own directory only.
        {"'" + dir / "x" + "' -o '" + dir / "m.pdf" + "'",
         "qvreport: merge: " + dir / "x/index.jsonl" + " line 1: not a file of the directory: ../j/F1.json\n"},
        {"'" + dir / "j" + "' -o '" + dir / "m.svg" + "'",
         "qvreport: merge writes one PDF (or --format json): name the output so (" + dir / "m.svg" + ")\n"},
    };
    for (const auto& c : casos) {
        const auto r = RunQvreport("merge " + c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.text, c.mensaje) << c.args;
        // A refusal must leave no output behind. The cases share m.pdf, so a file written by one
        // of them would also fail the ones after it.
        EXPECT_FALSE(std::filesystem::exists(dir / "m.pdf"));
    }
}

// A name that several documents share is numbered as one run numbers it, whichever shard
// a document falls in.
TEST(QvreportBurst, ShardsNumberSharedNamesAsOneRun) {
    TempDir dir;
    // The last digit of the invoice number picks the name: 5 to 9 give alto, 0 to 4 bajo. Fifteen
    // of the thirty invoices are alto and the last of them is F29, hence alto-15.pdf for document
    // 29.
    const std::string orden = Facturas(dir) + "--burst-name \"IIf(Val(Right(L.FACTURA, 1)) > 4, 'alto', 'bajo')\" ";
    ASSERT_EQ(RunQvreport(orden + "--burst '" + dir / "todo" + "'").code, 0);
    std::string todo, partes;
    ReadWholeFile(dir / "todo/index.jsonl", todo);
    EXPECT_NE(todo.find(R"("cFichero":"alto-15.pdf","cNombre":"alto","nDocumento":29)"), std::string::npos) << todo;
    for (int k = 0; k < 3; ++k) {
        const std::string d = dir / ("s" + std::to_string(k));
        ASSERT_EQ(RunQvreport(orden + "--burst '" + d + "' --shard " + std::to_string(k) + "/3").code, 0);
        std::string indice;
        ReadWholeFile(d + "/index.jsonl", indice);
        // The indexes are joined in shard order and compared as text, which holds only if shards
        // are consecutive stretches of the stream and the document numbers and name suffixes count
        // from the start of the whole run.
        partes += indice;
    }
    EXPECT_EQ(partes, todo);
}

TEST(QvreportBurst, NamesAreSafeForFilesAndNeverOverwriteEachOther) {
    TempDir dir;
    // In the first case the formula gives ../a/b: 2026 for all three invoices. The leading dots
    // go, and each slash, the colon and the space become an underscore: _a_b__2026, then -2 and -3
    // for the repeats. An empty name falls back to documento, and names that already differ get no
    // suffix.
    const struct {
        const char* formula;
        std::vector<std::string> ficheros;
    } casos[] = {
        {"'../a/b: ' + Left(LINEAS.FACTURA, 4)", {"_a_b__2026.pdf", "_a_b__2026-2.pdf", "_a_b__2026-3.pdf"}},
        {"''", {"documento.pdf", "documento-2.pdf", "documento-3.pdf"}},
        {"Right(LINEAS.FACTURA, 3)", {"001.pdf", "002.pdf", "003.pdf"}},
    };
    int i = 0;
    for (const auto& c : casos) {
        // A directory per case, since files left by an earlier formula could make the existence
        // check below pass.
        const std::string d = dir / std::to_string(i++);
        const auto r = RunQvreport(Orden("--burst '" + d + "' --burst-name \"" + c.formula + "\""));
        ASSERT_EQ(r.code, 0) << r.text;
        std::vector<std::string> ficheros;
        for (const Hash& h : Indice(d)) ficheros.emplace_back(h.Get("cFichero").AsStringView());
        EXPECT_EQ(ficheros, c.ficheros) << c.formula;
        for (const std::string& f : ficheros) EXPECT_TRUE(std::filesystem::exists(d + "/" + f)) << f;
    }
}

TEST(QvreportBurst, WhatCannotBeBurstIsRefusedWithAReason) {
    TempDir dir;
    // Each case breaks one rule of the options. For the shard, K counts from zero, so 3/3 is one
    // past the last of three, and a lone 1 has no N at all.
    const struct {
        std::string args;
        std::string mensaje;
    } casos[] = {
        {Orden("--burst '" + dir / "x" + "' -o out.pdf"),
         "qvreport: --burst writes one file per document into its directory: -o is not used with it\n"},
        {Orden("--burst '" + dir / "x" + "' --format png"),
         "qvreport: --burst writes one file per document into its directory: its --format is pdf or json\n"},
        {Orden("--shard 3/3 -o '" + dir / "x.json" + "'"),
         "qvreport: --shard 3/3: give K/N with 0 <= K < N (0/4 is the first of four)\n"},
        {Orden("--shard 1 -o '" + dir / "x.json" + "'"), "qvreport: --shard 1: give K/N with 0 <= K < N (0/4 is the first of four)\n"},
        {Orden("--no-break --burst '" + dir / "x" + "'"),
         "qvreport: --burst needs logical documents: the template's break (hLogicalDocumentBreak) or --break GROUP:FIELD\n"},
    };
    for (const auto& c : casos) {
        const auto r = RunQvreport(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.text, c.mensaje) << c.args;
    }
    // A shard without --burst is one document of only its invoices.
    const auto r = RunQvreport(Orden("--shard 2/3 -o '" + dir / "s.json" + "'"));
    ASSERT_EQ(r.code, 0) << r.text;
    std::string json;
    ReadWholeFile(dir / "s.json", json);
    // Only the pages are searched, so an invoice number elsewhere in the JSON does not count.
    // Shard 2/3 of three invoices is the third one alone.
    const std::string paginas = JsonWrite(JsonRead(json).value.AsHash().Get("aPaginas"));
    EXPECT_NE(paginas.find("2026-003"), std::string::npos);
    EXPECT_EQ(paginas.find("2026-001"), std::string::npos);
}

}  // namespace
}  // namespace qv
