#pragma once

#include <ostream>
#include <string>

#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/render/TRenderizador.h"

namespace qvreport {

// One PDF of a run's logical documents drawn as each document is made (the engine's
// SetAnexadoDocumentosLogicos), into a stream the caller opened: the bytes of drawing
// the joined document after the run, without waiting for it. Documents whose height
// follows their content are joined and drawn at the end instead: the paper of the whole
// is known only then.
class PdfAsMade {
  public:
    PdfAsMade();
    // For the engine, in stream order: false with `error` when a page cannot be read back
    // or written.
    bool Add(qv::TDocumentoRenderizable& doc, std::ostream& out, std::string& error);
    // After the run: ends the PDF; "" or what went wrong.
    std::string Finish(std::ostream& out);
    // Whether a page was given at all (a shard may hold no document).
    bool HasPages() const { return pages_ > 0; }
    const qv::render::TDiagnosticoRender& Diagnostics() const { return renderer_.GetDiagnostico(); }

  private:
    qv::TRenderizador renderer_;
    bool started_ = false;  // drawing as documents come
    bool joined_ = false;   // joining them to draw at the end
    std::int64_t pages_ = 0;
    qv::TDocumentoRenderizable all_;
};

}  // namespace qvreport
