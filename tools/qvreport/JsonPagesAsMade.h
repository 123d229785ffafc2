#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/TColaAcotada.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qvreport {

// The JSON of one report without logical documents written while the engine makes its
// pages (TQvEngine::SetEntregaPaginas): the engine's thread hands each settled page over
// and a second thread writes its JSON to a file of pages, so the run and the writing
// overlap and no page goes through the spool. A page's page-count texts, known only at
// the end, are left out of that text, which is kept as the pieces around them. After the
// run the document is written in order: its paper, each page from its pieces with those
// texts as they ended (or whole, for the pages not taken), and the tables' data; the
// same bytes as WriteDocumentJson.
class JsonPagesAsMade {
  public:
    explicit JsonPagesAsMade(bool pretty) : pretty_(pretty) {}
    ~JsonPagesAsMade();
    JsonPagesAsMade(const JsonPagesAsMade&) = delete;
    JsonPagesAsMade& operator=(const JsonPagesAsMade&) = delete;

    // Makes the file of pages in `dir`, without a name (gone however the process ends).
    // False, with the reason, when it cannot be made.
    bool Open(const std::string& dir, std::string& error);
    // On the engine's thread: whether the page was taken (waits while the writing thread
    // is a few pages behind).
    bool Offer(const qv::TDocumentoRenderizable& doc, const qv::Hash& page, const std::vector<std::int64_t>& marked);
    // After the run, with its document: writes the whole document to `fd` (at its
    // position). `writeback`: the document's writing to disk starts as it is written (a
    // file that will be renamed over another). "" or what went wrong.
    std::string Finish(qv::TDocumentoRenderizable& doc, int fd, bool writeback = false);
    // Pages taken while the run went.
    std::int64_t Taken() const { return static_cast<std::int64_t>(marks_.size()); }

  private:
    struct Item {
        qv::Hash page;
        std::vector<std::int64_t> marked;
    };
    // A stretch of a page's text: in the file of pages, and in `small_` when short (a
    // stretch copied from the file costs a call of its own).
    struct Piece {
        std::uint64_t offset = 0;  // in the file
        std::uint64_t size = 0;
        std::int64_t inMemory = -1;  // where in small_, or -1
    };
    // A few pages between the engine and the writing absorb pages of uneven cost.
    static constexpr std::size_t kAhead = 8;
    static constexpr std::uint64_t kSmall = 4096;
    void Write();
    // Ends the writing thread once every page handed over is written.
    void Stop();

    const bool pretty_;
    int file_ = -1;
    bool started_ = false;   // the thread runs
    bool refusing_ = false;  // every page is written at the end
    // By the order taken, on the engine's thread: the positions of the page's marked records.
    std::vector<std::vector<std::int64_t>> marks_;

    qv::TColaAcotada<Item> queue_{kAhead};
    // The writing thread's, read once it has ended: by the order taken, a page's pieces
    // are pieces_[first_[k]] .. pieces_[first_[k + 1] - 1], its separator leading the first.
    std::vector<Piece> pieces_;
    std::vector<std::size_t> first_{0};
    std::string small_;
    std::string error_;
    std::thread thread_;
};

}  // namespace qvreport
