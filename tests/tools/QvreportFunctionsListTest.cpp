/*
 * Runs the `functions` command in its JSON, text and Markdown forms and holds each output against
 * CatalogoFunciones(), the table linked into the test itself. A function added to the catalogue is
 * therefore checked in all three forms with no edit here. The Markdown form is also compared with
 * the reference document kept in the source tree, so that document has to be regenerated whenever
 * the catalogue changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/formula/TCatalogoFunciones.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::RunQvreport;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The comparison goes by position, so the command must keep the catalogue's order. The sizes are
// asserted equal first, which keeps `catalogue[i]` in range.
TEST(QvreportFunctionsList, JsonIsTheCatalogue) {
    const auto r = RunQvreport("functions --json");
    ASSERT_EQ(r.code, 0) << r.text;
    const JsonReadResult j = JsonRead(r.text);
    ASSERT_TRUE(j.ok) << j.error.Describe();
    ASSERT_TRUE(j.value.IsArray()) << r.text;
    const Array& list = *j.value.ArrayPtr();
    const auto& catalogue = CatalogoFunciones();
    ASSERT_EQ(list.size(), catalogue.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TFuncionDocumentada& f = catalogue[i];
        ASSERT_TRUE(list[i].IsHash()) << i;
        const Hash& h = *list[i].HashPtr();
        // The exact count makes a sixth member fail too, not just a missing one.
        EXPECT_EQ(h.size(), 5u) << f.nombre;
        EXPECT_EQ(h.Get("name").AsStringView(), f.nombre);
        EXPECT_EQ(h.Get("arguments").AsStringView(), f.argumentos) << f.nombre;
        EXPECT_EQ(h.Get("result").AsStringView(), f.resultado) << f.nombre;
        EXPECT_EQ(h.Get("category").AsStringView(), f.categoria) << f.nombre;
        EXPECT_EQ(h.Get("description").AsStringView(), f.descripcion) << f.nombre;
    }
}

TEST(QvreportFunctionsList, TextHasOneLinePerFunctionUnderItsHeading) {
    const auto r = RunQvreport("functions");
    ASSERT_EQ(r.code, 0) << r.text;
    const std::vector<std::string> lines = Lines(r.text);
    // The heading of each line: the last line ending in ':' above it.
    std::vector<std::string> heading(lines.size());
    for (std::size_t i = 0, h = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i].back() == ':') h = i;
        heading[i] = lines[h];
    }
    // Starts as "not found": one past the last line, the same value std::find gives when it fails.
    // The ASSERT_LT below stops both before they index `lines`.
    std::size_t allTrim = lines.size();
    for (const TFuncionDocumentada& f : CatalogoFunciones()) {
        const std::string line = std::string(f.nombre) + "(" + std::string(f.argumentos) + ") -> " +
                                 std::string(f.resultado) + "  " + std::string(f.descripcion);
        // Exactly one: a missing line and a function listed twice both fail.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        if (f.nombre == "AllTrim")
            allTrim = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) -
                                               lines.begin());
    }
    ASSERT_LT(allTrim, lines.size());
    EXPECT_EQ(lines[allTrim],
              "AllTrim(text) -> text  The text without leading and trailing blanks.");
    EXPECT_EQ(heading[allTrim], "Text:");
}

TEST(QvreportFunctionsList, ReferenceDocumentIsTheMarkdownOutput) {
    const auto r = RunQvreport("functions --markdown");
    ASSERT_EQ(r.code, 0) << r.text;
    const std::string path = std::string(QV_SOURCE_DIR) + "/docs/reference/functions.md";
    std::string doc;
    ASSERT_TRUE(ReadWholeFile(path, doc)) << path;
    // Compared inside EXPECT_TRUE so that a mismatch prints the path and the command, not both
    // documents in full.
    EXPECT_TRUE(doc == r.text) << path << " is out of date; regenerate it with "
                               << "`qvreport functions --markdown > docs/reference/functions.md`";
    // Every function has its row.
    for (const TFuncionDocumentada& f : CatalogoFunciones()) {
        // The cell's bar and backquotes are part of the search, so a name contained in a longer
        // one does not pass on the other's row.
        EXPECT_NE(r.text.find("| `" + std::string(f.nombre) + "` |"), std::string::npos)
            << f.nombre;
    }
}

TEST(QvreportFunctionsList, HelpAndOptions) {
    const auto help = RunQvreport("help functions");
    EXPECT_EQ(help.code, 0);
    for (const char* word : {"formula function", "--json", "--markdown"}) {
        EXPECT_NE(help.text.find(word), std::string::npos) << word << "\n" << help.text;
    }
    // One form at a time.
    EXPECT_EQ(RunQvreport("functions --json --markdown").code, 1);
    EXPECT_EQ(RunQvreport("functions extra").code, 1);
}

}  // namespace
}  // namespace qv
