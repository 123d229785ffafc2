// qvreport: runs the report engine on files.
#include <CLI/CLI.hpp>

#include <iostream>
#include <iterator>
#include <string>

#include "engine/core/BuildInfo.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"

namespace {

// Reads a file, or standard input for "-".
bool ReadInput(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    return qv::ReadWholeFile(path, text, &error);
}

// `qvreport json FILE`: the JSON as the engine reads it (key order and decimals kept).
int RunJson(const std::string& path, bool pretty) {
    std::string text, error;
    if (!ReadInput(path, text, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return 1;
    }
    const qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) {
        std::cerr << "qvreport: " << path << ": invalid JSON at " << r.error.Describe() << "\n";
        return 1;
    }
    std::cout << qv::JsonWrite(r.value, pretty) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"qvreport: runs qvengine report templates on JSON data"};
    app.set_version_flag("--version", std::string("qvreport ") + qv::kProjectVersion + " (engine build " +
                                          qv::kEngineBuildId + ")");
    app.require_subcommand(0, 1);

    std::string jsonFile;
    bool jsonPretty = false;
    CLI::App* json = app.add_subcommand("json", "Read a JSON file and write it back as the engine reads it");
    json->add_option("FILE", jsonFile, "JSON file (\"-\" for standard input)")->required();
    json->add_flag("--pretty", jsonPretty, "Indent the output");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 1;
    }

    if (*json) return RunJson(jsonFile, jsonPretty);
    std::cout << app.help();
    return 0;
}
