/*
 * Passes a table of formulas to one `qvreport eval` run and compares the display text of each
 * result with the one expected. The command prints one JSON line per formula, and results are
 * matched to cases by position alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

// Function calls as a user types them into `qvreport eval`, with the display text expected.
TEST(QvreportFunctions, TableThroughEval) {
    struct Case {
        const char* formula;
        const char* text;
    } cases[] = {
        {"Transform(1234.5, '999,999.99')", "  1,234.50"},
        {"Transform(1234.5, '@E 999.999,99')", "  1.234,50"},
        {"Transform(-1234567, '@E 9.999.999')", "-1.234.567,000"},
        {"Transform(123456, '99')", "123456"},
        {"Transform(2.5, '999')", "  3"},
        {"Transform('20240301', '99/99/9999')", "01/03/2024"},
        {"Transform('abc', '999')", "abc"},
        {"Str(5)", "         5"},
        {"Str(3.14159, 6, 2)", "  3.14"},
        {"Str(12345, 3)", "***"},
        {"Str('x')", "[Funcion Str no valida]"},
        {"SubStr('añejo', 2, 3)", "ñej"},
        {"Left('ñandú', 2) + Right('ñandú', 2)", "ñadú"},
        {"Len('ñandú')", "5"},
        {"StrTran('a-b-c-d', '-', '+', 2, 2)", "a+b+c-d"},  // start is a character position
        {"Round(2.345, 2)", "2.35"},
        {"Round(-2.5, 0)", "-3"},
        {"Round(1250, -2)", "1300"},
        {"AddDays('28/02/2024', 1)", "29/02/24"},
        {"AddDays('31/12/2023', 1)", "01/01/24"},
        {"'01/03/2024' - '28/02/2024'", "2"},
        {"Upper('señor')", "SEÑOR"},
        {"Left(5)", "[Funcion Left no valida]"},
    };
    // All formulas go into one command line, so a single process serves the whole table.
    std::string args = "eval";
    for (const auto& c : cases) args += " \"" + std::string(c.formula) + "\"";
    // Formulas are passed in double quotes: none of them holds one.
    const auto r = testing_tools::RunQvreport(args);
    // The run must give 0 even though Str('x') and Left(5) are invalid calls: their error comes
    // back as the display text, not as a failed command.
    ASSERT_EQ(r.code, 0) << r.text;
    const std::vector<Hash> results = testing_tools::JsonLines(r.text);
    // A fatal check, because the loop below uses the result's index on cases.
    ASSERT_EQ(results.size(), std::size(cases)) << r.text;
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].Get("text").AsStringView(), cases[i].text) << cases[i].formula;
    }
}

}  // namespace
}  // namespace qv
