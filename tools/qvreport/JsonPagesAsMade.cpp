#include "tools/qvreport/JsonPagesAsMade.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/core/Json.h"
#include "engine/core/TRelevo.h"
#include "engine/core/ValueConvert.h"
#include "tools/qvreport/DocumentJson.h"

namespace qvreport {
namespace {

std::string ErrnoText() {
    return std::strerror(errno ? errno : EIO);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The document's file, written in order through a buffer: short texts gathered, and the
// pages' stretches read into it from the file of pages. On ext4 copy_file_range(2) costs
// 1.7 times as much for stretches the size of a page (their offsets in the two files do
// not line up), and a second thread writing one buffer while the next fills gains nothing.
//
// A second thread meanwhile frees what was copied of the file of pages (closing it would:
// 30 ms for 580 MB) and, for a file to be renamed over another, starts its writing to
// disk, which ext4 would start in the rename (auto_da_alloc): a tenth of a second and
// more for a large document, here while the copying goes on.
class Output {
  public:
    Output(int fd, int pages, bool writeback) : fd_(fd), pages_(pages), writeback_(writeback) {
        try {
            helper_ = qv::Arrancador()([this] { Housekeep(); });
        } catch (const std::exception&) {
            // Nothing is freed nor written ahead: the same file.
        }
    }
    ~Output() {
        progress_.Cerrar();
        if (helper_.joinable()) helper_.join();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The buffer is written over, never cleared (JsonWriteAt), so that its bytes are not
    // zeroed again and again.
    void Put(std::string_view s) {
        char* p = Room(s.size());
        s.copy(p, s.size());
        end_ += s.size();
    }
    void Json(const qv::Value& v, bool pretty, std::size_t level) {
        end_ = qv::JsonWriteAt(buffer_, end_, v, pretty, level);
        MaybeFlush();
    }
    void Copy(std::uint64_t offset, std::uint64_t size) {
        while (error_.empty() && size > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kGather));
            char* p = Room(n);
            const ssize_t got = ::pread(pages_, p, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error_ = got == 0 ? std::string("the file of pages ended early") : ErrnoText();
                return;
            }
            end_ += static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::uint64_t>(got);
            MaybeFlush();
        }
    }
    // Nothing before `offset` of the file of pages is read again.
    void Consumed(std::uint64_t offset) { done_.consumed = std::max(done_.consumed, offset); }
    void Flush() {
        if (error_.empty() && end_ > 0 && !WriteAll(fd_, buffer_.data(), end_)) error_ = ErrnoText();
        done_.written += end_;
        end_ = 0;
        if (helper_.joinable() && done_.written >= posted_ + kStretch) {
            posted_ = done_.written;
            Progress p = done_;
            progress_.Poner(std::move(p));
        }
    }
    // "" or what went wrong.
    const std::string& Error() const { return error_; }

  private:
    struct Progress {
        std::uint64_t consumed = 0;  // of the file of pages
        std::uint64_t written = 0;   // of the document
    };
    static constexpr std::size_t kGather = 1 << 20;
    static constexpr std::uint64_t kStretch = 32 << 20;
    char* Room(std::size_t n) {
        if (buffer_.size() < end_ + n) buffer_.resize(end_ + n);
        return buffer_.data() + end_;
    }
    void MaybeFlush() {
        if (end_ >= kGather) Flush();
    }
    // Both are only asked: a file system that does neither writes the same file.
    void Housekeep() {
        std::uint64_t freed = 0, started = 0;
        Progress p;
        while (progress_.Tomar(p)) {
            const std::uint64_t upTo = p.consumed & ~std::uint64_t{4095};  // whole blocks
            if (upTo > freed) {
                ::fallocate(pages_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(freed),
                            static_cast<off_t>(upTo - freed));
                freed = upTo;
            }
            if (writeback_ && p.written > started) {
                ::sync_file_range(fd_, static_cast<off_t>(started), static_cast<off_t>(p.written - started),
                                  SYNC_FILE_RANGE_WRITE);
                started = p.written;
            }
        }
    }

    const int fd_, pages_;
    const bool writeback_;
    std::string buffer_, error_;
    std::size_t end_ = 0;
    Progress done_;
    std::uint64_t posted_ = 0;  // written when the helper last heard
    qv::TColaAcotada<Progress> progress_{4};
    std::thread helper_;
};

}  // namespace

JsonPagesAsMade::~JsonPagesAsMade() {
    Stop();
    if (file_ >= 0) ::close(file_);
}

void JsonPagesAsMade::Stop() {
    queue_.Cerrar();
    if (thread_.joinable()) thread_.join();
}

bool JsonPagesAsMade::Open(const std::string& dir, std::string& error) {
    file_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file_ >= 0) return true;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/.qvreport-pages-XXXXXX";
    file_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (file_ < 0) {
        error = "cannot make a file in " + dir + ": " + ErrnoText();
        return false;
    }
    ::unlink(name.c_str());
    return true;
}

