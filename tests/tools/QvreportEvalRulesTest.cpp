/*
 * Passes formulas to "qvreport eval" and checks the results it prints, first as values and then as
 * visibility conditions. The value table goes through a single command, and its output lines are
 * matched to the cases by position, so the order of the results matters as much as their content.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::RunQvreport;
using testing_tools::TempFile;

// The evaluator's rules as a user meets them on the command line: value kind, display
// text and last error of each formula.
TEST(QvreportEvalRules, TableThroughEval) {
    // "@total" reaches VAR.total, whose formula gives 12.50 * 2 = 25, and "@neto" reaches
    // SUM.neto. F1 and F2 are texts holding dates, and F2 - F1 counts the days between them: 15 -
    // 1 = 14.
    TempFile vars(R"j({"LINEAS.IMPORTE": 12.50, "TEXTO5": "5", "x": 2, "b": 1, "c": false,
                       "VAR.total": "LINEAS.IMPORTE * 2", "SUM.neto": 7, "F1": "01/03/2024", "F2": "15/03/2024"})j");
    // With the text "5", plus joins (TEXTO5 + 1 is "51") while minus calculates (4). Quotients
    // carry two decimals into the next step, so 1/3*3 is 0.33 * 3 = 0.99, and dividing by zero
    // gives 0 with no error. A formula that fails returns its message as a string in both text and
    // error.
    struct Case {
        const char* formula;
        const char* type;
        const char* text;
        const char* error;
    } cases[] = {
        {"x > 1 .AND. b < 2 .OR. c", "logical", "true", ""},
        {"NOT x > 1", "logical", "false", ""},
        {"NOT c .AND. b == 1", "logical", "true", ""},
        {"'Total: ' + 5", "string", "Total: 5", ""},
        {"TEXTO5 + 1", "string", "51", ""},
        {"TEXTO5 - 1", "number", "4", ""},
        {"1 + 2", "number", "3", ""},
        {"10/4", "number", "2.50", ""},
        {"1/3*3", "number", "0.99", ""},
        {"2 * 3", "number", "6", ""},
        {"10/0", "number", "0", ""},
        {"-5 - 3", "number", "-8", ""},
        {"0 - x", "number", "-2", ""},
        {"-A", "string", "[Expresion no valida: -A]", "[Expresion no valida: -A]"},
        {"5 == '5'", "logical", "true", ""},
        {"1 != 'a'", "logical", "true", ""},
        {"'ABC' > 'AB'", "logical", "false", ""},
        {"'ABC' >= 'AB'", "logical", "true", ""},
        {"a = 1", "string", "[Expresion no valida: a = 1]", "[Expresion no valida: a = 1]"},
        {"'It''s'", "string", "It's", ""},
        {"QV.COLOR.RED", "string", "#ff0000", ""},
        {"QV.COLOR.PINK", "string", "[Constante QV.Color no soportada: QV.COLOR.PINK]",
         "[Constante QV.Color no soportada: QV.COLOR.PINK]"},
        {"@total", "number", "25", ""},
        {"@neto", "number", "7", ""},
        {"lineas.importe", "number", "12.50", ""},
        {"missing", "string", "[Variable no encontrada: missing]", "[Variable no encontrada: missing]"},
        {"IIf(x, 1)", "string", "[Formula IIf no valida: IIf(x, 1)]", "[Formula IIf no valida: IIf(x, 1)]"},
        {"NoExiste(1)", "string", "[Funcion no implementada: NOEXISTE]", "[Funcion no implementada: NOEXISTE]"},
        {"F2 - F1", "number", "14", ""},
        {"F2 - 1", "string", "[Expresion no valida: 1]", "[Expresion no valida: 1]"},
    };
    // "--" ends the options: several formulas start with "-".
    std::string args = "eval --vars " + vars.path() + " --";
    // Double quotes keep a formula with spaces as one argument, so formulas in this table must use
    // single quotes for their own texts.
    for (const auto& c : cases) args += " \"" + std::string(c.formula) + "\"";
    const auto r = RunQvreport(args);
    // The code is 0 although several formulas fail: evaluation errors are reported in their own
    // output lines, not through the exit code.
    ASSERT_EQ(r.code, 0) << r.text;
    const std::vector<Hash> results = testing_tools::JsonLines(r.text);
    // The loop indexes cases by result position, so a different count has to stop the test before
    // it reads past the array.
    ASSERT_EQ(results.size(), std::size(cases)) << r.text;
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].Get("type").AsStringView(), cases[i].type) << cases[i].formula;
        EXPECT_EQ(results[i].Get("text").AsStringView(), cases[i].text) << cases[i].formula;
        EXPECT_EQ(results[i].Get("error").AsStringView(), cases[i].error) << cases[i].formula;
    }
}

// An empty formula means visible, yet VACIO, a variable holding empty text, hides. A condition
// that evaluates to false and one that cannot be evaluated both hide, but cMotivo tells them apart
// and only the second fills error.
TEST(QvreportEvalRules, ConditionsWithTheirReasons) {
    TempFile vars(R"j({"VACIO": "", "CERO": 0, "x": 2})j");
    const auto r = RunQvreport("eval --condition --vars " + vars.path() + " '' 0 NO si VACIO CERO 'x == 2' missing");
    EXPECT_EQ(r.text,
              R"j({"formula":"","lVisible":true,"cMotivo":"","error":""})j" "\n"
              R"j({"formula":"0","lVisible":false,"cMotivo":"condicion falsa","error":""})j" "\n"
              R"j({"formula":"NO","lVisible":false,"cMotivo":"condicion falsa","error":""})j" "\n"
              R"j({"formula":"si","lVisible":true,"cMotivo":"","error":""})j" "\n"
              R"j({"formula":"VACIO","lVisible":false,"cMotivo":"condicion falsa","error":""})j" "\n"
              R"j({"formula":"CERO","lVisible":false,"cMotivo":"condicion falsa","error":""})j" "\n"
              R"j({"formula":"x == 2","lVisible":true,"cMotivo":"","error":""})j" "\n"
              R"j({"formula":"missing","lVisible":false,"cMotivo":"condicion no valida","error":"[Variable no encontrada: missing]"})j" "\n");
}

}  // namespace
}  // namespace qv
