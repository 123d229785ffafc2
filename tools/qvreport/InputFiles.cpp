#include <iostream>
#include <iterator>

#include "engine/core/FileSystem.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {

bool ReadInputFile(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    return qv::ReadWholeFile(path, text, &error);
}

void AddJobInputOptions(CLI::App* cmd, std::string& templateFile, std::string& dataFile, std::string& encoding) {
    cmd->add_option("TEMPLATE", templateFile, "Template file (\"-\" for standard input)")->required();
    cmd->add_option("-d,--data", dataFile, "Data file (JSON)");
    cmd->add_option("--encoding", encoding, "Send the data as utf8 or win (Windows-1252)")
        ->check(CLI::IsMember({"utf8", "win"}));
}

}  // namespace qvreport