bool JsonPagesAsMade::Offer(const qv::TDocumentoRenderizable&, const qv::Hash& page,
                            const std::vector<std::int64_t>& marked) {
    if (refusing_ || file_ < 0) return false;
    if (!started_) {
        try {
            thread_ = qv::Arrancador()([this] { Write(); });
        } catch (const std::exception&) {
            // No second thread: the document is written after the run, as without this.
            refusing_ = true;
            return false;
        }
        started_ = true;
    }
    if (!marked.empty() && !PageJsonRecords(page, marked)) return false;
    // Closed after a failed write: the pages stay with the document, and the error ends the run.
    if (!queue_.Poner(Item{page, marked})) return false;
    marks_.push_back(marked);
    return true;
}

void JsonPagesAsMade::Write() {
    const std::string_view separator = PageJsonSeparator(false, pretty_);
    std::string text;
    std::vector<std::size_t> cuts;
    std::uint64_t offset = 0;
    // The file's blocks are allocated ahead, a stretch at a time: on ext4, writes into
    // allocated blocks cost two thirds of those that allocate as they go.
    constexpr std::uint64_t kStretch = 64 << 20;
    std::uint64_t allocated = 0;
    bool allocates = true;
    Item item;
    while (queue_.Tomar(item)) {
        if (text.size() < separator.size()) text.resize(separator.size());
        separator.copy(text.data(), separator.size());
        cuts.clear();
        const std::size_t end =
            item.marked.empty()
                ? qv::JsonWriteAt(text, separator.size(), qv::Value(item.page), pretty_, kPageJsonLevel)
                : WritePageJsonAround(text, separator.size(), item.page, item.marked, pretty_, cuts);
        item = Item();  // the page's records are freed here, not on the engine's thread
        std::size_t from = 0;
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to = i < cuts.size() ? cuts[i] : end;
            Piece piece{offset + from, to - from, -1};
            if (piece.size < kSmall) {
                piece.inMemory = static_cast<std::int64_t>(small_.size());
                small_.append(text, from, to - from);
            }
            pieces_.push_back(piece);
            from = to;
        }
        first_.push_back(pieces_.size());
        if (allocates && offset + end > allocated) {
            allocates = ::fallocate(file_, 0, static_cast<off_t>(allocated), static_cast<off_t>(kStretch)) == 0;
            allocated += kStretch;
        }
        if (!WriteAll(file_, text.data(), end)) {
            error_ = ErrnoText();
            queue_.Cerrar(true);
            return;
        }
        offset += end;
    }
}

std::string JsonPagesAsMade::Finish(qv::TDocumentoRenderizable& doc, int fd, bool writeback) {
    Stop();
    if (!error_.empty()) return error_;
    Output out(fd, file_, writeback);
    out.Put(DocumentJsonHead(doc, pretty_));
    const std::int64_t total = doc.TotalPaginas();
    // The pages taken come in the order taken, each after the last: what the file holds
    // before them is not read again.
    std::int64_t next = 0;
    for (std::int64_t n = 1; n <= total && out.Error().empty(); ++n) {
        const std::int64_t k = doc.OrdenEntrega(n);
        if (k < 0) {
            std::string error;
            const qv::Hash page = doc.LeerPagina(n, error);
            if (!error.empty()) return error;
            out.Put(PageJsonSeparator(n == 1, pretty_));
            out.Json(qv::Value(page), pretty_, kPageJsonLevel);
            continue;
        }
        if (k >= Taken()) return "page " + std::to_string(n) + " was handed over but not written";
        const std::vector<std::int64_t>& positions = marks_[static_cast<std::size_t>(k)];
        qv::Array marked;
        if (!positions.empty() &&
            (!doc.GetRegistrosMarcados(qv::Value::Int(n), marked) || marked.size() != positions.size())) {
            return "page " + std::to_string(n) + ": the page-count texts held back are gone";
        }
        const std::size_t first = first_[static_cast<std::size_t>(k)];
        const std::size_t last = first_[static_cast<std::size_t>(k) + 1];
        for (std::size_t i = first; i < last; ++i) {
            Piece piece = pieces_[i];
            if (i == first && n == 1) {
                // The first page has no comma before it.
                ++piece.offset;
                --piece.size;
                if (piece.inMemory >= 0) ++piece.inMemory;
            }
            if (piece.inMemory >= 0) {
                out.Put(std::string_view(small_).substr(static_cast<std::size_t>(piece.inMemory), piece.size));
            } else {
                out.Copy(piece.offset, piece.size);
            }
            if (i + 1 == last) break;
            const qv::Value& m = marked[i - first];
            if (qv::ValueToInt(qv::HGet(m, "nIndex", qv::Value())) != positions[i - first]) {
                return "page " + std::to_string(n) + ": the page-count texts held back moved";
            }
            out.Json(qv::HGet(m, "hRegistro", qv::Value()), pretty_, kPageJsonLevel + 2);
        }
        if (k == next) {
            ++next;
            out.Consumed(pieces_[last - 1].offset + pieces_[last - 1].size);
        } else {
            next = -1;  // out of order: nothing is freed from here on
        }
    }
    out.Put(DocumentJsonTail(doc, pretty_));
    out.Flush();
    return out.Error();
}

}  // namespace qvreport
