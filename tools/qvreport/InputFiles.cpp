/*
 * Gives the commands their shared handling of inputs: the options that name them, the reading of
 * their text, and the directories that formulas may read from. RestrictFileAccess has to run
 * before any formula does, and ReportRefusedFiles after, since it prints the refusals gathered in
 * between.
 */
#include <filesystem>
#include <iostream>
#include <iterator>

#include "engine/core/FileSystem.h"
#include "engine/core/TAccesoFicheros.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {

// Standard input is read to its end, so a second "-" in the same run would get an empty text.
bool ReadInputFile(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    return qv::ReadWholeFile(path, text, &error);
}

// The options write into the caller's strings during parsing, so those must outlive it. An option
// not given leaves its string as the caller set it.
void AddJobInputOptions(CLI::App* cmd, std::string& templateFile, std::string& dataFile, std::string& encoding) {
    cmd->add_option("TEMPLATE", templateFile, "Template file (\"-\" for standard input)")->required();
    cmd->add_option("-d,--data", dataFile, "Data file (JSON)");
    cmd->add_option("--encoding", encoding, "Send the data as utf8 or win (Windows-1252)")
        ->check(CLI::IsMember({"utf8", "win"}));
}

void AddRootOption(CLI::App* cmd, std::vector<std::string>& roots) {
    cmd->add_option("--root", roots,
                    "Let formulas read files below DIR too (repeatable; \"/\" allows every file). By "
                    "default they read only below the input files' directories and the working directory")
        ->type_name("DIR");
}

bool RestrictFileAccess(qv::TAccesoFicheros& acceso, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& roots, std::string& error) {
    // Stops at the first bad root; those before it stay added.
    for (const std::string& root : roots) {
        if (!acceso.AnadirRaiz(root)) {
            error = "--root " + root + ": not a directory";
            return false;
        }
    }
    acceso.AnadirRaiz(".");
    for (const std::string& input : inputs) {
        if (input.empty() || input == "-") continue;
        // "data/a.json" adds "data", while a bare "a.json" has an empty parent and adds ".".
        const std::filesystem::path parent = std::filesystem::path(input).parent_path();
        acceso.AnadirRaiz(parent.empty() ? std::string(".") : parent.string());
    }
    return true;
}

void ReportRefusedFiles(const qv::TAccesoFicheros& acceso) {
    for (const std::string& path : acceso.TomarRechazos()) {
        std::cerr << "qvreport: not read, outside the allowed directories (see --root): " << path << "\n";
    }
}

}  // namespace qvreport
