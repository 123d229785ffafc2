// `qvreport json FILE`: the JSON as the engine reads it (key order and decimals kept).
#include <iostream>
#include <memory>

#include "engine/core/Json.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {
namespace {

// Parses a JSON file with the engine's reader and writes it back with the engine's writer, so the
// output shows what survives that round trip. Text that cannot be read or parsed gives a message
// on standard error and no output.
int RunJson(const std::string& path, bool pretty) {
    std::string text, error;
    if (!ReadInputFile(path, text, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    const qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) {
        std::cerr << "qvreport: " << path << ": invalid JSON at " << r.error.Describe() << "\n";
        return kExitUsage;
    }
    // The result is the whole parsed value, so a top-level array or scalar is accepted as well as
    // an object.
    std::cout << qv::JsonWrite(r.value, pretty) << "\n";
    return kExitOk;
}

}  // namespace

void AddJsonCommand(CLI::App& app, Action& action) {
    struct Options {
        std::string file;
        bool pretty = false;
    };
    auto opts = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("json", "Read a JSON file and write it back as the engine reads it");
    cmd->add_option("FILE", opts->file, "JSON file (\"-\" for standard input)")->required();
    cmd->add_flag("--pretty", opts->pretty, "Indent the output");
    // The lambda keeps a shared pointer to the local Options, which therefore lives on after this
    // function returns.
    cmd->callback([opts, &action] { action = [opts] { return RunJson(opts->file, opts->pretty); }; });
}

}  // namespace qvreport
