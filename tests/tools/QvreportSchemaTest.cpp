/*
 * Runs the built qvreport and checks its JSON schema from two sides. One test has the tool write
 * the schema to a temporary directory, then hands it with template files to a small Python
 * validator, whose printed lines are the verdicts: first for templates found in the source tree,
 * then for short ones that are wrong. The other test compares stored reference documents with what
 * the tool prints now. The validator needs the Python module jsonschema, and the first test is
 * skipped without it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_render::Shell;
using testing_render::TempDir;
using testing_tools::RunQvreport;

// Debian's JSON Schema validator: the python the Debian package installed it for.
std::string Python() {
    // Without the system interpreter, the bare name leaves the choice to the shell's PATH.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// "ok" or the validator's first complaint about each file, one line per file.
std::string Validar(const std::string& esquema, const std::vector<std::string>& ficheros, const TempDir& dir) {
    const std::string script = dir / "validar.py";
    // check_schema runs first, so a schema that is itself malformed ends the script with a
    // traceback and no verdict lines, which no caller's comparison accepts.
    WriteWholeFile(script,
                   "import json, sys, jsonschema\n"
                   "schema = json.load(open(sys.argv[1]))\n"
                   "jsonschema.Draft202012Validator.check_schema(schema)\n"
                   "v = jsonschema.Draft202012Validator(schema)\n"
                   "for path in sys.argv[2:]:\n"
                   "    errors = list(v.iter_errors(json.load(open(path))))\n"
                   "    print('ok' if not errors else 'invalid: ' + errors[0].message[:120])\n");
    std::string args;
    // The quotes keep a path with blanks, such as "a misspelt key.json", as one shell word.
    for (const std::string& f : ficheros) args += " '" + f + "'";
    return Shell(Python() + " '" + script + "' '" + esquema + "'" + args + " 2>&1");
}

TEST(QvreportSchema, EveryTemplateTheProjectShipsIsValidAndMistakesAreNot) {
    // The import must print nothing and exit with 0 to give exactly "0\n"; a warning or a
    // traceback skips the test.
    if (Shell(Python() + " -c 'import jsonschema' 2>&1; echo $?") != "0\n") GTEST_SKIP() << "python3-jsonschema missing";
    TempDir dir;
    const std::string esquema = dir / "schema.json";
    const auto r = RunQvreport("schema > '" + esquema + "'");
    ASSERT_EQ(r.code, 0) << r.text;

    const std::filesystem::path raiz(QV_SOURCE_DIR);
    std::vector<std::string> plantillas;
    for (const char* carpeta : {"examples", "tests/golden", "docs/tutorial"}) {
        // The iterator below throws on a folder that does not exist, hence this test first.
        if (!std::filesystem::exists(raiz / carpeta)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(raiz / carpeta))
            if (e.path().filename() == "template.json") plantillas.push_back(e.path().string());
    }
    // Guards against passing with nothing checked: with no templates found, the expected text and
    // the verdicts could both be empty.
    ASSERT_GE(plantillas.size(), 10u);
    std::string esperado;
    for (std::size_t i = 0; i < plantillas.size(); ++i) esperado += "ok\n";
    EXPECT_EQ(Validar(esquema, plantillas, dir), esperado);

    struct Caso {
        const char* nombre;
        const char* plantilla;
    } malas[] = {
        {"a misspelt key", R"({"aObjects": [{"cType": "TText", "cTetx": "'x'"}]})"},
        {"an unknown type", R"({"aObjects": [{"cType": "TBogus"}]})"},
        {"a value out of its set", R"({"aObjects": [{"cType": "TTable", "cHeightMode": "auto"}]})"},
        {"a misspelt key in a table cell",
         R"({"aObjects": [{"cType": "TTable", "hSections": {"detail": {"aLines": [{"aCells": [{"hContent":
             {"cType": "TText", "hObject": {"cTextAlgin": "right"}}}]}]}}}]})"},
        {"a text where a number goes", R"({"aObjects": [{"cType": "TText", "nFontSize": true}]})"},
    };
    std::vector<std::string> ficheros;
    for (const Caso& c : malas) {
        // The case's description doubles as its file name.
        ficheros.push_back(dir / (std::string(c.nombre) + ".json"));
        WriteWholeFile(ficheros.back(), c.plantilla);
    }
    const std::string salida = Validar(esquema, ficheros, dir);
    // Walks the verdicts in step with the cases. For "invalid: a\ninvalid: b\n" the first line
    // runs from 0 to the break at 10 and the next starts at 11.
    std::size_t desde = 0;
    for (const Caso& c : malas) {
        const std::size_t fin = salida.find('\n', desde);
        // Has to stop the test here: npos + 1 would wrap to 0 and read the first line again.
        ASSERT_NE(fin, std::string::npos) << salida;
        EXPECT_EQ(salida.compare(desde, 9, "invalid: "), 0) << c.nombre << ": " << salida.substr(desde, fin - desde);
        desde = fin + 1;
    }
}

// The reference documents are the tool's output, so they cannot drift from the engine.
TEST(QvreportSchema, TheReferenceDocumentsAreTheToolsOutput) {
    struct Caso {
        const char* args;
        const char* documento;
    } casos[] = {{"schema --markdown", "docs/reference/template.md"},
                 {"schema", "docs/reference/template.schema.json"}};
    for (const Caso& c : casos) {
        const auto r = RunQvreport(std::string(c.args) + " 2>/dev/null");
        ASSERT_EQ(r.code, 0);
        std::string guardado;
        ASSERT_TRUE(ReadWholeFile(std::string(QV_SOURCE_DIR) + "/" + c.documento, guardado)) << c.documento;
        // Compared inside EXPECT_TRUE, so a failure prints the hint below and not two whole
        // documents.
        EXPECT_TRUE(r.text == guardado) << c.documento << " differs from `qvreport " << c.args
                                        << "`: regenerate it with build/release/qvreport " << c.args << " > "
                                        << c.documento;
    }
}

}  // namespace
}  // namespace qv
