// A data file read as a stream of detail records.
#include "tools/qvreport/DataStream.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <unordered_set>

#include "engine/core/Json.h"
#include "engine/core/TColaAcotada.h"
#include "engine/core/ValueConvert.h"
#include "tools/qvreport/DataFile.h"
#include "tools/qvreport/TypedValue.h"

namespace qvreport {
namespace {

// Finds where JSON values begin and end without building them: each value's text is
// then read by the engine's own JSON reader, exactly as the whole file would be.
class Scanner {
  public:
    explicit Scanner(std::FILE* f) : f_(f) {}

    int Peek() {
        if (pos_ == end_ && !Fill()) return EOF;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    int Get() {
        const int c = Peek();
        if (c != EOF) ++pos_;
        return c;
    }
    long long Tell() const { return base_ + static_cast<long long>(pos_); }
    void SkipSpace() {
        for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek()) ++pos_;
    }
    // One value's text into `out`; false at the end of the file or on a broken value.
    bool Value(std::string& out) {
        out.clear();
        SkipSpace();
        const int c = Peek();
        if (c == '"') return String(out);
        if (c == '{' || c == '[') return Container(out);
        while (true) {
            const int d = Peek();
            if (d == EOF || d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            out += static_cast<char>(Get());
        }
        return !out.empty();
    }

  private:
    bool Fill() {
        base_ += static_cast<long long>(end_);
        pos_ = 0;
        end_ = std::fread(buf_, 1, sizeof buf_, f_);
        return end_ > 0;
    }
    // Copies the buffered bytes up to the first that `para` stops at into `out`; false
    // when the buffer ran out first (Fill for more).
    template <class Para>
    bool CopiarHasta(std::string& out, Para para) {
        const char* p = buf_ + pos_;
        const char* q = p;
        const char* e = buf_ + end_;
        while (q < e && !para(*q)) ++q;
        out.append(p, q);
        pos_ += static_cast<std::size_t>(q - p);
        return q < e;
    }
    bool String(std::string& out) {
        out += static_cast<char>(Get());  // the opening quote
        while (true) {
            if (Peek() == EOF) return false;
            if (!CopiarHasta(out, [](char c) { return c == '"' || c == '\\'; })) continue;
            const int c = Get();
            out += static_cast<char>(c);
            if (c == '"') return true;
            const int e = Get();
            if (e == EOF) return false;
            out += static_cast<char>(e);
        }
    }
    bool Container(std::string& out) {
        int depth = 0;
        while (true) {
            if (Peek() == EOF) return false;
            if (!CopiarHasta(out, [](char c) { return c == '"' || c == '{' || c == '[' || c == '}' || c == ']'; }))
                continue;
            const int c = Peek();
            if (c == '"') {
                if (!String(out)) return false;
                continue;
            }
            out += static_cast<char>(Get());
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return true;
        }
    }

    std::FILE* f_;
    char buf_[1 << 16];
    std::size_t pos_ = 0, end_ = 0;
    long long base_ = 0;  // file offset of buf_[0]
};

struct File {
    std::FILE* f = nullptr;
    explicit File(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
    ~File() {
        if (f) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

// A key's text read as JSON; "" when it is not a string.
std::string KeyText(const std::string& raw) {
    const qv::JsonReadResult r = qv::JsonRead(raw);
    return r.ok && r.value.IsString() ? std::string(r.value.AsStringView()) : std::string();
}

}  // namespace

bool DataStream::Scan(const std::string& path, std::string& error) {
    *this = DataStream();
    path_ = path;
    File file(path);
    if (!file.f) {
        error = "cannot open " + path;
        return false;
    }
    Scanner in(file.f);
    in.SkipSpace();
    if (in.Get() != '{') return true;
    std::unordered_set<std::string> keys, fields;
    std::string raw;
    bool details = false;
    in.SkipSpace();
    if (in.Peek() == '}') return true;  // no records: nothing to stream
    while (true) {
        if (!in.Value(raw)) return true;
        const std::string key = KeyText(raw);
        // A key twice is left to the whole reader, which knows which one counts.
        if (key.empty() || !keys.insert(key).second) return true;
        in.SkipSpace();
        if (in.Get() != ':') return true;
        if (key == "DetalleVar") {
            in.SkipSpace();
            if (in.Get() != '{') return true;
            in.SkipSpace();
            if (!in.Value(raw)) return true;
            group_ = KeyText(raw);
            in.SkipSpace();
            if (group_.empty() || in.Get() != ':') return true;
            in.SkipSpace();
            if (in.Get() != '[') return true;
            firstRecord_ = in.Tell();
            for (std::int64_t i = 0;; ++i) {
                in.SkipSpace();
                if (in.Peek() == ']') break;
                if (i > 0 && in.Get() != ',') return true;
                if (!in.Value(raw)) return true;
                // Most records are checked without being built: only one with a typed
                // value (an object) to check, or with a field not met before, is read whole.
                const qv::JsonObjetoLeido leido = qv::JsonLeerClaves(raw);
                if (!leido.ok) return true;
                if (!leido.objeto) continue;  // not a record: the engine would drop it too
                ++records_;
                const bool nuevas = std::any_of(leido.claves.begin(), leido.claves.end(),
                                                [&](const std::string& k) { return !fields.contains(k); });
                if (!leido.anidado && !nuevas) continue;
                const qv::JsonReadResult r = qv::JsonRead(raw);
                if (!r.ok) return true;
                const qv::Hash* record = r.value.HashPtr();
                std::string invalid;
                UnwrapTypedEntries(*record, "", &invalid);
                if (!invalid.empty()) return true;  // the whole reader says where
                for (const qv::Hash::Entry& e : *record) fields.insert(e.key.str());
                if (nuevas) columns_.push_back(r.value);
            }
            in.Get();  // ]
            in.SkipSpace();
            // One group only: records of several groups interleave by group in a whole read.
            if (in.Get() != '}') return true;
            details = true;
        } else {
            if (!in.Value(raw)) return true;
            const qv::JsonReadResult r = qv::JsonRead(raw);
            if (!r.ok) return true;
            head_.Set(key, r.value);
        }
        in.SkipSpace();
        const int c = in.Get();
        if (c == '}') break;
        if (c != ',') return true;
    }
    in.SkipSpace();
    if (in.Peek() != EOF) return true;
    streamable_ = details && InvalidTypedValue(head_).empty();
    return true;
}

void DataStream::SendHeader(qv::TQvEngine& engine, bool asWin1252) const {
    qv::Hash head = head_;
    SendDataFile(engine, head, asWin1252);
    for (const qv::Value& record : columns_) engine.SendDetalleSchema(group_, DataFields(record, asWin1252));
}

namespace {
// Records a batch of the reader's thread holds, and the batches it makes ahead.
constexpr std::size_t kBatch = 512, kAhead = 8;
}  // namespace

std::function<bool(qv::Hash&)> DataStream::Source(bool asWin1252) const {
    // The records are read and parsed on a second thread, a few batches ahead of the
    // engine, which meanwhile takes in the ones before: reading a file of a million
    // records is then about half of what it costs the engine's thread otherwise.
    struct Reader {
        std::string path;
        long long offset = 0;
        bool asWin1252 = false;
        // The next record, or false after the last one (or where the file changed).
        std::unique_ptr<File> file;
        std::unique_ptr<Scanner> in;
        bool first = true, done = false;
        bool Next(qv::Hash& out) {
            if (done) return false;
            if (!file) {
                file = std::make_unique<File>(path);
                if (!file->f || std::fseek(file->f, offset, SEEK_SET) != 0) {
                    done = true;
                    return false;
                }
                in = std::make_unique<Scanner>(file->f);
            }
            std::string raw;
            while (true) {
                in->SkipSpace();
                if (in->Peek() == ']') break;
                if (!first && in->Get() != ',') break;
                first = false;
                if (!in->Value(raw)) break;
                const qv::JsonReadResult json = qv::JsonRead(raw);
                if (!json.ok) break;
                if (!json.value.IsHash()) continue;
                const qv::Value fields = DataFields(json.value, asWin1252);
                out = fields.AsHash();
                return true;
            }
            done = true;
            file.reset();
            return false;
        }

        // Batches made ahead on the reader's thread.
        qv::TColaAcotada<std::vector<qv::Hash>> ready{kAhead};
        std::thread thread;
        std::vector<qv::Hash> current;
        std::size_t next = 0;
        bool threaded = false, started = false;

        void Work() {
            bool more = true;
            while (more) {
                std::vector<qv::Hash> batch;
                batch.reserve(kBatch);
                qv::Hash record;
                while (batch.size() < kBatch && (more = Next(record))) batch.push_back(std::move(record));
                if (!batch.empty() && !ready.Poner(std::move(batch))) return;  // the engine stopped
            }
            ready.Cerrar();
        }
        bool Take(qv::Hash& out) {
            if (!started) {
                started = true;
                try {
                    thread = std::thread([this] { Work(); });
                    threaded = true;
                } catch (const std::exception&) {
                    threaded = false;  // read on the caller's thread then
                }
            }
            if (!threaded) return Next(out);
            if (next == current.size()) {
                if (!ready.Tomar(current)) return false;
                next = 0;
            }
            out = std::move(current[next++]);
            return true;
        }
        ~Reader() {
            ready.Cerrar(true);
            if (thread.joinable()) thread.join();
        }
    };
    auto reader = std::make_shared<Reader>();
    reader->path = path_;
    reader->offset = firstRecord_;
    reader->asWin1252 = asWin1252;
    return [reader](qv::Hash& out) { return reader->Take(out); };
}

}  // namespace qvreport
