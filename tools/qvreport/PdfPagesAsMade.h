#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/TColaAcotada.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/render/TRenderizador.h"

namespace qvreport {

// One PDF of a run without logical documents drawn while the engine makes its pages
// (TQvEngine::SetEntregaPaginas): the engine's thread hands each settled page over and a
// drawing thread draws it, so the run and the drawing overlap and no page goes through
// the spool. Page-count texts, known only at the end, are held back and drawn over their
// pages last, into a second content stream; a page where something would be drawn over
// them is refused and drawn at the end with the pages the run made last. Documents whose
// height follows their content are drawn at the end: their paper is known only then.
class PdfPagesAsMade {
  public:
    explicit PdfPagesAsMade(std::ostream& out) : out_(out) {}
    ~PdfPagesAsMade();
    PdfPagesAsMade(const PdfPagesAsMade&) = delete;
    PdfPagesAsMade& operator=(const PdfPagesAsMade&) = delete;

    // On the engine's thread: whether the page was taken (waits while the drawing thread
    // is a few pages behind).
    bool Offer(const qv::TDocumentoRenderizable& doc, const qv::Hash& page, const std::vector<std::int64_t>& marked);
    // After the run, with its document: the pages not taken, the texts held back, the
    // pages' order and the end of the file. "" or what went wrong.
    std::string Finish(qv::TDocumentoRenderizable& doc);
    // Pages taken while the run went.
    std::int64_t Taken() const { return taken_; }
    const qv::render::TDiagnosticoRender& Diagnostics() const { return renderer_.GetDiagnostico(); }

  private:
    struct Item {
        qv::Hash page;
        std::vector<std::int64_t> marked;
    };
    // A few pages between the engine and the drawing absorb pages of uneven cost.
    static constexpr std::size_t kAhead = 8;
    void Draw();
    // Ends the drawing thread once every page handed over is drawn.
    void Stop();

    std::ostream& out_;
    qv::TRenderizador renderer_;
    bool started_ = false;   // the PDF is begun and the thread runs
    bool refusing_ = false;  // every page is drawn at the end
    std::int64_t taken_ = 0;
    std::vector<char> heldBack_;  // by the order taken: the page waits for its texts

    qv::TColaAcotada<Item> queue_{kAhead};
    std::string error_;  // the drawing thread's, read once it has ended
    std::thread thread_;
};

}  // namespace qvreport
