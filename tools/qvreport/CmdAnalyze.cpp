// `qvreport analyze TEMPLATE`: what a template asks of its data.
#include <iostream>
#include <memory>

#include "engine/core/Json.h"
#include "engine/facade/TQvEngine.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/DataFile.h"

namespace qvreport {
namespace {

int RunAnalyze(const std::string& path) {
    qv::TQvEngine engine;
    if (!OpenTemplateJob(engine, path)) return kExitUsage;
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
    CLI::App* cmd = app.add_subcommand("analyze", "List the variables and questions a template uses");
    cmd->add_option("TEMPLATE", *file, "Template file (\"-\" for standard input)")->required();
    cmd->callback([file, &action] { action = [file] { return RunAnalyze(*file); }; });
}

}  // namespace qvreport
