#pragma once

// The renderable document as JSON. Header-only so that tests can write a host's
// document exactly as `qvreport run` does.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/TTareasOrdenadas.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qvreport {

// {"nAncho", "nAlto", "cPaperHeightMode", "aPaginas", "aDataTables"} with every page
// loaded: for tests and small documents (WriteDocumentJson never holds all pages).
inline qv::Hash DocumentHash(qv::TDocumentoRenderizable& doc) {
    qv::Array pages;
    for (std::int64_t i = 1; i <= doc.TotalPaginas(); ++i)
        pages.Add(doc.GetPagina(qv::Value::Int(i)));
    return qv::Hash{{"nAncho", doc.nAncho},
                    {"nAlto", doc.nAlto},
                    {"cPaperHeightMode", doc.cPaperHeightMode},
                    {"aPaginas", pages},
                    {"aDataTables", doc.GetDataTables()}};
}

namespace detail {

// The pages' JSON buffers, handed back once written: a page's text is hundreds of
// kilobytes, and a buffer used again is neither regrown nor faulted in nor zeroed again
// (it is written over, qv::JsonWriteAt).
class BufferPool {
public:
    std::string Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return std::string();
        std::string s = std::move(free_.back());
        free_.pop_back();
        return s;
    }
    void Give(std::string s) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(s));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> free_;
};

}  // namespace detail

// Pages are written as if two containers deep: inside the document and its "aPaginas".
constexpr std::size_t kPageJsonLevel = 2;

// The text before the first page: the paper and the opening of "aPaginas".
inline std::string DocumentJsonHead(const qv::TDocumentoRenderizable& doc, bool pretty) {
    const std::string_view sep = pretty ? ",\n  " : ",";
    std::string text(pretty ? "{\n  " : "{");
    auto member = [&](const char* name, const qv::Value& v) {
        qv::JsonWriteTo(text, qv::Value(name));
        text += pretty ? ": " : ":";
        qv::JsonWriteTo(text, v, false, 1);
    };
    member("nAncho", doc.nAncho);
    text += sep;
    member("nAlto", doc.nAlto);
    text += sep;
    member("cPaperHeightMode", doc.cPaperHeightMode);
    text += sep;
    qv::JsonWriteTo(text, qv::Value("aPaginas"));
    text += pretty ? ": [" : ":[";
    return text;
}

// What goes before a page: the one before the first is this without its comma.
inline std::string_view PageJsonSeparator(bool first, bool pretty) {
    const std::string_view sep = pretty ? ",\n    " : ",";
    return first ? sep.substr(1) : sep;
}

// The text after the last page: the end of "aPaginas", the tables' data and a newline.
inline std::string DocumentJsonTail(const qv::TDocumentoRenderizable& doc, bool pretty) {
    std::string text(pretty && doc.TotalPaginas() > 0 ? "\n  ]" : "]");
    text += pretty ? ",\n  " : ",";
    qv::JsonWriteTo(text, qv::Value("aDataTables"));
    text += pretty ? ": " : ":";
    qv::JsonWriteTo(text, qv::Value(doc.GetDataTables()), pretty, 1);
    text += pretty ? "\n}\n" : "}\n";
    return text;
}

// The records of a page {"objetos": [...]} and nothing else, when `marked` (ascending)
// are positions of its (1-based); nullptr when not.
inline const qv::Array* PageJsonRecords(const qv::Hash& page, std::span<const std::int64_t> marked) {
    const qv::Array* objects = page.size() == 1 ? page.Get("objetos").ArrayPtr() : nullptr;
    if (!objects || page.begin()->key.view() != "objetos") return nullptr;
    const auto count = static_cast<std::int64_t>(objects->size());
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] < 1 || marked[i] > count || (i > 0 && marked[i] <= marked[i - 1])) return nullptr;
    }
    return objects;
}

