/*
 * Checks the exact output and exit codes of "qvreport eval" with variables, options and state read
 * from JSON files. The tests build an argument string, run it through Eval and compare the whole
 * text, which pins the field order and the single line per formula. The last test covers input
 * files that the command rejects.
 */
#include <gtest/gtest.h>
#include <string>

#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::TempFile;

// The arguments travel as one command-line string, so callers must quote formulas that contain
// spaces.
testing_tools::CommandOutput Eval(const std::string& args) { return testing_tools::RunQvreport("eval " + args); }

TEST(QvreportEval, OneJsonLinePerFormula) {
    // LINEAS.IMPORTE is also found in lower case, and its two decimals survive the addition: 12.50
    // + 1 prints 13.50. The date keeps its ISO form in value, while text shows it month first as
    // 12/13/26.
    TempFile vars(R"j({"LINEAS.IMPORTE": 12.50, "DATOS.FECHA": {"tipo": "fecha", "valor": "2026-12-13"},
                      "VAR.total": "LINEAS.IMPORTE * 2"})j");
    const testing_tools::CommandOutput r = Eval("--vars " + vars.path() +
                          " '10/4' 'lineas.importe + 1' '@total' 'DATOS.FECHA' 'Upper(\"añb\")' 'missing' 'x AND y'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text,
              R"j({"formula":"10/4","type":"number","value":2.50,"text":"2.50","error":""})j" "\n"
              R"j({"formula":"lineas.importe + 1","type":"number","value":13.50,"text":"13.50","error":""})j" "\n"
              R"j({"formula":"@total","type":"number","value":25,"text":"25","error":""})j" "\n"
              R"j({"formula":"DATOS.FECHA","type":"date","value":"2026-12-13","text":"12/13/26","error":""})j" "\n"
              R"j({"formula":"Upper(\"añb\")","type":"string","value":"AÑB","text":"AÑB","error":""})j" "\n"
              R"j({"formula":"missing","type":"string","value":"[Variable no encontrada: missing]","text":"[Variable no encontrada: missing]","error":"[Variable no encontrada: missing]"})j" "\n"
              R"j({"formula":"x AND y","type":"string","value":"[Expresion no valida: x AND y]","text":"[Expresion no valida: x AND y]","error":"[Expresion no valida: x AND y]"})j" "\n");
}

TEST(QvreportEval, OptionsStateAndConditions) {
    // Sum(T.N) gives 3, not the 6 of all three records: with nIndiceRegistro at 1, counted from
    // zero, it adds 1 + 2. AskString takes its answer from hAskStringValues under the prompt
    // "Cliente".
    TempFile options(R"j({"aRegistrosDetalleRuntime": [{"T.N": 1}, {"T.N": 2}, {"T.N": 3}], "hAskStringValues": {"Cliente": "Pedro"}})j");
    TempFile state(R"j({"nPaginaActual": 2, "nTotalPaginas": 3, "nIndiceRegistro": 1})j");
    const testing_tools::CommandOutput r = Eval("--options " + options.path() + " --state " + state.path() +
                          " 'Page() + \"/\" + TotalPages()' 'Sum(T.N)' 'AskString(\"Cliente\")'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text,
              R"j({"formula":"Page() + \"/\" + TotalPages()","type":"string","value":"2/3","text":"2/3","error":""})j" "\n"
              R"j({"formula":"Sum(T.N)","type":"number","value":3,"text":"3","error":""})j" "\n"
              R"j({"formula":"AskString(\"Cliente\")","type":"string","value":"Pedro","text":"Pedro","error":""})j" "\n");
    // With --condition the lines carry lVisible and cMotivo in place of type, value and text.
    const testing_tools::CommandOutput c = Eval("--condition '' 'NO' 'missing' '1 == 1'");
    EXPECT_EQ(c.text,
              R"j({"formula":"","lVisible":true,"cMotivo":"","error":""})j" "\n"
              R"j({"formula":"NO","lVisible":false,"cMotivo":"condicion falsa","error":""})j" "\n"
              R"j({"formula":"missing","lVisible":false,"cMotivo":"condicion no valida","error":"[Variable no encontrada: missing]"})j" "\n"
              R"j({"formula":"1 == 1","lVisible":true,"cMotivo":"","error":""})j" "\n");
}

TEST(QvreportEval, BadFilesAreUsageErrors) {
    // The array is left open after five characters, so the parser reports column 6, just past the
    // end.
    TempFile bad("[1, 2");
    const testing_tools::CommandOutput r = Eval("--vars " + bad.path() + " 1");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "qvreport: " + bad.path() + ": invalid JSON at line 1, column 6: Missing a comma or ']' after an array element.\n");
    // This is valid JSON, but a state file must hold an object, so it is refused with a different
    // message.
    TempFile array("[1]");
    EXPECT_EQ(Eval("--state " + array.path() + " 1").text, "qvreport: " + array.path() + ": expected a JSON object\n");
    EXPECT_EQ(Eval("--vars /nonexistent.json 1").code, 1);
}

}  // namespace
}  // namespace qv
