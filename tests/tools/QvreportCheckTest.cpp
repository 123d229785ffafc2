/*
 * Runs qvreport check, and run --strict, on small templates and compares the findings word for
 * word, since the wording and the suggested correction are what a template's author sees.
 * Hallazgos writes template and data to temporary files, runs the check and cuts the summary off
 * the output; Objeto wraps objects into a template with one accumulator. The last test turns the
 * check on the project's own templates, which must give no error and no warning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::RunQvreport;
using testing_tools::TempFile;

// A template of one object (or the whole template when it starts with "{\"n" or holds
// "aObjects") is checked; the output's lines before the summary are its findings.
std::string Hallazgos(const std::string& plantilla, const std::string& datos = "", int* codigo = nullptr) {
    // Both files are written in any case, but -d is passed only when there is data, because a
    // check with data also compares the template with what the data sends. An empty datos
    // therefore means a check of the template alone.
    TempFile t(plantilla);
    TempFile d(datos);
    const auto r = RunQvreport("check '" + t.path() + "'" + (datos.empty() ? "" : " -d '" + d.path() + "'"));
    if (codigo) *codigo = r.code;
    // The summary line starts with the template's path, so the last place where the path and a
    // colon appear marks the end of the findings. If it is not found, as when the command fails
    // early, the whole text is returned and shows up in the failed comparison.
    const std::size_t resumen = r.text.rfind(t.path() + ": ");
    return resumen == std::string::npos ? r.text : r.text.substr(0, resumen);
}

// The text may hold several objects separated by commas, which then become aObjects[0],
// aObjects[1] and so on. The accumulator is there so that SUM.total is a valid name and a misspelt
// SUM.totl is not.
std::string Objeto(const std::string& json) {
    return R"({"hAcumVars": {"total": {"tipo": "numero", "formula": "L.IMPORTE"}}, "aObjects": [)" + json + "]}";
}

TEST(QvreportCheck, EachMistakeIsNamedWithWhereItStandsAndWhatWasMeant) {
    // Findings are listed in the order in which the check prints them, one per line. Positions in
    // a formula count from 1: in Page()) > 1 the extra parenthesis is character 7. The R"j( form
    // is needed where the JSON has a closing parenthesis right before a double quote, which would
    // end a plain raw string.
    struct Caso {
        std::string plantilla;
        std::string esperado;
    } casos[] = {
        {Objeto(R"({"cType": "TText", "cId": "t", "cTetx": "'Hola'"})"),
         "error: aObjects[0] ('t'): cTetx: unknown key; did you mean cText?\n"},
        {Objeto(R"({"cType": "TText", "cId": "t", "nFontSzie": 12, "nWidth": "ancho"})"),
         "error: aObjects[0] ('t'): nFontSzie: unknown key; did you mean nFontSize?\n"
         "error: aObjects[0] ('t'): nWidth: \"ancho\" is not a number\n"},
        {Objeto(R"({"cType": "TText", "cId": "t", "cText": "Northwind Traders quarterly"})"),
         "error: aObjects[0].cText ('t'): \"Northwind Traders quarterly\" is not a formula; did you mean the literal "
         "'Northwind Traders quarterly'?\n"},
        {Objeto(R"j({"cType": "TText", "cId": "t", "cText": "Uper(L.TEXTO) + Str(SUM.totl, 8)"})j"),
         "error: aObjects[0].cText ('t'): Uper(): unknown function; did you mean Upper()?\n"
         "error: aObjects[0].cText ('t'): SUM.totl: the template declares no accumulator totl\n"},
        // A bare name is no data variable: only the template's own variables are read so.
        {Objeto(R"j({"cType": "TText", "cId": "t", "cText": "Upper(CLIENTE) + Uper(L.TEXTO) + Str(SUM.total)"})j"),
         "warning: aObjects[0].cText ('t'): CLIENTE: the template declares no variable of that name (data is read as "
         "GROUP.FIELD); did you mean the literal 'CLIENTE'?\n"
         "error: aObjects[0].cText ('t'): Uper(): unknown function; did you mean Upper()?\n"},
        {Objeto(R"({"cType": "TText", "cId": "t", "cText": "Str(1, 2"})"),
         "error: aObjects[0].cText ('t'): a '(' is never closed; the formula does not parse\n"},
        {Objeto(R"({"cType": "TText", "cId": "t", "cText": "'abc", "cCondition": "Page()) > 1"})"),
         "error: aObjects[0].cText ('t'): the text that starts at character 1 has no closing '; the formula does not parse\n"
         "error: aObjects[0].cCondition ('t'): a ')' at character 7 closes nothing; the formula does not parse\n"},
        {Objeto(R"({"cType": "TTable", "cId": "l", "cHeightMode": "auto", "hSections": {"detial": {}}})"),
         "error: aObjects[0].hSections ('l'): detial: unknown key; did you mean detail?\n"
         "error: aObjects[0] ('l'): cHeightMode: \"auto\" is not one of fixed, content\n"},
        {Objeto(R"({"cType": "TTable", "cId": "l", "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
             {"nWidth": 10, "hContent": {"cType": "TText", "hObject": {"cText": "L.X", "cTextAlgin": "right"}}}]}]}}})"),
         "error: aObjects[0].hSections.detail.aLines[0].aCells[0].hContent.hObject ('l'): cTextAlgin: unknown key; "
         "did you mean cTextAlign?\n"},
        {Objeto(R"({"cType": "TBarcode", "cId": "b", "cBarcodeType": "EAN-14"}, {"cType": "TImage", "cId": "i", "cFit": "zoom"})"),
         "error: aObjects[0] ('b'): cBarcodeType: \"EAN-14\" is not one of EAN13, EAN8, CODE128, GS1-128, QR, DATAMATRIX\n"
         "error: aObjects[1] ('i'): cFit: \"zoom\" is not one of contain, cover, fill, stretch, none, scale-down\n"},
        {Objeto(R"({"cType": "TBogus", "cId": "x"})"),
         "error: aObjects[0] ('x'): Objeto 1 ('x'): tipo de objeto desconocido \"TBogus\"; se omite\n"},
        {R"({"cPaperHeightMode": "grow", "nPaperWidth": 0})",
         "warning: Papel: nPaperWidth no valido (0); se usa 210\n"
         "error: cPaperHeightMode: \"grow\" is not one of fixed, content\n"},
        {R"({"aObjects": [)", "error: the template is not JSON: "},
    };
    for (const Caso& c : casos) {
        // Starts at a value that none of the cases expects, so an exit code that was never stored
        // cannot pass for a right one.
        int codigo = -1;
        const std::string out = Hallazgos(c.plantilla, "", &codigo);
        // What follows the colon is the JSON reader's own message, so for this case only the start
        // of the line is compared.
        if (c.esperado.rfind("error: the template is not JSON", 0) == 0) {
            EXPECT_EQ(out.rfind(c.esperado, 0), 0u) << out;
        } else {
            EXPECT_EQ(out, c.esperado) << c.plantilla;
        }
        // Each case has at least one error, also the two that begin with a warning, so the exit
        // code is 1 throughout.
        EXPECT_EQ(codigo, 1) << c.plantilla;
    }
}

TEST(QvreportCheck, DataThatDoesNotSendWhatTheTemplateReadsOrBreaksItsSchema) {
    // The template reads one variable, DATOS.CLIENTE, and one detail field, L.IMPORTE, so the data
    // can fail in two separate ways: by not sending a name, or by sending a value of another type.
    const std::string plantilla = Objeto(
        R"j({"cType": "TText", "cId": "c", "cText": "DATOS.CLIENTE"},
           {"cType": "TTable", "cId": "l", "hSections": {"detail": {"aLines": [{"nHeight": 5, "aCells": [
             {"nWidth": 10, "hContent": {"cType": "TText", "hObject": {"cText": "Str(L.IMPORTE, 8, 2)"}}}]}]}}})j");
    int codigo = -1;
    // The schema's 0 makes IMPORTE a number. The first record, 10.5, agrees; the second has text
    // with a decimal comma and is reported as L[1], counted from zero. No DataVar is sent at all,
    // so CLIENTE is missing too.
    EXPECT_EQ(Hallazgos(plantilla,
                        R"({"DetalleSchema": {"L": {"IMPORTE": 0}},
                            "DetalleVar": {"L": [{"IMPORTE": 10.5}, {"IMPORTE": "12,50"}]}})",
                        &codigo),
              "error: DetalleVar.L[1].IMPORTE: \"12,50\" is text where the schema says number\n"
              "error: DATOS.CLIENTE: the template reads it and the data does not send it\n");
    EXPECT_EQ(codigo, 1);

    // With both names sent and no schema to break, the findings are empty and the exit code goes
    // back to 0.
    EXPECT_EQ(Hallazgos(plantilla, R"({"DataVar": {"DATOS": {"CLIENTE": "Ana"}}, "DetalleVar": {"L": [{"IMPORTE": 1}]}})",
                        &codigo),
              "");
    EXPECT_EQ(codigo, 0);
}

TEST(QvreportCheck, JsonListsTheFindingsForTools) {
    TempFile t(Objeto(R"({"cType": "TText", "cId": "t", "cTetx": "'x'"})"));
    const auto r = RunQvreport("check --json '" + t.path() + "'");
    EXPECT_EQ(r.code, 1);
    // The whole line is compared, with key order and final newline, because other programs read
    // it. Here cRuta includes the key, while the text form prints the object's path and the key
    // apart.
    EXPECT_EQ(r.text,
              R"({"aHallazgos":[{"cGravedad":"error","cRuta":"aObjects[0].cTetx","cId":"t",)"
              R"("cMensaje":"cTetx: unknown key; did you mean cText?"}],"nErrores":1,"nAvisos":0})"
              "\n");
}

// --strict: a template with errors is not run, a document with a formula error is not
// written; exit 3 for both. A sound report runs as without it.
TEST(QvreportCheck, StrictRunsFailOnTemplateErrorsAndOnFormulaErrors) {
    // The first template fails before any data is used. The other two cases share one template and
    // differ only in the data: Str accepts the number 12 and rejects the text, so that error
    // appears only once the document is made.
    struct Caso {
        const char* nombre;
        std::string plantilla, datos;
        int codigo;
        const char* mensaje;
    } casos[] = {
        {"a template error", Objeto(R"({"cType": "TText", "cId": "t", "cTetx": "'x'"})"), "{}", 3,
         "qvreport: error: aObjects[0] ('t'): cTetx: unknown key; did you mean cText?\n"
         "qvreport: --strict: the template has errors (qvreport check lists them); nothing was run\n"},
        {"a formula error in the document", R"j({"aObjects": [{"cType": "TText", "cId": "t", "cText": "Str(DATOS.X, 4)"}]})j",
         R"({"DataVar": {"DATOS": {"X": "texto"}}})", 3,
         "qvreport: --strict: Error de formula: Str(DATOS.X, 4) -> [Funcion Str no valida]\n"
         "qvreport: --strict: 1 formula error in the document; nothing was written\n"},
        {"a sound report", R"j({"aObjects": [{"cType": "TText", "cId": "t", "cText": "Str(DATOS.X, 4)"}]})j",
         R"({"DataVar": {"DATOS": {"X": 12}}})", 0, ""},
    };
    for (const Caso& c : casos) {
        TempFile t(c.plantilla), d(c.datos);
        // The name is built from the temporary template's path, so each case has its own output
        // file. TempFile is not told of it, which is why the test removes it at the end of the
        // loop.
        const std::string salida = t.path() + ".json";
        const auto r = RunQvreport("run --strict '" + t.path() + "' -d '" + d.path() + "' -o '" + salida + "'");
        EXPECT_EQ(r.code, c.codigo) << c.nombre << "\n" << r.text;
        EXPECT_EQ(r.text, c.mensaje) << c.nombre;
        // The file must exist exactly when the run succeeded, so a strict failure that still
        // leaves a document behind is caught.
        EXPECT_EQ(std::filesystem::exists(salida), c.codigo == 0) << c.nombre;
        std::filesystem::remove(salida);
    }
}

// Every template the project ships or tests with uses only what the engine reads.
TEST(QvreportCheck, TheProjectsOwnTemplatesHaveNoMistakes) {
    const std::filesystem::path raiz(QV_SOURCE_DIR);
    std::vector<std::filesystem::path> plantillas;
    // A folder that is not there is skipped, as a checkout may lack one of them; the minimum count
    // below keeps the test from passing on an empty list.
    for (const char* dir : {"examples", "tests/golden", "docs/tutorial"}) {
        if (!std::filesystem::exists(raiz / dir)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(raiz / dir)) {
            // Takes template.json and names that begin with step, and of those only .json files,
            // so other files of a tutorial step are left alone.
            if (e.path().filename() == "template.json" || e.path().filename().string().rfind("step", 0) == 0)
                if (e.path().extension() == ".json") plantillas.push_back(e.path());
        }
    }
    ASSERT_GE(plantillas.size(), 10u);
    for (const auto& p : plantillas) {
        // Data is looked for beside the template. Where there is none, the template is still
        // checked by itself.
        const auto datos = p.parent_path() / "data.json";
        // The missing-variables case leaves out variables on purpose: its data is not checked.
        const bool conDatos = std::filesystem::exists(datos) && p.parent_path().filename() != "run-missing-variables";
        const auto r = RunQvreport("check '" + p.string() + "'" + (conDatos ? " -d '" + datos.string() + "'" : ""));
        EXPECT_EQ(r.code, 0) << p << "\n" << r.text;
        // The summary is checked as well as the exit code, so that a warning without any error
        // fails the test too.
        EXPECT_NE(r.text.find(": 0 errors, 0 warnings"), std::string::npos) << p << "\n" << r.text;
    }
}

}  // namespace
}  // namespace qv
