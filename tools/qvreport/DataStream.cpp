// A data file read as a stream of detail records.
#include "tools/qvreport/DataStream.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

#include "engine/core/Json.h"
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
    bool String(std::string& out) {
        out += static_cast<char>(Get());  // the opening quote
        for (int c = Get(); c != EOF; c = Get()) {
            out += static_cast<char>(c);
            if (c == '"') return true;
            if (c == '\\') {
                const int e = Get();
                if (e == EOF) return false;
                out += static_cast<char>(e);
            }
        }
        return false;
    }
    bool Container(std::string& out) {
        int depth = 0;
        for (int c = Peek(); c != EOF; c = Peek()) {
            if (c == '"') {
                if (!String(out)) return false;
                continue;
            }
            out += static_cast<char>(Get());
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return true;
        }
        return false;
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
                const qv::JsonReadResult r = qv::JsonRead(raw);
                if (!r.ok) return true;
                const qv::Hash* record = r.value.HashPtr();
                if (!record) continue;  // not a record: the engine would drop it too
                std::string invalid;
                UnwrapTypedEntries(*record, "", &invalid);
                if (!invalid.empty()) return true;  // the whole reader says where
                bool adds = false;
                for (const qv::Hash::Entry& e : *record) adds = fields.insert(e.key.str()).second || adds;
                if (adds) columns_.push_back(r.value);
                ++records_;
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

std::function<bool(qv::Hash&)> DataStream::Source(bool asWin1252) const {
    struct Reader {
        std::unique_ptr<File> file;
        std::unique_ptr<Scanner> in;
        bool first = true, done = false;
    };
    auto reader = std::make_shared<Reader>();
    return [reader, path = path_, offset = firstRecord_, group = group_, asWin1252](qv::Hash& out) {
        Reader& r = *reader;
        if (r.done) return false;
        if (!r.file) {
            r.file = std::make_unique<File>(path);
            if (!r.file->f || std::fseek(r.file->f, offset, SEEK_SET) != 0) {
                r.done = true;
                return false;
            }
            r.in = std::make_unique<Scanner>(r.file->f);
        }
        std::string raw;
        while (true) {
            r.in->SkipSpace();
            if (r.in->Peek() == ']') break;
            if (!r.first && r.in->Get() != ',') break;
            r.first = false;
            if (!r.in->Value(raw)) break;
            const qv::JsonReadResult json = qv::JsonRead(raw);
            if (!json.ok) break;
            if (!json.value.IsHash()) continue;
            const qv::Value fields = DataFields(json.value, asWin1252);
            out = fields.AsHash();
            return true;
        }
        r.done = true;
        r.file.reset();
        return false;
    };
}

}  // namespace qvreport
