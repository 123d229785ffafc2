/*
 * Renders the same template and data twice, once through TQvEngine calls as a host program makes
 * them and once through `qvreport run`, and requires identical output. The template and the data
 * are written to temporary files; the engine gets the template's path and the data parsed from its
 * text, the command gets both paths. The engine side sets encoding and template name before
 * OpenJob, sends all data, then runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"
#include "tests/tools/RunQvreport.h"
#include "tools/qvreport/DocumentJson.h"

namespace qv {
namespace {

using testing_tools::RunQvreport;
using testing_tools::TempFile;

// What a host program gets for a template file and a data file, written as qvreport
// writes a document; the data sent straight through the engine's intake calls.
std::string HostDocument(const std::string& templatePath, const std::string& dataJson) {
    TQvEngine engine;
    engine.SetEncodingUTF8();
    engine.SetPlantillaName(Value(templatePath));
    engine.OpenJob();
    const Hash data = JsonRead(dataJson).value.AsHash();
    for (const Hash::Entry& g : data.Get("DataVar").AsHash()) engine.SendDataVar(Value(g.key.str()), g.value);
    for (const Hash::Entry& g : data.Get("DetalleVar").AsHash()) {
        // Each array element is one SendDetalle call under its group's name, so the third case
        // makes twelve calls for LINEAS.
        for (const Value& r : g.value.AsArray()) engine.SendDetalle(Value(g.key.str()), r);
    }
    const auto doc = engine.RunEngine();
    // The newline matches the one the command prints after the document. On failure the engine's
    // error becomes the result, and the check on `shows` then prints it.
    std::string out = doc ? JsonWrite(Value(qvreport::DocumentHash(*doc))) + "\n" : "(no document: " + engine.cLastError + ")";
    engine.End();
    return out;
}

TEST(QvreportHostParity, HostProgramAndCommandLineGiveTheSameDocument) {
    std::string cuerpo;
    // The doubled backslash leaves a JSON escape in the text, since a raw line break inside a JSON
    // string is refused.
    for (int i = 1; i <= 120; ++i) cuerpo += "Parrafo " + std::to_string(i) + " del cuerpo del informe.\\n";
    std::string detalle;
    for (int i = 1; i <= 12; ++i) detalle += std::string(i > 1 ? "," : "") + R"({"TEXTO": "linea )" + std::to_string(i) + "\"}";
    // The footer prints the page total, which is known only after the body has been broken over
    // pages; the 120 paragraphs make it 6.
    const std::string textoConPie = R"j({"cFormatVersion": "1.0", "aObjects": [
        {"cType": "TText", "cId": "cuerpo", "nLeft": 15, "nTop": 20, "nWidth": 180, "nHeight": 100,
         "cText": "DATOS.CUERPO", "lAllowPageBreak": true},
        {"cType": "TText", "cId": "pie", "nLeft": 15, "nTop": 280, "nWidth": 180, "nHeight": 5,
         "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}]})j";
    struct Case {
        const char* name;
        const char* shows;  // a text the document must hold, so that the case is what it claims
        std::string templateJson;
        std::string dataJson;
    } cases[] = {
        {"shapes and texts, one page", "Cliente: Begoña",
         R"j({"cFormatVersion": "1.0", "aObjects": [
              {"cType": "TRectangle", "cId": "marco", "nLeft": 10, "nTop": 10, "nWidth": 190, "nHeight": 50},
              {"cType": "TEllipse", "cId": "sello", "nLeft": 150, "nTop": 15, "nWidth": 30, "nHeight": 20},
              {"cType": "TLine", "cId": "raya", "nLeft": 10, "nTop": 70, "nWidth": 190, "nHeight": 0},
              {"cType": "TText", "cId": "nombre", "nLeft": 15, "nTop": 15, "nWidth": 100, "nHeight": 8,
               "cText": "'Cliente: ' + DATOS.NOMBRE"}]})j",
         R"({"DataVar": {"DATOS": {"NOMBRE": "Begoña"}}})"},
        {"text over pages with page x of y, no detail", "Pagina 1 de 6",
         textoConPie,
         R"({"DataVar": {"DATOS": {"CUERPO": ")" + cuerpo + R"("}}})"},
        {"the same with detail records (page loop and finalization)", "Pagina 1 de 6",
         textoConPie,
         R"({"DataVar": {"DATOS": {"CUERPO": ")" + cuerpo + R"("}}, "DetalleVar": {"LINEAS": [)" + detalle + "]}}"},
    };
    for (const Case& c : cases) {
        TempFile plantilla(c.templateJson);
        TempFile datos(c.dataJson);
        const std::string host = HostDocument(plantilla.path(), c.dataJson);
        // Checked before the comparison, because two equally empty or failed results would also be
        // equal.
        ASSERT_NE(host.find(c.shows), std::string::npos) << c.name << ": " << host.substr(0, 2000);
        const auto cli = RunQvreport("run '" + plantilla.path() + "' -d '" + datos.path() + "' --no-progress");
        EXPECT_EQ(cli.code, 0) << c.name << ": " << cli.text;
        EXPECT_EQ(cli.text, host) << c.name;
    }
}

}  // namespace
}  // namespace qv