// A page {"objetos": [...]} written over `out` from `at` as JsonWriteAt(page, pretty,
// kPageJsonLevel) writes it, but without the records at the 1-based positions `marked`
// (ascending): `cuts` gets where each of them goes, so that the text between the cuts can
// be kept while those records still change. Returns where the text ends; npos, with
// nothing written, when the page is not of that form or a position is not one of its.
inline std::size_t WritePageJsonAround(std::string& out, std::size_t at, const qv::Hash& page,
                                       std::span<const std::int64_t> marked, bool pretty,
                                       std::vector<std::size_t>& cuts) {
    const qv::Array* objects = PageJsonRecords(page, marked);
    if (!objects) return std::string::npos;
    const auto count = static_cast<std::int64_t>(objects->size());
    // The layout of the writer's: two blanks per level after each line break.
    const auto indent = [pretty](std::size_t level) {
        return pretty ? "\n" + std::string(2 * level, ' ') : std::string();
    };
    const std::string open = "{" + indent(kPageJsonLevel + 1) + (pretty ? "\"objetos\": [" : "\"objetos\":[");
    const std::string before = indent(kPageJsonLevel + 2);  // each record, after its comma
    const std::string close = (count > 0 ? indent(kPageJsonLevel + 1) : std::string()) + "]" +
                              indent(kPageJsonLevel) + "}";
    std::size_t n = at;
    auto put = [&out, &n](std::string_view s) {
        if (out.size() < n + s.size()) out.resize(n + s.size());
        s.copy(out.data() + n, s.size());
        n += s.size();
    };
    // Records first..last (1-based) in one go, so that what the writer learns of one
    // record's layout serves the others: as an array one level up, whose opening bracket
    // lands on the page's own or on the comma that goes there, and whose end is dropped.
    const std::size_t arrayEnd = indent(kPageJsonLevel + 1).size() + 1;
    auto records = [&](std::int64_t first, std::int64_t last) {
        qv::Array run;
        run.reserve(static_cast<std::size_t>(last - first + 1));
        for (std::int64_t i = first; i <= last; ++i) run.Add((*objects)[static_cast<std::size_t>(i - 1)]);
        const std::size_t from = first == 1 ? n - 1 : n;
        n = qv::JsonWriteAt(out, from, qv::Value(std::move(run)), pretty, kPageJsonLevel + 1) - arrayEnd;
        if (first > 1) out[from] = ',';
    };
    cuts.clear();
    put(open);
    std::int64_t next = 1;
    for (const std::int64_t p : marked) {
        if (p > next) records(next, p - 1);
        if (p > 1) put(",");
        put(before);
        cuts.push_back(n);
        next = p + 1;
    }
    if (next <= count) records(next, count);
    put(close);
    return n;
}

// Writes the document followed by a newline, a few pages at a time (a spooled document
// loads each page from its file in turn). Compact output is byte for byte
// JsonWrite(DocumentHash(doc)) + "\n", pretty output JsonWrite(DocumentHash(doc), true) + "\n".
// With several workers, pages are turned into JSON on that many threads at once (loaded
// and written in order, a few pages ahead at most): the same bytes.
inline void WriteDocumentJson(std::ostream& out, qv::TDocumentoRenderizable& doc, bool pretty, int workers = 1) {
    std::string text = DocumentJsonHead(doc, pretty);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    const std::int64_t total = doc.TotalPaginas();
    // Pages go a few at a time: each hand-over between the threads costs about as much as
    // turning a small page into JSON, and the file gets fewer, larger writes.
    constexpr std::int64_t kPorTanda = 4;
    struct Tanda {
        std::vector<qv::Value> pages;
        std::string json;  // its first `size` bytes
        std::size_t size = 0;
    };
    const std::int64_t tandas = (total + kPorTanda - 1) / kPorTanda;
    // As many pages made ahead as one at a time allowed: four for each worker.
    const auto ahead = static_cast<std::size_t>((4 * std::max(1, workers) + kPorTanda - 1) / kPorTanda);
    detail::BufferPool buffers;
    qv::TTareasOrdenadas<Tanda>::Ejecutar(
        static_cast<std::size_t>(tandas), workers, ahead,
        [&doc, total](std::size_t t, Tanda& tanda) {
            const std::int64_t primera = static_cast<std::int64_t>(t) * kPorTanda;
            for (std::int64_t i = primera; i < std::min(total, primera + kPorTanda); ++i) {
                tanda.pages.emplace_back(doc.GetPagina(qv::Value::Int(i + 1)));
            }
        },
        [pretty, &buffers](std::size_t t, int, Tanda& tanda) {
            tanda.json = buffers.Take();
            std::size_t& n = tanda.size;
            for (std::size_t k = 0; k < tanda.pages.size(); ++k) {
                const std::string_view before = PageJsonSeparator(t == 0 && k == 0, pretty);
                if (tanda.json.size() < n + before.size()) tanda.json.resize(n + before.size());
                before.copy(tanda.json.data() + n, before.size());
                n = qv::JsonWriteAt(tanda.json, n + before.size(), tanda.pages[k], pretty, kPageJsonLevel);
                tanda.pages[k] = qv::Value();
            }
        },
        [&out, &buffers](std::size_t, Tanda& tanda) {
            out.write(tanda.json.data(), static_cast<std::streamsize>(tanda.size));
            buffers.Give(std::move(tanda.json));
            return true;
        });
    text = DocumentJsonTail(doc, pretty);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace qvreport
