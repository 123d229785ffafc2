#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "engine/core/BuildInfo.h"
#include "engine/core/FileSystem.h"

namespace qv {
namespace {

struct CommandResult {
    int code;
    std::string out;
};

// Runs qvreport with the arguments (shell words) and captures stdout + stderr.
CommandResult Qvreport(const std::string& args) {
    const std::string cmd = std::string(QV_QVREPORT) + " " + args + " 2>&1";
    CommandResult r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string TempJson(const std::string& content) {
    const std::string p = CreateTempFile("qvreport_test_");
    WriteWholeFile(p, content);
    return p;
}

TEST(Qvreport, VersionNamesProjectAndBuildId) {
    const CommandResult r = Qvreport("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("qvreport ") + kProjectVersion + " (engine build 20260830-logical-documents-v2)\n");
}

TEST(Qvreport, HelpAndUsageErrors) {
    const CommandResult help = Qvreport("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("json"), std::string::npos);
    const CommandResult bad = Qvreport("--no-such-flag");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("--no-such-flag"), std::string::npos);
}

TEST(Qvreport, JsonRoundTripKeepsDecimals) {
    const std::string p = TempJson(R"({"b": 12.50, "a": [100, 1e3]})");
    const CommandResult r = Qvreport("json " + p);
    DeleteFile(p);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "{\"b\":12.50,\"a\":[100,1000]}\n");
}

TEST(Qvreport, BadInputFilesExitWithOneAndNameTheFault) {
    const std::string p = TempJson("{\"a\": }");
    const CommandResult invalid = Qvreport("json " + p);
    DeleteFile(p);
    EXPECT_EQ(invalid.code, 1);
    EXPECT_EQ(invalid.out, "qvreport: " + p + ": invalid JSON at line 1, column 7: Invalid value.\n");
    const CommandResult missing = Qvreport("json /nonexistent/data.json");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "qvreport: cannot open /nonexistent/data.json: No such file or directory\n");
}

}  // namespace
}  // namespace qv
