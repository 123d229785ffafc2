// `qvreport analyze TEMPLATE`: what a template asks of its data.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/facade/TQvEngine.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/DataFile.h"

namespace qvreport {
namespace {

// Prints one JSON object with a template's type, used variables, ask strings and label layout,
// without taking a data file. AddAnalyzeCommand declares the arguments and stores the work in the
// shared action; RunAnalyze then does it. File access is restricted before the template is opened,
// so the limits already hold during opening.
int RunAnalyze(const std::string& path, const std::vector<std::string>& roots) {
    qv::TQvEngine engine;
    std::string error;
    if (!RestrictFileAccess(*engine.oAccesoFicheros, {path}, roots, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    if (!OpenTemplateJob(engine, path)) return kExitUsage;
    ReportRefusedFiles(*engine.oAccesoFicheros);
    const qv::Hash result{{"cTipo", engine.GetTipoPlantilla(qv::Value(engine.GetPlantillaContent()))},
                          {"aUsedVar", engine.GetVariablesUsadas()},
                          {"hAskStrings", engine.GetAskStrings()},
                          {"hLabelPrintLayout", engine.GetLabelPrintLayout()}};
    std::cout << qv::JsonWrite(qv::Value(result)) << "\n";
    engine.End();
    return kExitOk;
}

}  // namespace

void AddAnalyzeCommand(CLI::App& app, Action& action) {
    auto file = std::make_shared<std::string>();
    auto roots = std::make_shared<std::vector<std::string>>();
    CLI::App* cmd = app.add_subcommand("analyze", "List the variables and questions a template uses");
    cmd->add_option("TEMPLATE", *file, "Template file (\"-\" for standard input)")->required();
    AddRootOption(cmd, *roots);
    // The callback stores the work instead of doing it. The shared pointers are captured by value,
    // so the option targets outlive this function; action is held by reference and must outlive
    // the callback.
    cmd->callback([file, roots, &action] { action = [file, roots] { return RunAnalyze(*file, *roots); }; });
}

}  // namespace qvreport
