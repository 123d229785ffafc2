/*
 * Checks that a data file read record by record gives the same result as the same file read whole.
 * Each case is run twice, the second time with --job, which makes the run read the whole file, and
 * the outputs of the two runs are compared with each other. Correr produces the PDF, the burst
 * index, the burst documents and the messages for well-formed data; the tests on broken and odd
 * files run the command themselves and look at exit codes and messages as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/FileSystem.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::TempDir;
using testing_tools::RunQvreport;

// Invoices with a client that changes at record 4, a date field, a field first sent by a
// later record, and a sum: what a data file streamed record by record must reproduce.
constexpr const char* kPlantilla = R"json({
  "nPaperWidth": 100, "nPaperHeight": 60,
  "hLogicalDocumentBreak": {"cDetailGroup": "L", "aFields": ["FACTURA"]},
  "hAcumVars": {"total": {"tipo": "numero", "formula": "L.IMPORTE"}},
  "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 5, "nTop": 5, "nWidth": 90, "nHeight": 30,
     "hSections": {"detail": {"aLines": [{"nHeight": 6, "aCells": [
       {"nWidth": 45, "hContent": {"cType": "TText", "hObject":
         {"cText": "L.FACTURA + ' ' + DToS(L.FECHA) + ' ' + L.NOTA + ' ' + DATOS.CLIENTE"}}},
       {"nWidth": 45, "hContent": {"cType": "TText", "hObject": {"cText": "Str(SUM.total, 8, 2)"}}}]}]}}},
    {"cType": "TText", "cId": "pie", "nLeft": 5, "nTop": 50, "nWidth": 90, "nHeight": 5,
     "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}]})json";

// The records are meant to be hard to split: a text among the objects, and a note with a comma,
// escaped quotes, a backslash and brackets that must not be taken for JSON structure. NOTA is
// absent from the first records, FECHA comes and goes, and the ñ and ú give the Windows-1252 runs
// something to convert.
constexpr const char* kRegistros = R"json([
    {"FACTURA": "F1", "IMPORTE": 10.50, "FECHA": {"tipo": "fecha", "valor": "2026-03-01"}},
    {"FACTURA": "F1", "IMPORTE": 2},
    "not a record",
    {"FACTURA": "F2", "IMPORTE": 7.25, "NOTA": "urgente, \"ya\" \\ []{}"},
    {"FACTURA": "F3", "IMPORTE": 1, "FECHA": {"tipo": "fecha", "valor": "2026-03-09"}, "NOTA": "ñandú"},
    {"FACTURA": "F3", "IMPORTE": 4}
  ])json";

// Everything that two runs over the same data are compared by, except texto, which tells how the
// file was read.
struct Salidas {
    std::string pdf, indice, jsonDocs, texto;
};

// Runs the report twice over the same files, once into nombre.pdf and once as a burst into the
// directory nombre, so two calls on one dir need different names. Failures are reported with
// EXPECT because the ASSERT macros work only in functions that return void.
Salidas Correr(const TempDir& dir, const std::string& datos, const std::string& extra, const std::string& nombre) {
    WriteWholeFile(dir / "t.json", kPlantilla);
    WriteWholeFile(dir / "d.json", datos);
    const std::string orden = "run '" + dir / "t.json" + "' -d '" + dir / "d.json" + "' --no-progress -v " + extra;
    Salidas s;
    auto r = RunQvreport(orden + " -o '" + dir / (nombre + ".pdf") + "'");
    // Only the messages of the PDF run are kept. The -v in the command makes it say whether the
    // data was read as a stream.
    s.texto = r.text;
    EXPECT_EQ(r.code, 0) << r.text;
    ReadWholeFile(dir / (nombre + ".pdf"), s.pdf);
    r = RunQvreport(orden + " --burst '" + dir / nombre + "' --format json");
    EXPECT_EQ(r.code, 0) << r.text;
    ReadWholeFile(dir / (nombre + "/index.jsonl"), s.indice);
    // The burst names its files after FACTURA, and kRegistros has the invoices F1 to F3. Joining
    // the three in a fixed order lets one comparison cover them all.
    for (const char* f : {"F1.json", "F2.json", "F3.json"}) {
        std::string t;
        ReadWholeFile(dir / (nombre + "/" + f), t);
        s.jsonDocs += t;
    }
    return s;
}

// A file read as a stream gives the bytes the whole file gives (a job record makes the
// run read it whole); files of another shape are read whole.
TEST(QvreportDataStream, AStreamedFileGivesTheBytesOfTheWholeFile) {
    // A single detail group can be streamed, whether the variables stand before the records or
    // after them. A second group or a repeated top-level key makes the run read the file whole,
    // and the output must be right all the same.
    const struct {
        const char* nombre;
        std::string datos;
        bool flujo;  // read as a stream
    } casos[] = {
        {"variables first", std::string(R"({"DataVar": {"DATOS": {"CLIENTE": "A"}},
            "DataVarAt": [{"nIndiceDetalle": 4, "cGrupo": "DATOS", "hCampos": {"CLIENTE": "B"}}],
            "DetalleVar": {"L": )") + kRegistros + "}}",
         true},
        {"records first", std::string(R"({"DetalleVar": {"L": )") + kRegistros + R"(},
            "DataVarAt": [{"nIndiceDetalle": 4, "cGrupo": "DATOS", "hCampos": {"CLIENTE": "B"}}],
            "DataVar": {"DATOS": {"CLIENTE": "A"}}})",
         true},
        {"a schema", std::string(R"({"DataVar": {"DATOS": {"CLIENTE": "A"}},
            "DetalleSchema": {"L": {"NOTA": "", "IMPORTE": 0.00}}, "DetalleVar": {"L": )") + kRegistros + "}}",
         true},
        {"two groups", std::string(R"({"DataVar": {"DATOS": {"CLIENTE": "A"}},
            "DetalleVar": {"X": [{"A": 1}], "L": )") + kRegistros + "}}",
         false},
        {"a key twice", std::string(R"({"DataVar": {"DATOS": {"CLIENTE": "A"}}, "DataVar": {"DATOS": {"CLIENTE": "Z"}},
            "DetalleVar": {"L": )") + kRegistros + "}}",
         false},
    };
    for (const auto& c : casos) {
        TempDir dir;
        const Salidas flujo = Correr(dir, c.datos, "", "s");
        const Salidas entero = Correr(dir, c.datos, "--job '" + dir / "job.json" + "'", "w");
        // Without this check a run that quietly stopped streaming would still pass, as two whole
        // reads would be compared with each other.
        EXPECT_EQ(flujo.texto.find("read as a stream") != std::string::npos, c.flujo) << c.nombre << "\n" << flujo.texto;
        EXPECT_EQ(entero.texto.find("read as a stream"), std::string::npos) << c.nombre;
        // Two empty strings would also be equal, so the reference must first be shown to hold
        // something; the search for urgente below does the same for the JSON documents.
        ASSERT_FALSE(entero.pdf.empty()) << c.nombre;
        EXPECT_TRUE(flujo.pdf == entero.pdf) << c.nombre << ": the PDFs differ";
        EXPECT_EQ(flujo.indice, entero.indice) << c.nombre;
        EXPECT_EQ(flujo.jsonDocs, entero.jsonDocs) << c.nombre;
        EXPECT_NE(entero.jsonDocs.find("urgente"), std::string::npos) << c.nombre;
        // Windows-1252 hosts get the same conversion either way.
        const Salidas flujoWin = Correr(dir, c.datos, "--encoding win", "sw");
        const Salidas enteroWin = Correr(dir, c.datos, "--encoding win --job '" + dir / "job.json" + "'", "ww");
        EXPECT_TRUE(flujoWin.pdf == enteroWin.pdf) << c.nombre << ": the Windows-1252 PDFs differ";
    }
}

TEST(QvreportDataStream, BrokenFilesGetTheMessagesOfAWholeRead) {
    TempDir dir;
    WriteWholeFile(dir / "t.json", kPlantilla);
    // The errors stand at different depths: a date with month 13 in the first record, a file that
    // ends inside the second record, and extra text after a complete object. In the last two, good
    // records come before the fault, yet the run must still fail as a whole.
    const struct {
        const char* datos;
        const char* mensaje;  // after "qvreport: FILE: "
    } casos[] = {
        {R"({"DetalleVar": {"L": [{"FACTURA": "F1", "FECHA": {"tipo": "fecha", "valor": "2026-13-45"}}]}})",
         "DetalleVar.L[0].FECHA"},
        {R"({"DetalleVar": {"L": [{"FACTURA": "F1"}, {"FACTURA": )", "invalid JSON at"},
        {R"({"DetalleVar": {"L": [{"FACTURA": "F1"}]}} trailing)", "invalid JSON at"},
    };
    for (const auto& c : casos) {
        WriteWholeFile(dir / "d.json", c.datos);
        const auto r = RunQvreport("run '" + dir / "t.json" + "' -d '" + dir / "d.json" + "' --no-progress -o '" +
                                   dir / "x.pdf" + "'");
        EXPECT_EQ(r.code, 1) << c.datos;
        // Only the start of the message is compared, as the rest holds a detail such as the
        // position in the file.
        EXPECT_EQ(r.text.rfind("qvreport: " + dir / "d.json" + ": " + c.mensaje, 0), 0u) << r.text;
    }
}

// Odd files behave as a whole read of them: the same exit, the same messages, the same PDF.
TEST(QvreportDataStream, OddFilesBehaveAsAWholeRead) {
    TempDir dir;
    WriteWholeFile(dir / "t.json", kPlantilla);
    const std::string bom = "\xEF\xBB\xBF";
    // No expected result is written down for these, since the whole read of the same text decides
    // what is right. They cover unclosed strings, brackets in strings, deep nesting, wrong types,
    // missing groups, a byte order mark, loose commas, a repeated field, escaped characters and a
    // number too long for 64 bits.
    const std::string casos[] = {
        R"({"DetalleVar": {"L": [{"FACTURA": "F1", "NOTA": "sin cerrar}]}})",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1", "NOTA": "\"]"}, {"FACTURA": "F2"}]}})",
        R"({"DetalleVar": {"L": [[[[[[{"FACTURA": "F1"}]]]]]]}})",
        R"({"DetalleVar": {"L": []}})",
        R"({"DetalleVar": {"L": ["x", 1, null, true]}})",
        R"({"DetalleVar": {"L": {"FACTURA": "F1"}}})",
        R"({"DetalleVar": [{"FACTURA": "F1"}]})",
        R"({"DetalleVar": {}})",
        R"({})",
        R"([])",
        R"("DetalleVar")",
        "",
        bom + R"({"DetalleVar": {"L": [{"FACTURA": "F1"}]}})",
        "\n\t {\"DetalleVar\"\n:\n{\"L\":[\n{\"FACTURA\":\"F1\",\"IMPORTE\":1e2}\n,\n{\"FACTURA\":\"F2\"}]}}\n\n",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1"},]}})",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1"} {"FACTURA": "F2"}]}})",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1"}]}, })",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1"}]}}})",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1", "FACTURA": "F9"}]}})",
        R"({"DetalleVar": {"L": [{"FACTURA": "F\u00f1"}, {"FACTURA": "F\ud83d\ude00"}]}})",
        R"({"DetalleVar": {"L": [{"FACTURA": "F1", "IMPORTE": 12345678901234567890123}]}})",
    };
    int i = 0;
    for (const std::string& datos : casos) {
        WriteWholeFile(dir / "d.json", datos);
        const std::string orden = "run '" + dir / "t.json" + "' -d '" + dir / "d.json" + "' --no-progress ";
        // The case number is part of both names, so a PDF left by an earlier case is never
        // compared in place of one that this case did not write.
        const std::string a = dir / ("a" + std::to_string(i) + ".pdf"), b = dir / ("b" + std::to_string(i) + ".pdf");
        ++i;
        const auto flujo = RunQvreport(orden + "-o '" + a + "'");
        const auto entero = RunQvreport(orden + "--job '" + dir / "job.json" + "' -o '" + b + "'");
        EXPECT_EQ(flujo.code, entero.code) << datos << "\n" << flujo.text << "\n" << entero.text;
        // The command has no -v here, so the text does not tell how the file was read and must be
        // the same for both runs.
        EXPECT_EQ(flujo.text, entero.text) << datos;
        std::string pa, pb;
        // The reads are not asserted because some of these files may make the run fail without a
        // PDF; what counts is that both ways end alike.
        ReadWholeFile(a, pa);
        ReadWholeFile(b, pb);
        EXPECT_TRUE(pa == pb) << datos << ": the PDFs differ";
    }
}

}  // namespace
}  // namespace qv
