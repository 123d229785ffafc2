// Hostile input through the command line: every case ends with its exit code and its
// message, never with a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "tests/tools/RunQvreport.h"
#include "tests/tools/SpoolDirTest.h"

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::RunQvreport;

// Builds the deep nestings; with `n` zero or less the result is empty.
std::string Repetir(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A template with one text object. `formula` goes in as raw JSON, so the caller brings its double
// quotes: "'hola'" with both pairs is a JSON string holding a formula literal. `extra` follows the
// version member and must begin with its own comma.
std::string Texto(const std::string& formula, const std::string& extra = "") {
    return R"j({"cFormatVersion": "1.0")j" + extra + R"j(, "aObjects": [{"cType": "TText", "cId": "t", "nWidth": 100,
        "nHeight": 10, "cText": )j" + formula + "}]}";
}

// Lays out two sibling folders: `in`, where the commands run, and `outside`, which a template
// reaches only through `../outside` or a wider --root.
class QvreportHostileInput : public test::SpoolDirTest {
  protected:
    void SetUp() override {
        SpoolDirTest::SetUp();
        in_ = dir_ + "/in";
        ::mkdir(in_.c_str(), 0700);
        ::mkdir((dir_ + "/outside").c_str(), 0700);
        // The two files hold different words, so the output tells which one was read, and
        // "denegado" tells that neither was.
        Escribir(dir_ + "/outside/secret.txt", "secreto");
        Escribir(in_ + "/inside.txt", "propio");
        // Nothing ever writes to this pipe, so a plain open for reading would wait forever; the
        // cases that name it expect a refusal instead.
        ASSERT_EQ(::mkfifo((in_ + "/pipe").c_str(), 0600), 0);
        // Sparse: one byte more than any text may hold, without writing it.
        Escribir(in_ + "/grande.bin", "");
        // 32 << 20 is 33554432, the limit the LoadFile message quotes; the file is 33554433 bytes
        // long.
        ASSERT_EQ(::truncate((in_ + "/grande.bin").c_str(), (off_t{32} << 20) + 1), 0);
        Escribir(in_ + "/ok.json", Texto(R"j("'hola'")j"));
        Escribir(in_ + "/roto.json", "{\"aObjects\": [\n");
        Escribir(in_ + "/bom.json", "\xEF\xBB\xBF" + Texto(R"j("'con BOM'")j"));
        // The C++ escape puts a real line feed inside the JSON string. It is the 37th character of
        // the line, the column the case expects.
        Escribir(in_ + "/control.json", "{\"aObjects\": [], \"cTemplateName\": \"a\nb\"}");
        // The exponent is beyond a double's range but the value is still zero, so it must read as
        // 0 and not as an error or an infinity.
        Escribir(in_ + "/cero.json", R"j({"DataVar": {"D": {"N": 0e400}}})j");
        Escribir(in_ + "/numero.json", Texto(R"j("Str(D.N)")j"));
        // The literal is split because `b` is a hexadecimal digit and would otherwise be taken
        // into the \xFF escape. The expected output is split after \xBD for the same reason.
        Escribir(in_ + "/latin.json", "{\"DataVar\": {\"D\": {\"T\": \"a\xFF" "b\"}}}");
        Escribir(in_ + "/texto.json", Texto(R"j("D.T")j"));
        // 20000 nested calls against a limit of 100 levels: the formula must be refused by
        // counting, before the nesting can use up the stack.
        Escribir(in_ + "/hondo.json", Texto("\"" + Repetir("Abs(", 20000) + "1" + Repetir(")", 20000) + "\""));
        Escribir(in_ + "/condicion.json",
                 R"j({"aObjects": [{"cType": "TText", "cId": "t", "cText": "'x'", "cCondition": ")j" +
                     Repetir("!", 5000) + R"j(.T."}]})j");
        Escribir(in_ + "/desconocido.json", R"j({"aObjects": [{"cType": "TGadget", "cId": "g"}]})j");
        Escribir(in_ + "/papel.json", Texto(R"j("'x'")j", R"j(, "nPaperWidth": 0, "nPaperHeight": -5)j"));
        Escribir(in_ + "/letra.json", R"j({"aObjects": [{"cType": "TText", "cId": "t", "nFontSize": "grande"}]})j");
        Escribir(in_ + "/fecha.json", R"j({"DataVar": {"D": {"F": {"tipo": "fecha", "valor": "2026-02-30"}}}})j");
        // The path is relative to `in`, and the second argument is the text the formula gives when
        // the file is not read.
        Escribir(in_ + "/fuera.json", Texto(R"j("LoadFile('../outside/secret.txt', 'denegado')")j"));
        Escribir(in_ + "/dentro.json", Texto(R"j("LoadFile('inside.txt', 'denegado')")j"));
    }

    // A failed ASSERT leaves only this function, and SetUp goes on to the next file; the failure
    // still counts as fatal, so the test body does not run.
    static void Escribir(const std::string& path, const std::string& content) {
        ASSERT_TRUE(WriteWholeFile(path, content)) << path;
    }

    std::string in_;
};

