#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace qv {
class TAccesoFicheros;
}

namespace qvreport {

// What a parsed subcommand runs; answers the process exit code.
using Action = std::function<int()>;

// Exit codes shared by every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;       // usage error, or an input file missing or not valid JSON
constexpr int kExitNoDocument = 2;  // the engine produced no document

// Each subcommand adds itself to the app and, once chosen, stores what to run in `action`.
void AddJsonCommand(CLI::App& app, Action& action);
void AddEvalCommand(CLI::App& app, Action& action);
void AddAnalyzeCommand(CLI::App& app, Action& action);
void AddJobCommand(CLI::App& app, Action& action);
void AddTemplateCommand(CLI::App& app, Action& action);
void AddRunCommand(CLI::App& app, Action& action);

// The inputs of the commands that open a job: TEMPLATE, -d DATA and --encoding utf8|win.
void AddJobInputOptions(CLI::App* cmd, std::string& templateFile, std::string& dataFile, std::string& encoding);

// --root DIR, repeatable: a directory formulas may read files from.
void AddRootOption(CLI::App* cmd, std::vector<std::string>& roots);
// Formulas read files only below the directories of the given input files ("" and "-"
// have none), the working directory and each root ("/" opens every file). False with
// a message for a root that is not a directory.
bool RestrictFileAccess(qv::TAccesoFicheros& acceso, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& roots, std::string& error);
// One line on standard error for each file the access refused since the last call.
void ReportRefusedFiles(const qv::TAccesoFicheros& acceso);

// Reads a file, or standard input for "-". On failure answers false with a message
// naming the file and the fault.
bool ReadInputFile(const std::string& path, std::string& text, std::string& error);

}  // namespace qvreport
