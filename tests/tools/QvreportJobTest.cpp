/*
 * Checks `qvreport job`, which prints as one JSON line the record built from a template and a data
 * file, and `qvreport template`, which prints the template normalised. The tests write their
 * inputs to temporary files, run the command and check the exit code and the text printed. Output
 * is compared whole, or parsed back with JsonRead where only some fields matter. Refused input
 * must give code 1.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/core/Json.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::RunQvreport;
using testing_tools::TempFile;

// Two of the three names are in the data below; Lineas.Falta is not, so it must appear in
// aMissingVar with its letters as written.
constexpr const char* kTemplate = R"j({"cFormatVersion": "1.0", "aObjects": [
    {"cType": "TText", "cText": "DATOS.CLIENTE + LINEAS.TEXTO + Lineas.Falta"}]})j";

TEST(QvreportJob, SendsTheDataFileInOrderAndPrintsTheJobRecord) {
    TempFile tpl(kTemplate);
    // DataVarAt comes after DataVar, DetalleSchema before DetalleVar, whatever the file order.
    TempFile data(R"j({
        "DetalleVar": {"LINEAS": [{"TEXTO": "Linea 1", "IMPORTE": 10.50}],
                       "PAGOS": [{"FORMA": "caja"}]},
        "DetalleSchema": {"LINEAS": {"IMPORTE": 0}},
        "DataVarAt": [{"nIndiceDetalle": 1, "cGrupo": "datos", "hCampos": {"CLIENTE": "Luis"}}],
        "DataVar": {"DATOS": {"CLIENTE": "Ana", "FECHA": {"tipo": "fecha", "valor": "2026-12-13"}}}
    })j");
    const CommandOutput r = RunQvreport("job " + tpl.path() + " -d " + data.path());
    EXPECT_EQ(r.code, 0);
    // Every aRegLine row has one place for each aStructLine entry, here IMPORTE, TEXTO and FORMA,
    // with null for the fields of other groups: the PAGOS record gives [null,null,"caja"]. IMPORTE
    // comes before TEXTO because the schema is sent first, and its sample 0 sets length 1 with no
    // decimals although the record holds 10.50. The cGrupo "datos" comes out as DATOS.
    EXPECT_EQ(
        r.text,
        R"j({"cPlantilla":")j" + tpl.path() +
            R"j(",)j"
            R"j("aStructVar":[{"grupo":"DATOS","nombre":"CLIENTE","tipo":"texto","longitud":3},)j"
            R"j({"grupo":"DATOS","nombre":"FECHA","tipo":"fecha","longitud":8}],)j"
            R"j("aRegVar":[["Ana","2026-12-13"]],)j"
            R"j("aDataVarChanges":[{"nIndiceDetalle":1,"hVariables":{"DATOS.CLIENTE":"Luis"}}],)j"
            R"j("aStructLine":[{"grupo":"LINEAS","nombre":"IMPORTE","tipo":"numerico","longitud":1,"decimales":0},)j"
            R"j({"grupo":"LINEAS","nombre":"TEXTO","tipo":"texto","longitud":7},)j"
            R"j({"grupo":"PAGOS","nombre":"FORMA","tipo":"texto","longitud":4}],)j"
            R"j("aRegLine":[[10.50,"Linea 1",null],[null,null,"caja"]],)j"
            R"j("aUsedVar":["DATOS.CLIENTE","LINEAS.TEXTO","Lineas.Falta"],"aMissingVar":["Lineas.Falta"],)j"
            R"j("hAskStrings":{},)j"
            R"j("hOpcionesRuntime":{"aDataVarChangesRuntime":[{"nIndiceDetalle":1,"hVariables":{"DATOS.CLIENTE":"Luis"}}]}})j"
            "\n");
}

// Each typed value is the only field of the only record, so aRegLine is [[value]] and aStructLine
// has one entry. tipo takes several spellings, such as fecha, d and date, and the blank date
// becomes an empty text that keeps the type fecha and length 8.
TEST(QvreportJob, TypedValuesAreUnwrapped) {
    struct Case {
        const char* typed;
        const char* value;
        const char* structure;
    } cases[] = {
        {R"j({"tipo": "fecha", "valor": "2026-12-13"})j", R"j("2026-12-13")j",
         R"j("tipo":"fecha","longitud":8)j"},
        {R"j({"tipo": "d", "valor": "20261213"})j", R"j("2026-12-13")j",
         R"j("tipo":"fecha","longitud":8)j"},
        {R"j({"tipo": "date", "valor": " "})j", R"j("")j", R"j("tipo":"fecha","longitud":8)j"},
        {R"j({"tipo": "timestamp", "valor": "2026-12-13T10:20:30"})j",
         R"j("2026-12-13T10:20:30.000")j", R"j("tipo":"texto","longitud":21)j"},
        {R"j({"tipo": "N", "valor": 12.50})j", "12.50",
         R"j("tipo":"numerico","longitud":5,"decimales":1)j"},
        // Not a typed value: the hash itself is sent.
        {R"j({"tipo": "fecha", "valor": "2026-12-13", "extra": 1})j",
         R"j({"tipo":"fecha","valor":"2026-12-13","extra":1})j",
         R"j("tipo":"texto","longitud":0)j"},
    };
    // An empty object is template enough, since the fields checked here come from the data.
    TempFile tpl("{}");
    for (const Case& c : cases) {
        TempFile data(std::string(R"j({"DetalleVar": {"L": [{"F": )j") + c.typed + "}]}}");
        const CommandOutput r = RunQvreport("job " + tpl.path() + " -d " + data.path());
        ASSERT_EQ(r.code, 0) << r.text;
        const JsonReadResult job = JsonRead(r.text);
        ASSERT_TRUE(job.ok) << r.text;
        const Hash h = job.value.AsHash();
        // Values are written back to JSON for the comparison, which also checks that 12.50 keeps
        // its trailing zero.
        EXPECT_EQ(JsonWrite(h.Get("aRegLine")), std::string("[[") + c.value + "]]") << c.typed;
        EXPECT_EQ(JsonWrite(h.Get("aStructLine")),
                  std::string(R"j([{"grupo":"L","nombre":"F",)j") + c.structure + "}]")
            << c.typed;
    }
}

// A typed date or timestamp that is not one would reach the report as a text: the data
// file is refused, naming the field.
TEST(QvreportJob, InvalidTypedDatesNameTheField) {
    struct Case {
        const char* data;
        // The part after the data file's name; array indexes count from 0, so L[1] is the second
        // record.
        const char* error;
    } cases[] = {
        {R"j({"DetalleVar": {"L": [{"A": 1}, {"F": {"tipo": "date", "valor": "13/12/2026"}}]}})j",
         R"j(DetalleVar.L[1].F: "13/12/2026" is not a date (YYYY-MM-DD or YYYYMMDD))j"},
        {R"j({"DataVar": {"DATOS": {"F": {"tipo": "fecha", "valor": "2026-02-30"}}}})j",
         R"j(DataVar.DATOS.F: "2026-02-30" is not a date (YYYY-MM-DD or YYYYMMDD))j"},
        {R"j({"DataVarAt": [{"nIndiceDetalle": 1, "cGrupo": "D", "hCampos": {"X": {"tipo": "d", "valor": "garbage"}}}]})j",
         R"j(DataVarAt[0].hCampos.X: "garbage" is not a date (YYYY-MM-DD or YYYYMMDD))j"},
        {R"j({"DataVar": {"D": {"T": {"tipo": "timestamp", "valor": "2026-12-13T25:00"}}}})j",
         R"j(DataVar.D.T: "2026-12-13T25:00" is not a timestamp (YYYY-MM-DDTHH:MM:SS))j"},
    };
    TempFile tpl("{}");
    for (const Case& c : cases) {
        TempFile data(c.data);
        // Both commands take the same data file, and each must refuse it with the same text.
        for (const char* cmd : {"job ", "run "}) {
            const CommandOutput r = RunQvreport(std::string(cmd) + tpl.path() + " -d " + data.path());
            EXPECT_EQ(r.code, 1) << c.data;
            // Compared whole, so nothing may be printed before or after the error.
            EXPECT_EQ(r.text, "qvreport: " + data.path() + ": " + c.error + "\n") << cmd;
        }
    }
}

// With `--encoding win` the data takes the way through the Windows encoding and must still come
// out as the same UTF-8 text. The accented letters and the euro sign used here exist in
// Windows-1252, so the conversion loses nothing.
TEST(QvreportJob, WindowsEncodingSendsTheSameData) {
    TempFile tpl("{}");
    TempFile data(R"j({"DataVar": {"DATOS": {"Dirección": "Año 5 €"}},
                      "DetalleVar": {"LINEAS": [{"Descripción": "Ñandú", "N": 1}]}})j");
    const CommandOutput utf8 = RunQvreport("job " + tpl.path() + " -d " + data.path());
    const CommandOutput win =
        RunQvreport("job " + tpl.path() + " -d " + data.path() + " --encoding win");
    EXPECT_EQ(utf8.code, 0);
    EXPECT_EQ(win.code, 0);
    EXPECT_EQ(win.text, utf8.text);
    // Equal outputs could both be wrong, so one is checked by content: the value keeps its ñ and
    // euro sign, while the field name Descripción loses its accent.
    EXPECT_NE(utf8.text.find(R"j("aRegVar":[["Año 5 €"]])j"), std::string::npos) << utf8.text;
    EXPECT_NE(utf8.text.find(R"j("nombre":"Descripcion")j"), std::string::npos) << utf8.text;
}

// On standard input the text is cut before [UserSection], so the JSON ahead of it parses; a file
// with such a section is refused in the next test. cPlantilla is empty because there is no path,
// and DATOS.X is missing because no data file is given.
TEST(QvreportJob, TemplateFromStandardInputLosesItsUserSection) {
    TempFile text("{\"aObjects\": [{\"cText\": \"DATOS.X\"}]}\r\n[UserSection]\r\nNota=1\r\n");
    const CommandOutput r = RunQvreport("job - < " + text.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(
        r.text,
        R"j({"cPlantilla":"","aStructVar":[],"aRegVar":[],"aDataVarChanges":[],"aStructLine":[],)j"
        R"j("aRegLine":[],"aUsedVar":["DATOS.X"],"aMissingVar":["DATOS.X"],"hAskStrings":{},)j"
        R"j("hOpcionesRuntime":{"aDataVarChangesRuntime":[]}})j"
        "\n");
}

TEST(QvreportJob, BadInputsExitWithOneAndNameTheFile) {
    TempFile good("{}");
    // A named pipe nobody writes to must be refused, not waited on.
    const std::string fifo = good.path() + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Removes the pipe however the test ends, including a return from a failed ASSERT.
    struct Borrar {
        std::string path;
        ~Borrar() { ::unlink(path.c_str()); }
    } borrar{fifo};
    // The brace that closes too early is the 15th character, the column in the expected messages.
    TempFile broken("{\"aObjects\": [}");
    // Valid JSON, but with an array as its root where an object is required.
    TempFile list("[1, 2]");
    TempFile withUserSection("{}\n[UserSection]\nNota=1\n");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"job /nonexistent/t.json",
         "qvreport: cannot open /nonexistent/t.json: No such file or directory\n"},
        {"job " + broken.path(),
         "qvreport: " + broken.path() + ": invalid JSON at line 1, column 15: Invalid value.\n"},
        {"job " + list.path(), "qvreport: " + list.path() + ": not a JSON object\n"},
        // A template file is read as it is: the engine would see no template either.
        {"job " + withUserSection.path(),
         "qvreport: " + withUserSection.path() +
             ": invalid JSON at line 2, column 1: The document root "
             "must not be followed by other values.\n"},
        {"job " + good.path() + " -d /nonexistent/d.json",
         "qvreport: cannot open /nonexistent/d.json: No such file or directory\n"},
        {"job " + good.path() + " -d " + broken.path(),
         "qvreport: " + broken.path() + ": invalid JSON at line 1, column 15: Invalid value.\n"},
        {"job " + good.path() + " -d " + list.path(),
         "qvreport: " + list.path() + ": not a JSON object\n"},
        {"job - < /dev/null",
         "qvreport: standard input: invalid JSON at line 1, column 1: The document is empty.\n"},
        {"template " + broken.path(),
         "qvreport: " + broken.path() + ": invalid JSON at line 1, column 15: Invalid value.\n"},
        {"template /nonexistent/t.json",
         "qvreport: cannot open /nonexistent/t.json: No such file or directory\n"},
        {"job " + fifo, "qvreport: cannot read " + fifo + ": not a regular file\n"},
        {"job " + good.path() + " -d " + fifo, "qvreport: cannot read " + fifo + ": not a regular file\n"},
        {"json " + fifo, "qvreport: cannot read " + fifo + ": not a regular file\n"},
        {"eval --vars " + fifo + " 1", "qvreport: cannot read " + fifo + ": not a regular file\n"},
        {"job /tmp", "qvreport: cannot read /tmp: not a regular file\n"},
    };
    for (const Case& c : cases) {
        const CommandOutput r = RunQvreport(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.text, c.message) << c.args;
    }
    // Only the part that names the option, the value and the accepted set is fixed here.
    const CommandOutput encoding = RunQvreport("job " + good.path() + " --encoding latin1");
    EXPECT_EQ(encoding.code, 1);
    EXPECT_NE(encoding.text.find("--encoding: latin1 not in {utf8,win}"), std::string::npos)
        << encoding.text;
    // A missing template argument ends with 1 too, like a file that cannot be read.
    EXPECT_EQ(RunQvreport("job").code, 1);
}

// The flat keys map to the new ones, for example x 10 to nLeft 10 and tipo texto to cType TText.
// The numeric id 7 becomes the text "7", and the page of 220 by 110 comes out as landscape, being
// wider than high.
TEST(QvreportTemplate, PrintsTheNormalisedDocument) {
    // The older flat format comes out converted.
    TempFile flat(R"j({"nombre": "Sobre", "pagina": {"ancho": 220, "alto": 110},
        "objetos": [{"id": 7, "nombre": "Cliente", "tipo": "texto", "x": 10, "y": 20,
                     "ancho": 80, "alto": 6, "valor": "DATOS.CLIENTE"}]})j");
    const CommandOutput r = RunQvreport("template " + flat.path());
    ASSERT_EQ(r.code, 0) << r.text;
    // Indented: the file a designer would save.
    EXPECT_EQ(r.text.substr(0, 26), "{\n  \"cType\": \"TDocument\",\n");
    const JsonReadResult doc = JsonRead(r.text);
    ASSERT_TRUE(doc.ok) << r.text;
    const Hash h = doc.value.AsHash();
    EXPECT_EQ(JsonWrite(h.Get("cTemplateName")), R"("Sobre")");
    EXPECT_EQ(JsonWrite(h.Get("nPaperWidth")), "220");
    EXPECT_EQ(JsonWrite(h.Get("nPaperHeight")), "110");
    EXPECT_EQ(JsonWrite(h.Get("cPaperOrientation")), R"("landscape")");
    const Array objects = h.Get("aObjects").AsArray();
    // Fatal, because objects[0] is read next.
    ASSERT_EQ(objects.size(), 1u);
    const Hash text = objects[0].AsHash();
    EXPECT_EQ(JsonWrite(text.Get("cType")), R"("TText")");
    EXPECT_EQ(JsonWrite(text.Get("cId")), R"("7")");
    EXPECT_EQ(JsonWrite(text.Get("cName")), R"("Cliente")");
    EXPECT_EQ(JsonWrite(text.Get("nLeft")), "10");
    EXPECT_EQ(JsonWrite(text.Get("nTop")), "20");

    // An empty template is an empty A4 report.
    TempFile braces("{}");
    const CommandOutput empty = RunQvreport("template - < " + braces.path());
    ASSERT_EQ(empty.code, 0) << empty.text;
    const Hash a4 = JsonRead(empty.text).value.AsHash();
    // The input sets no page at all; a4 and the width of 210 are defaults the command fills in.
    EXPECT_EQ(JsonWrite(a4.Get("cPaperFormat")), R"("a4")");
    EXPECT_EQ(JsonWrite(a4.Get("nPaperWidth")), "210");
    EXPECT_EQ(JsonWrite(a4.Get("aObjects")), "[]");
}

}  // namespace
}  // namespace qv
