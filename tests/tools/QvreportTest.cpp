/*
 * Runs the built qvreport for what needs no template: the version, the help text, an unknown
 * option and the json command. Each test starts a process through the Qvreport helper and compares
 * the exit code and the two output streams taken together.
 */
#include <gtest/gtest.h>
#include <string>

#include "engine/core/BuildInfo.h"
#include "tests/tools/RunQvreport.h"

namespace qv {
namespace {

using testing_tools::CommandOutput;
using testing_tools::TempFile;

CommandOutput Qvreport(const std::string& args) { return testing_tools::RunQvreport(args); }

TEST(Qvreport, VersionNamesProjectAndBuildId) {
    const CommandOutput r = Qvreport("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, std::string("qvreport ") + kProjectVersion + " (engine build 20260830-logical-documents-v2)\n");
}

TEST(Qvreport, HelpAndUsageErrors) {
    const CommandOutput help = Qvreport("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.text.find("json"), std::string::npos);
    const CommandOutput bad = Qvreport("--no-such-flag");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.text.find("--no-such-flag"), std::string::npos);
}

TEST(Qvreport, JsonRoundTripKeepsDecimals) {
    // Key order and the trailing zero of 12.50 must survive, while the exponent form 1e3 is
    // written out as 1000.
    TempFile f(R"({"b": 12.50, "a": [100, 1e3]})");
    const CommandOutput r = Qvreport("json " + f.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "{\"b\":12.50,\"a\":[100,1000]}\n");
}

TEST(Qvreport, BadInputFilesExitWithOneAndNameTheFault) {
    // The value is missing, so the parser stops at the closing brace, the seventh character
    // counting from 1.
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
