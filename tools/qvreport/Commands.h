#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Value.h"

namespace qv {
class TAccesoFicheros;
class TDocumentoRenderizable;
class TRenderizador;
namespace render {
struct TDiagnosticoRender;
}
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
void AddRenderCommand(CLI::App& app, Action& action);
void AddFunctionsCommand(CLI::App& app, Action& action);
void AddCheckCommand(CLI::App& app, Action& action);
void AddSchemaCommand(CLI::App& app, Action& action);
void AddMergeCommand(CLI::App& app, Action& action);

// Exit code of a strict run whose template has errors or whose document holds a formula error.
constexpr int kExitStrict = 3;
// What `check` finds in a template and its data, the errors printed on standard error;
// false when there is one.
bool CheckBeforeRun(const std::string& templateText, const qv::Hash& data);

// Drawn output: --format json|pdf|svg|png, --dpi N (PNG), --pages A-B.
struct DrawOptions {
    std::string format;  // "" : by the output's extension
    double dpi = 0;      // 0: not given
    std::string pages;   // "" : all
};
void AddDrawOptions(CLI::App* cmd, DrawOptions& options);
// "json", "pdf", "svg" or "png": `forced` when given, else by the extension of `path`
// (JSON for standard output, a pipe or a device); "" for an extension that names none of them.
std::string OutputFormat(const std::string& path, const std::string& forced);
// Why an output of `path` is refused when OutputFormat gives "".
std::string UnknownFormatMessage(const std::string& path);
// False with a message when the options do not suit the format and output.
bool CheckDrawOptions(const std::string& path, const std::string& format, const DrawOptions& options,
                      std::string& error);
// Draws the document to `path` (standard output for a PDF without a path), one file per
// page for SVG and PNG; messages on standard error; answers the exit code. `diagnostics`
// receives the renderer's diagnostics.
int WriteDrawnDocument(qv::TDocumentoRenderizable& doc, const std::string& path, const std::string& format,
                       const DrawOptions& options, qv::Hash& diagnostics);
// A line on standard error when drawing changed or left out something.
void ReportDrawing(const qv::render::TDiagnosticoRender& d);
// The same with a renderer of the caller's, which may draw many documents (its fonts and
// pictures loaded once); nothing is reported of the drawing.
int WriteDrawnDocumentWith(qv::TRenderizador& renderer, qv::TDocumentoRenderizable& doc, const std::string& path,
                           const std::string& format, const DrawOptions& options);

// Writes the document as JSON to standard output or `path`; false (message printed) when
// the file cannot be written or a spooled page cannot be read back.
bool WriteDocument(const std::string& path, qv::TDocumentoRenderizable& doc, bool pretty, int workers = 1);

// Writes a file beside `path` and renames it into place (a device or pipe is written in
// place); `escribir` fills the stream and answers an error text. False with a message.
bool WriteFileAtomically(const std::string& path, const std::function<std::string(std::ostream&)>& escribir);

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
// The document JSON of `run` back into a document: paper, height mode and pages; false
// with `error` naming the file and the fault.
bool ReadDocument(const std::string& path, qv::TDocumentoRenderizable& doc, std::string& error);

}  // namespace qvreport
