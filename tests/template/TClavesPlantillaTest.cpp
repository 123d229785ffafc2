/*
 * Runs the search for template keys that nothing reads and compares its findings with an expected
 * text. Desconocidas parses a JSON template and hands the value to the check, Texto flattens the
 * findings into one line, and Tabla builds the deeply nested table templates. One test drives a
 * list of cases through them. The findings are compared in the order they are reported, so that
 * order is part of what the cases fix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/template/TClavesPlantilla.h"

namespace qv {
namespace {

using Clave = TClavesPlantilla::ClaveDesconocida;

// A template that does not parse is recorded as a failure together with its JSON, but the check
// still runs on r.value, because EXPECT_TRUE does not stop the test.
std::vector<Clave> Desconocidas(const std::string& json) {
    const JsonReadResult r = JsonRead(json);
    EXPECT_TRUE(r.ok) << json;
    return TClavesPlantilla::Desconocidas(r.value);
}

// Writes path:key pairs joined by ", ". A key at the top of the template has an empty path, so it
// reads ":cPaperFormatt"; no findings give an empty text.
std::string Texto(const std::vector<Clave>& claves) {
    std::string out;
    for (const Clave& c : claves) out += (out.empty() ? "" : ", ") + c.cRuta + ":" + c.cClave;
    return out;
}

// A table with one line in `seccion` holding one text cell whose object is `objeto`.
std::string Tabla(const std::string& seccion, const std::string& linea, const std::string& objeto) {
    // `linea` is spliced in right before "aCells", so it is either empty or whole members ending
    // in a comma, such as "lPageBreakAfter": true, with the comma included. `objeto` must be a
    // complete JSON value.
    return R"j({"aObjects": [{"cType": "TTable", "cId": "t", "hSections": {")j" + seccion + R"j(": {"aLines": [{)j" +
           linea + R"j("aCells": [{"nWidth": 20, "hContent": {"cType": "TText", "hObject": )j" + objeto +
           "}}]}]}}}]}";
}

// Array positions in a path count from 0, so the second object gives aObjects[1]. In the last case
// hGroup stands before hSections in the JSON, yet its finding is expected last: the order is not
// that of the text.
TEST(TClavesPlantilla, KeysNothingReadsAndWhereTheyStand) {
    struct Case {
        const char* nombre;
        std::string plantilla;
        std::string esperado;
    } cases[] = {
        {"a clean template", R"j({"cPaperFormat": "a4", "aObjects": [{"cType": "TText", "cTextAlign": "right"}]})j",
         ""},
        {"an alignment key the text does not read",
         R"j({"aObjects": [{"cType": "TLine"}, {"cType": "TText", "cAlign": "right"}]})j", "aObjects[1]:cAlign"},
        {"older spellings the text loader accepts, and any letter case",
         R"j({"aObjects": [{"cType": "TText", "cFormula": "1", "cFontName": "Arial", "cVerticalAlign": "center",
             "CTEXTALIGN": "right"}]})j",
         ""},
        {"the older spellings of a rich text's content",
         R"j({"aObjects": [{"cType": "richText", "cHtml": "<p>a</p>", "cContentMode": "fixed",
             "cContenido": "x"}]})j",
         "aObjects[0]:cContenido"},
        {"a misspelt template key", R"j({"cPaperFormatt": "a4", "UserVar": {}})j", ":cPaperFormatt"},
        {"a variable definition", R"j({"hUserVars": {"t": {"tipo": "texto", "formla": "1"}}})j", "hUserVars.t:formla"},
        {"a layer", R"j({"hLayers": {"1": {"cName": "A", "cCondicion": ".T."}}})j", "hLayers.1:cCondicion"},
        {"the label sheet", R"j({"hLabelLayout": {"nColumns": 3, "nColumnas": 2}})j", "hLabelLayout:nColumnas"},
        {"the logical document break",
         R"j({"hLogicalDocumentBreak": {"cDetailGroup": "L", "aFields": ["F"], "aField": ["G"]}})j",
         "hLogicalDocumentBreak:aField"},
        {"an object of an unknown type is the loader's to report", R"j({"aObjects": [{"cType": "TNada", "x": 1}]})j",
         ""},
        {"a cell's text", Tabla("detail", "", R"j({"cText": "1", "cAlign": "right"})j"),
         "aObjects[0].hSections.detail.aLines[0].aCells[0].hContent.hObject:cAlign"},
        {"a section that does not exist",
         R"j({"aObjects": [{"cType": "TTable", "hSections": {"detalle": {"aLines": []}}}]})j",
         "aObjects[0].hSections:detalle"},
        {"a detail option on a header line", Tabla("header", R"j("lPageBreakAfter": true, )j", R"j({"cText": "1"})j"),
         "aObjects[0].hSections.header.aLines[0]:lPageBreakAfter"},
        {"a detail option on a header that takes the detail's options",
         R"j({"aObjects": [{"cType": "TTable", "hSections": {"header": {"cSectionKey": "detail", "lShowGrid": false,
             "aLines": [{"lPageBreakAfter": true, "cPageBreakCondition": "x"}]}}}]})j",
         ""},
        {"line and cell records",
         R"j({"aObjects": [{"cType": "TTable", "hGroup": {"cBreakExpression": "A", "cBreak": "B"}, "hSections":
             {"detail": {"aLines": [{"hBorder": {"lTop": false, "lVertical": false}, "hPadding": {"nLeft": 1},
             "aCells": [{"nWidth": 5, "nHeight": 4, "hBorder": {"lLeft": false}, "hContent": {"cType": "TText",
             "hObject": {}, "cStyle": "x"}}]}]}}}]})j",
         "aObjects[0].hSections.detail.aLines[0].hBorder:lVertical, aObjects[0].hSections.detail.aLines[0].aCells[0]:"
         "nHeight, aObjects[0].hSections.detail.aLines[0].aCells[0].hContent:cStyle, aObjects[0].hGroup:cBreak"},
    };
    // The name is printed on a failure because the cases share this one line; the loop goes on to
    // the remaining ones.
    for (const Case& c : cases) EXPECT_EQ(Texto(Desconocidas(c.plantilla)), c.esperado) << c.nombre;
}

}  // namespace
}  // namespace qv
