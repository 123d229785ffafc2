#pragma once

// The renderable document as JSON. Header-only so that tests can write a host's
// document exactly as `qvreport run` does.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <ostream>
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

// Writes the document followed by a newline, a few pages at a time (a spooled document
// loads each page from its file in turn). Compact output is byte for byte
// JsonWrite(DocumentHash(doc)) + "\n", pretty output JsonWrite(DocumentHash(doc), true) + "\n".
// With several workers, pages are turned into JSON on that many threads at once (loaded
// and written in order, a few pages ahead at most): the same bytes.
inline void WriteDocumentJson(std::ostream& out, qv::TDocumentoRenderizable& doc, bool pretty, int workers = 1) {
    const std::string_view sep = pretty ? ",\n  " : ",";
    std::string text(pretty ? "{\n  " : "{");
    auto member = [&](const char* name, const qv::Value& v, bool prettyValue) {
        qv::JsonWriteTo(text, qv::Value(name));
        text += pretty ? ": " : ":";
        qv::JsonWriteTo(text, v, prettyValue, 1);
    };
    member("nAncho", doc.nAncho, false);
    text += sep;
    member("nAlto", doc.nAlto, false);
    text += sep;
    member("cPaperHeightMode", doc.cPaperHeightMode, false);
    text += sep;
    qv::JsonWriteTo(text, qv::Value("aPaginas"));
    text += pretty ? ": [" : ":[";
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
                const std::string_view before = t == 0 && k == 0 ? (pretty ? "\n    " : "") : (pretty ? ",\n    " : ",");
                if (tanda.json.size() < n + before.size()) tanda.json.resize(n + before.size());
                before.copy(tanda.json.data() + n, before.size());
                n = qv::JsonWriteAt(tanda.json, n + before.size(), tanda.pages[k], pretty, 2);
                tanda.pages[k] = qv::Value();
            }
        },
        [&out, &buffers](std::size_t, Tanda& tanda) {
            out.write(tanda.json.data(), static_cast<std::streamsize>(tanda.size));
            buffers.Give(std::move(tanda.json));
            return true;
        });
    text.assign(pretty && total > 0 ? "\n  ]" : "]");
    text += sep;
    member("aDataTables", qv::Value(doc.GetDataTables()), pretty);
    text += pretty ? "\n}\n" : "}\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace qvreport
