#pragma once

// The renderable document as JSON. Header-only so that tests can write a host's
// document exactly as `qvreport run` does.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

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

// Writes `json` (pretty JSON at the top level) as if nested `indent` blanks deep:
// JSON strings hold no raw line breaks, so every '\n' starts a line of structure.
inline void WriteIndented(std::ostream& out, std::string_view json, std::string_view indent) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = json.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        out << json.substr(start, nl + 1 - start) << indent;
    }
    out << json.substr(start);
}

}  // namespace detail

// Writes the document followed by a newline, one page at a time (a spooled document
// loads each page from its file in turn). Compact output is byte for byte
// JsonWrite(DocumentHash(doc)) + "\n", pretty output JsonWrite(DocumentHash(doc), true) + "\n".
// With several workers, pages are turned into JSON on that many threads at once (loaded
// and written in order, a few pages ahead at most): the same bytes.
inline void WriteDocumentJson(std::ostream& out, qv::TDocumentoRenderizable& doc, bool pretty, int workers = 1) {
    const std::string_view sep = pretty ? ",\n  " : ",";
    auto key = [&](const char* name) {
        out << qv::JsonWrite(qv::Value(name)) << (pretty ? ": " : ":");
    };
    out << (pretty ? "{\n  " : "{");
    key("nAncho");
    out << qv::JsonWrite(qv::Value(doc.nAncho)) << sep;
    key("nAlto");
    out << qv::JsonWrite(qv::Value(doc.nAlto)) << sep;
    key("cPaperHeightMode");
    out << qv::JsonWrite(qv::Value(doc.cPaperHeightMode)) << sep;
    key("aPaginas");
    const std::int64_t total = doc.TotalPaginas();
    out << '[';
    struct PageJson {
        qv::Value page;
        std::string json;
    };
    qv::TTareasOrdenadas<PageJson>::Ejecutar(
        static_cast<std::size_t>(total), workers, 4 * static_cast<std::size_t>(std::max(1, workers)),
        [&doc](std::size_t i, PageJson& p) { p.page = qv::Value(doc.GetPagina(qv::Value::Int(static_cast<std::int64_t>(i) + 1))); },
        [pretty](std::size_t, int, PageJson& p) {
            p.json = qv::JsonWrite(p.page, pretty);
            p.page = qv::Value();
        },
        [&out, pretty](std::size_t i, PageJson& p) {
            if (pretty) {
                out << (i > 0 ? ",\n    " : "\n    ");
                detail::WriteIndented(out, p.json, "    ");
            } else {
                if (i > 0) out << ',';
                out << p.json;
            }
            return true;
        });
    out << (pretty && total > 0 ? "\n  ]" : "]") << sep;
    key("aDataTables");
    if (pretty) {
        detail::WriteIndented(out, qv::JsonWrite(qv::Value(doc.GetDataTables()), true), "  ");
    } else {
        out << qv::JsonWrite(qv::Value(doc.GetDataTables()));
    }
    out << (pretty ? "\n}\n" : "}\n");
}

}  // namespace qvreport
