/*
 * Runs the built qvreport through the shell and compares its exit code and its text, with standard
 * output and standard error merged, for the version, the help, mistyped commands and options, and
 * the json command. The messages are matched mostly word for word, so rewording one in the tool
 * means changing it here too. The failures tried here are expected to exit with 1.
 */
#include <gtest/gtest.h>
#include <string>

#include "engine/core/BuildInfo.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::TempFile;

// Passes no working directory and no preceding shell commands, so the tool starts in the test's
// own directory.
CommandOutput Qvreport(const std::string& args) { return testing_tools::RunQvreport(args); }

TEST(Qvreport, VersionNamesProjectAndBuildId) {
    const CommandOutput r = Qvreport("--version");
    EXPECT_EQ(r.code, 0);
    // The project version follows its constant, but the build id is written out, so a new engine
    // build id has to be entered here as well.
    EXPECT_EQ(r.text, std::string("qvreport ") + kProjectVersion + " (engine build 20260830-logical-documents-v2)\n");
}

TEST(Qvreport, HelpAndUsageErrors) {
    const CommandOutput help = Qvreport("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.text.find("json"), std::string::npos);
    const CommandOutput bad = Qvreport("--no-such-flag");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.text.find("qvreport: unknown option '--no-such-flag'"), std::string::npos) << bad.text;
    const CommandOutput helpRun = Qvreport("help run");
    EXPECT_EQ(helpRun.code, 0);
    EXPECT_NE(helpRun.text.find("--diagnostics"), std::string::npos) << helpRun.text;
}

// Slips of the keyboard get the nearest command or option; nothing at all gets a short
// usage and a failing exit, so a script that forgot its arguments does not pass.
TEST(Qvreport, MistypesAndMissingArgumentsAreRefusedWithASuggestion) {
    const std::string usage = "usage: qvreport COMMAND [ARGS]\n";
    // The test creates none of the files these rows name. The expected first lines therefore also
    // require that a mistyped word is reported ahead of a file that cannot be opened.
    struct Case {
        std::string args;
        std::string firstLine;
    } cases[] = {
        {"", usage},
        {"rn x.json", "qvreport: no command 'rn'; did you mean 'run'?\n"},
        {"tempalte x.json", "qvreport: no command 'tempalte'; did you mean 'template'?\n"},
        {"frobnicate", "qvreport: no command 'frobnicate'\n"},
        {"run x.json --fromat pdf", "qvreport: unknown option '--fromat' for run; did you mean '--format'?\n"},
        {"render d.json -o d.pdf --dip 72", "qvreport: unknown option '--dip' for render; did you mean '--dpi'?\n"},
        {"help rn", "qvreport: no command 'rn'; did you mean 'run'?\n"},
    };
    for (const Case& c : cases) {
        const CommandOutput r = Qvreport(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        // Only the first line is compared, its line break included, since more usage text may
        // follow. With no line break at all, npos + 1 wraps to 0, the substring is empty and the
        // comparison fails.
        EXPECT_EQ(r.text.substr(0, r.text.find('\n') + 1), c.firstLine) << c.args << "\n" << r.text;
    }
}

TEST(Qvreport, JsonRoundTripKeepsDecimals) {
    // 12.50 must keep its last zero, which a trip through a binary double would lose; 1e3 comes
    // out as 1000, and "b" stays ahead of "a" because keys keep their order.
    TempFile f(R"({"b": 12.50, "a": [100, 1e3]})");
    const CommandOutput r = Qvreport("json " + f.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "{\"b\":12.50,\"a\":[100,1000]}\n");
}

TEST(Qvreport, BadInputFilesExitWithOneAndNameTheFault) {
    // The value is missing where the closing brace stands, the seventh character, which is the
    // column the message must give.
    TempFile f("{\"a\": }");
    const CommandOutput invalid = Qvreport("json " + f.path());
    EXPECT_EQ(invalid.code, 1);
    EXPECT_EQ(invalid.text, "qvreport: " + f.path() + ": invalid JSON at line 1, column 7: Invalid value.\n");
    const CommandOutput missing = Qvreport("json /nonexistent/data.json");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.text, "qvreport: cannot open /nonexistent/data.json: No such file or directory\n");
}

}  // namespace
}  // namespace qv
