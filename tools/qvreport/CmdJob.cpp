// `qvreport job TEMPLATE [-d DATA] [--encoding utf8|win]`: the job record after the data.
#include <iostream>
#include <memory>

#include "engine/core/Json.h"
#include "engine/facade/TQvEngine.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/DataFile.h"

namespace qvreport {
namespace {

// Opens a job on a template, sends it the data and prints as JSON the record that closing the job
// returns. RunJob sets the encoding first, then the template source, and reads the data file
// before the job is opened, so bad input ends the command early. The engine is never asked to
// produce a document here.
struct JobOptions {
    std::string templateFile;
    std::string dataFile;
    std::string encoding = "utf8";
};

int RunJob(const JobOptions& o) {
    qv::TQvEngine engine;
    const bool win = o.encoding == "win";
    if (win) {
        engine.SetEncodingWIN();
    } else {
        engine.SetEncodingUTF8();
    }
    std::string error;
    qv::Hash data;
    if (!SetTemplateSource(engine, o.templateFile, error) ||
        (!o.dataFile.empty() && !ReadDataFile(o.dataFile, data, error))) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    engine.OpenJob();
    // Without a data file the hash sent is empty. The win flag goes along so that the data matches
    // the encoding set above.
    SendDataFile(engine, data, win);
    std::cout << qv::JsonWrite(engine.CloseJob()) << "\n";
    return kExitOk;
}

}  // namespace

void AddJobCommand(CLI::App& app, Action& action) {
    auto opts = std::make_shared<JobOptions>();
    CLI::App* cmd =
        app.add_subcommand("job", "Open a job, send the data, close it and print the job record");
    AddJobInputOptions(cmd, opts->templateFile, opts->dataFile, opts->encoding);
    cmd->callback([opts, &action] { action = [opts] { return RunJob(*opts); }; });
}

}  // namespace qvreport
