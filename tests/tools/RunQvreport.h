#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"

namespace qv::testing_tools {

struct CommandOutput {
    int code = -1;
    std::string text;  // standard output and standard error together
};

// Runs the built qvreport with shell words `args`, from `workdir` when given, after the
// shell commands `before` (limits, traps).
inline CommandOutput RunQvreport(const std::string& args, const std::string& workdir = "",
                                 const std::string& before = "") {
    const std::string cmd = before + (workdir.empty() ? std::string() : "cd '" + workdir + "' && ") + QV_QVREPORT +
                            " " + args + " 2>&1";
    CommandOutput r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.text.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The lines of a command's output read as JSON objects; a line that is not one comes
// back as an empty hash, so a comparison with it fails.
inline std::vector<Hash> JsonLines(const std::string& text) {
    std::vector<Hash> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const JsonReadResult j = JsonRead(line);
        out.push_back(j.ok && j.value.IsHash() ? j.value.AsHash() : Hash());
    }
    return out;
}

// A temporary file holding `content`, removed at scope end.
class TempFile {
public:
    explicit TempFile(const std::string& content) : path_(CreateTempFile("qvreport_test_")) {
        WriteWholeFile(path_, content);
    }
    ~TempFile() { DeleteFile(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qv::testing_tools