// Bad content inside a document mostly ends with code 0 and a warning or a bracketed message in
// the text; input that cannot be read or parsed ends with code 1.
TEST_F(QvreportHostileInput, EveryCaseEndsWithItsCodeAndMessage) {
    std::string strtran = "'aaaaaaaaaa'";
    // Each round wraps the last and makes the text ten times longer: 10 letters become 100, then
    // 1000. The sixth gives 10^7, still under 33554432; the seventh would give 10^8, so the growth
    // has to stop there.
    for (int i = 0; i < 9; ++i) strtran = "StrTran(" + strtran + ",'a','aaaaaaaaaa')";
    struct Case {
        std::string name, args;
        int code;
        std::vector<std::string> contains;
    };
    // `contains` lists pieces that must all appear, in any order. Messages name files as the
    // arguments do, since the commands run inside `in_`, so no temporary path enters the
    // expectations.
    const std::vector<Case> cases = {
        {"deep prefix chain", "eval '" + Repetir("!", 5000) + ".T.'", 0,
         {R"j("value":"[Formula anidada en exceso: mas de 100 niveles]")j"}},
        {"deep call chain in a text", "run hondo.json", 0,
         {"[Formula anidada en exceso: mas de 100 niveles]", "qvreport: 1 warning"}},
        {"deep condition", "run condicion.json", 0, {"qvreport: 1 warning ("}},
        {"string growth", "eval \"" + strtran + "\"", 0, {"[Funcion StrTran: texto de mas de"}},
        {"pipe as template", "run pipe", 1, {"qvreport: cannot read pipe: not a regular file"}},
        {"pipe as data", "run ok.json -d pipe", 1, {"qvreport: cannot read pipe: not a regular file"}},
        {"pipe as variables", "eval 1 --vars pipe", 1, {"qvreport: cannot read pipe: not a regular file"}},
        {"pipe to json", "json pipe", 1, {"qvreport: cannot read pipe: not a regular file"}},
        {"directory as template", "run .", 1, {"qvreport: cannot read .: not a regular file"}},
        {"invalid UTF-8 data", "run texto.json -d latin.json", 0, {"\"texto\":\"a\xEF\xBF\xBD" "b\""}},
        {"byte-order mark", "run bom.json", 0, {"\"texto\":\"con BOM\""}},
        {"raw control character", "run control.json", 1,
         {"control.json: invalid JSON at line 1, column 37: control character U+000A in a string (write it escaped)"}},
        {"zero with a huge exponent", "run numero.json -d cero.json", 0, {"\"texto\":\"         0\""}},
        {"template that does not parse", "run roto.json", 1, {"qvreport: roto.json: invalid JSON at line 2"}},
        {"unknown object type", "run desconocido.json", 0, {"qvreport: 1 warning ("}},
        {"paper without size", "run papel.json", 0, {"\"nAncho\":210,\"nAlto\":297", "qvreport: 2 warnings"}},
        {"font size that is no number", "run letra.json", 0, {"qvreport: 1 warning"}},
        {"date that does not exist", "run ok.json -d fecha.json", 1,
         {"qvreport: fecha.json: DataVar.D.F: \"2026-02-30\" is not a date (YYYY-MM-DD or YYYYMMDD)"}},
        {"file outside the allowed directories", "run fuera.json", 0,
         {"\"texto\":\"denegado\"", "qvreport: 1 warning"}},
        {"file inside them", "run dentro.json", 0, {"\"texto\":\"propio\""}},
        {"a root that opens it", "run fuera.json --root ../outside", 0, {"\"texto\":\"secreto\""}},
        {"every file", "run fuera.json --root /", 0, {"\"texto\":\"secreto\""}},
        {"a root that is not a directory", "run ok.json --root inside.txt", 1,
         {"qvreport: --root inside.txt: not a directory"}},
        {"file larger than any text", "eval \"LoadFile('grande.bin')\"", 0,
         {R"j("value":"[Funcion LoadFile: texto de mas de 33554432 bytes]")j"}},
        {"file read by eval", "eval \"LoadFile('/etc/hostname', 'no')\"", 0,
         {R"j("value":"no")j", "qvreport: not read, outside the allowed directories (see --root): /etc/hostname"}},
    };
    for (const Case& c : cases) {
        // Standard error joins the output because the messages are searched there too. The empty
        // standard input keeps a command from waiting on the terminal, and the limit of 60 CPU
        // seconds turns an endless loop into a failed case.
        const CommandOutput r = RunQvreport(c.args + " 2>&1 < /dev/null", in_, "ulimit -t 60; ");
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.text.substr(0, 2000);
        for (const std::string& s : c.contains) {
            EXPECT_NE(r.text.find(s), std::string::npos) << c.name << ": no \"" << s << "\" in\n"
                                                         << r.text.substr(0, 2000);
        }
        // Searched apart from the exit code: the undefined behaviour sanitizer by default prints
        // "runtime error" and lets the program go on, so the code alone could look right.
        EXPECT_EQ(r.text.find("Sanitizer"), std::string::npos) << c.name;
        EXPECT_EQ(r.text.find("runtime error"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace qv
