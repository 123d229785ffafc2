/*
 * Checks how template formulas are scanned for the data variables they read and for the AskString
 * calls they hold. A template is parsed with JsonRead, then walked into a Hash passed in by the
 * caller, which gathers one entry per normalised name or question key. Most results are compared
 * as JSON text, so the order of the entries and the kept spelling count as much as the names.
 */
#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/facade/TAnalizadorPlantilla.h"

namespace qv {
namespace {

Hash Usadas(const std::string& formula) {
    Hash usadas;
    TAnalizadorPlantilla::AnalizarExpresion(formula, usadas);
    return usadas;
}

// A name counts when it has text on both sides of a dot, so TotalPages(), @total and "A." give
// nothing, nor does the number 9.5. Quoted text is skipped, and so are names starting with VAR,
// SUM, QV, NOT or page. Three casings of datos.fecha make one entry, which keeps the first
// spelling.
TEST(AnalizadorPlantilla, VariablesOfOneFormula) {
    struct Case {
        const char* formula;
        const char* registered;  // JSON of normalised name -> spelling
    } cases[] = {
        {"LINEAS.VISIBLE == 1 .AND. TotalPages() > 0", R"j({"LINEAS.VISIBLE":"LINEAS.VISIBLE"})j"},
        {"'CLIENTES.NOMBRE'", "{}"},
        {"clientes.nombre + @total", R"j({"CLIENTES.NOMBRE":"clientes.nombre"})j"},
        {"VAR.x + SUM.x + QV.COLOR.RED + NOT.X + A.", "{}"},
        {"A.B", R"j({"A.B":"A.B"})j"},
        {"datos.fecha + Datos.Fecha + DATOS.FECHA", R"j({"DATOS.FECHA":"datos.fecha"})j"},
        {"Upper(datos.nombre) + \"x.y\" + page.n", R"j({"DATOS.NOMBRE":"datos.nombre"})j"},
        {"_g.c1 + 9.5 + a.b.c", R"j({"_G.C1":"_g.c1","A.B.C":"a.b.c"})j"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonWrite(Value(Usadas(c.formula))), c.registered) << c.formula;
}

TEST(AnalizadorPlantilla, WalksOnlyExpressionKeys) {
    const JsonReadResult t = JsonRead(R"j({
        "hUserVars": {"total": {"tipo": "numero", "formula": "LINEAS.IMPORTE * 2"}},
        "aObjects": [
            {"cType": "TText", "cText": "datos.cliente", "cName": "NO.ES", "cFontBoldFormula": "lineas.negrita",
             "cCondition": "datos.ver == 1", "aItems": [{"cContent": "x.y"}]},
            {"cType": "TTable", "aColumns": [{"cFormula": "lineas.texto"}], "cColorFormula": "IIf(a.b, 1, 2)"}
        ],
        "cTemplateName": "DATOS.NOMBRE"})j");
    ASSERT_TRUE(t.ok);
    Hash usadas;
    TAnalizadorPlantilla::AnalizarPlantilla(t.value, usadas);
    EXPECT_EQ(
        JsonWrite(Value(usadas)),
        R"j({"LINEAS.IMPORTE":"LINEAS.IMPORTE","DATOS.CLIENTE":"datos.cliente","LINEAS.NEGRITA":"lineas.negrita",)j"
        R"j("DATOS.VER":"datos.ver","X.Y":"x.y","LINEAS.TEXTO":"lineas.texto","A.B":"a.b"})j");
    // Keys match whatever their case and outer blanks, as " CCONTENT " shows.
    for (const char* key : {"cText", " CCONTENT ", "csource", "cCondition", "cBreakExpression",
                            "cPageBreakCondition", "formula", "cFontBoldFormula"}) {
        EXPECT_TRUE(TAnalizadorPlantilla::EsClaveExpresion(key)) << key;
    }
    // The match is on whole words: cTexts and formulas differ by one letter from accepted keys and
    // are refused.
    for (const char* key : {"cName", "cTexts", "formulas", ""})
        EXPECT_FALSE(TAnalizadorPlantilla::EsClaveExpresion(key)) << key;
}

// Blanks around each part go and the name is put in capitals, but after var. or sum. the second
// part keeps its case: "var.Total" gives "VAR.Total". A name lacking either side of its dot gives
// an empty result.
TEST(AnalizadorPlantilla, NormalisesVariableNames) {
    struct Case {
        Value in;
        const char* out;
    } cases[] = {{Value(" lineas . importe "), "LINEAS.IMPORTE"},
                 {Value("var.Total"), "VAR.Total"},
                 {Value("Sum.neto"), "SUM.neto"},
                 {Value("total"), "TOTAL"},
                 {Value("a."), ""},
                 {Value(".b"), ""},
                 {Value("   "), ""},
                 {Value(12), "12"}};
    for (const auto& c : cases) EXPECT_EQ(TAnalizadorPlantilla::NormalizarVariable(c.in), c.out);
}

// A question found in a user variable is keyed by that variable, otherwise by its prompt. When the
// prompt is not a literal the key is numbered: AskString (NOMBRE) comes after filtro, Cliente and
// x, hence AskString_4. AskStringValue, a call inside quotes and a call never closed are passed
// over.
TEST(AnalizadorPlantilla, AskStrings) {
    const JsonReadResult t = JsonRead(R"j({
        "hUserVars": {"filtro": {"tipo": "texto", "formula": "AskString('Vendedor', .F., 'Todos')"}},
        "aObjects": [
            {"cText": "'Hola ' + AskString('Cliente', .T., 'Todos', 10) + AskStringValue(1)"},
            {"cText": "askstring$('x') + AskString (NOMBRE) + 'AskString(\"no\")'"},
            {"cCondition": "AskString('Sin cerrar'"},
            {"cText": "AskString('Cliente', .F., 'Otro', -5)"}
        ]})j");
    ASSERT_TRUE(t.ok);
    Hash ask;
    TAnalizadorPlantilla::AnalizarAskStringsNodo(t.value, ask);
    // The replaced Cliente record keeps its place before x. aArguments holds the raw text, quotes
    // included, while cPrompt and cDefault are unquoted; the length -5 is stored as 0.
    EXPECT_EQ(
        JsonWrite(Value(ask)),
        R"j({"VAR.filtro":{"cKey":"VAR.filtro","cVariable":"VAR.filtro","cPrompt":"Vendedor","lAskEveryRecord":false,)j"
        R"j("cDefault":"Todos","nMaxLength":0,"cFormula":"AskString('Vendedor', .F., 'Todos')",)j"
        R"j("aArguments":["'Vendedor'",".F.","'Todos'"]},)j"
        R"j("Cliente":{"cKey":"Cliente","cVariable":"","cPrompt":"Cliente","lAskEveryRecord":false,)j"
        R"j("cDefault":"Otro","nMaxLength":0,"cFormula":"AskString('Cliente', .F., 'Otro', -5)",)j"
        R"j("aArguments":["'Cliente'",".F.","'Otro'","-5"]},)j"
        R"j("x":{"cKey":"x","cVariable":"","cPrompt":"x","lAskEveryRecord":false,"cDefault":"","nMaxLength":0,)j"
        R"j("cFormula":"askstring$('x')","aArguments":["'x'"]},)j"
        R"j("AskString_4":{"cKey":"AskString_4","cVariable":"","cPrompt":"","lAskEveryRecord":false,"cDefault":"",)j"
        R"j("nMaxLength":0,"cFormula":"AskString (NOMBRE)","aArguments":["NOMBRE"]}})j");
    // The first "Cliente" record (asked every record, max 10) was replaced by the later call with
    // the same key.
    Hash first;
    TAnalizadorPlantilla::ExtraerAskStrings("AskString('Cliente', .T., 'Todos', 10)", "", first);
    EXPECT_EQ(JsonWrite(first.Get("Cliente").HashPtr()->Get("nMaxLength")), "10");
    EXPECT_TRUE(first.Get("Cliente").HashPtr()->Get("lAskEveryRecord").AsBool());
}

TEST(AnalizadorPlantilla, AskStringArgumentSplitting) {
    using V = std::vector<std::string>;
    EXPECT_EQ(TAnalizadorPlantilla::SepararArgumentosAskString(""), V{});
    // A trailing comma opens one more, empty argument, whereas empty text has no arguments at all.
    EXPECT_EQ(TAnalizadorPlantilla::SepararArgumentosAskString("a,"), (V{"a", ""}));
    EXPECT_EQ(TAnalizadorPlantilla::SepararArgumentosAskString(" 'a,b' , f(1,2) "),
              (V{"'a,b'", "f(1,2)"}));
    // The escaped quote does not close the text, so the comma after it does not split.
    EXPECT_EQ(TAnalizadorPlantilla::SepararArgumentosAskString(R"j('it\'s, ok', 2)j"),
              (V{R"j('it\'s, ok')j", "2"}));
}

}  // namespace
}  // namespace qv
