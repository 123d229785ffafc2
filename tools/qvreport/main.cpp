// qvreport: runs the report engine on files.
#include <iostream>

#include "engine/core/BuildInfo.h"
#include "tools/qvreport/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"qvreport: runs qvengine report templates on JSON data"};
    app.set_version_flag("--version", std::string("qvreport ") + qv::kProjectVersion + " (engine build " +
                                          qv::kEngineBuildId + ")");
    // With no subcommand the parse succeeds, action stays empty and the help is printed with exit
    // code 0.
    app.require_subcommand(0, 1);

    // The subcommand callbacks hold a reference to action, so it must live through the parse. They
    // only store the work, which runs after the try block.
    qvreport::Action action;
    qvreport::AddRunCommand(app, action);
    qvreport::AddJsonCommand(app, action);
    qvreport::AddEvalCommand(app, action);
    qvreport::AddAnalyzeCommand(app, action);
    qvreport::AddJobCommand(app, action);
    qvreport::AddTemplateCommand(app, action);
    qvreport::AddRenderCommand(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return qvreport::kExitUsage;
    }
    if (action) return action();
    std::cout << app.help();
    return qvreport::kExitOk;
}
