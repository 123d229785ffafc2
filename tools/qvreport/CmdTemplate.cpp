// `qvreport template TEMPLATE`: the template as the engine normalises it.
#include <iostream>
#include <memory>

#include "engine/core/Json.h"
#include "engine/facade/TQvEngine.h"
#include "engine/template/TPlantilla.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/DataFile.h"

namespace qvreport {
namespace {

int RunTemplate(const std::string& path) {
    qv::TQvEngine engine;
    if (!OpenTemplateJob(engine, path)) return kExitUsage;
    const qv::TDocument* document = engine.oPlantillaRuntime->oDocumento.get();
    // The saved form: the file a designer would write back.
    std::cout << qv::JsonWrite(document ? qv::Value(document->Save()) : qv::Value(qv::Hash()), true)
              << "\n";
    return kExitOk;
}

}  // namespace

void AddTemplateCommand(CLI::App& app, Action& action) {
    auto file = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "template", "Print a template as the engine normalises it (its saved form)");
    cmd->add_option("TEMPLATE", *file, "Template file (\"-\" for standard input)")->required();
    cmd->callback([file, &action] { action = [file] { return RunTemplate(*file); }; });
}

}  // namespace qvreport
