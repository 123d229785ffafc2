#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/facade/TQvEngine.h"
#include "tools/qvreport/Commands.h"

namespace qv {
class TEvaluadorFormulas;
class TRenderizador;
}

namespace qvreport {

// A name made safe for a file: letters, digits, ".", "-" and "_" stay, any other byte
// becomes "_"; no leading dot; at most 100 bytes; "documento" when nothing is left.
std::string SafeFileName(const std::string& name);
// `name` + `extension`, or name-2, name-3 ... the first one not in `used` (compared without
// regard to case, as some file systems do); the result is added to `used`.
std::string UniqueFileName(const std::string& name, const std::string& extension, std::set<std::string>& used);

// Writes each logical document of a run to its own file in a directory, and one line
// about it to DIR/index.jsonl: {"cFichero", "cNombre", "nDocumento", "nPrimerRegistro",
// "nUltimoRegistro", "hPrimerRegistro", "nPaginas", "nBytes", "cSha256"}, or with
// "cError" for a document that could not be made or written.
class BurstWriter {
  public:
    // `format` is "pdf" or "json"; `nameFormula` (may be empty: the break fields' values)
    // is evaluated over each document's first record. `workers` threads may prepare
    // documents at once.
    BurstWriter(std::string dir, std::string format, std::string nameFormula, bool pretty, const DrawOptions& draw,
                int workers);
    ~BurstWriter();
    // False when the directory or the index cannot be made; `error` says why.
    bool Open(std::string& error);
    // On the thread that composed the document (`worker` of those given): draws or writes
    // it to a hidden file of its own in the directory and hashes it, and lets the
    // document go. Documents of several workers are prepared at once.
    void Prepare(qv::TQvEngine::TDocumentoLogico& documento, int worker);
    // In stream order: names the prepared file and moves it into place, and writes its
    // line to the index. False when it failed (it is listed with its error).
    bool Write(qv::TQvEngine::TDocumentoLogico& documento);
    int Failed() const { return failed_; }
    int Written() const { return written_; }
    // What drawing changed, over every document (none for JSON).
    void ReportDrawing() const;

  private:
    std::string dir_, format_, nameFormula_;
    bool pretty_;
    DrawOptions draw_;
    std::ofstream index_;
    std::set<std::string> used_;
    std::shared_ptr<qv::TEvaluadorFormulas> evaluator_;
    // One for each worker, each used by its worker alone: fonts are loaded once per worker.
    std::vector<std::unique_ptr<qv::TRenderizador>> renderers_;
    // Hidden files prepared and not yet moved into place: removed if the run stops first.
    std::mutex pendingMutex_;
    std::set<std::string> pending_;
    int failed_ = 0, written_ = 0;
};

}  // namespace qvreport
