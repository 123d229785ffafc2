/*
 * Draws the pages of one PDF on a second thread while the engine is still making them, then
 * completes the file after the run. Offer puts accepted pages into a bounded queue and Draw takes
 * them out in the same order, so the page taken k-th, from 0, is page k of the PDF. Once the
 * thread runs, renderer_ and error_ belong to it until Stop has joined it, which is why Finish
 * stops first. Finish then adds the texts held back and the remaining pages, and puts everything
 * in document order.
 */
#include "tools/qvreport/PdfPagesAsMade.h"

#include <numeric>
#include <utility>

#include "engine/core/TRelevo.h"
#include "engine/core/ValueConvert.h"

namespace qvreport {

PdfPagesAsMade::~PdfPagesAsMade() {
    Stop();
}

void PdfPagesAsMade::Stop() {
    // Finish calls this and the destructor calls it again; joinable() is false the second time, so
    // the join is skipped.
    queue_.Cerrar();
    if (thread_.joinable()) thread_.join();
}

bool PdfPagesAsMade::Offer(const qv::TDocumentoRenderizable& doc, const qv::Hash& page,
                           const std::vector<std::int64_t>& marked) {
    if (refusing_) return false;
    if (!started_) {
        if (doc.cPaperHeightMode == "content") {
            refusing_ = true;
            return false;
        }
        renderer_.EmpezarPdf(out_, doc);
        try {
            thread_ = qv::Arrancador()([this] { Draw(); });
        } catch (const std::exception&) {
            // No second thread: the document is drawn after the run, as without this.
            refusing_ = true;
            return false;
        }
        started_ = true;
    }
    if (!qv::TRenderizador::SeDibujanAlFinal(page, marked)) return false;
    // Closed after a failed write: the pages stay with the document, and the error ends the file.
    if (!queue_.Poner(Item{page, marked})) return false;
    // Recorded only once the queue has the page, so that index k here matches the order in which
    // Draw adds pages.
    heldBack_.push_back(marked.empty() ? 0 : 1);
    ++taken_;
    return true;
}

void PdfPagesAsMade::Draw() {
    Item item;
    while (queue_.Tomar(item)) {
        const bool drawn = renderer_.AnadirPaginaAlPdf(item.page, item.marked) >= 0;
        item = Item();  // the page's records are freed here, not on the engine's thread
        if (!drawn) {
            error_ = renderer_.cLastError;
            // Closing the queue from this side keeps the engine from waiting on a thread that has
            // ended.
            queue_.Cerrar(true);
            return;
        }
    }
}

std::string PdfPagesAsMade::Finish(qv::TDocumentoRenderizable& doc) {
    Stop();
    if (!error_.empty()) return error_;
    if (!started_) renderer_.EmpezarPdf(out_, doc);
    // Pages taken are the PDF's pages 0 .. taken-1, in the order taken; the others follow.
    std::vector<std::int64_t> order;
    order.reserve(static_cast<std::size_t>(doc.TotalPaginas()));
    for (std::int64_t n = 1; n <= doc.TotalPaginas(); ++n) {
        const std::int64_t k = doc.OrdenEntrega(n);
        if (k >= 0) {
            if (k >= taken_) return "page " + std::to_string(n) + " was handed over but not drawn";
            order.push_back(k);
            if (!heldBack_[static_cast<std::size_t>(k)]) continue;
            qv::Array marked;
            // The marked records are read again from the document because only now do they hold
            // the final page counts.
            if (!doc.GetRegistrosMarcados(qv::Value::Int(n), marked) || marked.empty()) {
                return "page " + std::to_string(n) + ": the page-count texts held back are gone";
            }
            qv::Array records;
            for (const qv::Value& m : marked) records.Add(qv::HGet(m, "hRegistro", qv::Value()));
            if (!renderer_.DibujarDiferidos(k, records)) return renderer_.cLastError;
            continue;
        }
        std::string error;
        const qv::Hash page = doc.LeerPagina(n, error);
        if (!error.empty()) return error;
        const std::int64_t drawn = renderer_.AnadirPaginaAlPdf(page);
        if (drawn < 0) return renderer_.cLastError;
        order.push_back(drawn);
    }
    // Entry i of order is the PDF page that belongs at position i. If page 2 of 3 was refused,
    // pages 1 and 3 were drawn as 0 and 1 and page 2 as 2, so order is {0, 2, 1} and the PDF is
    // reordered.
    std::vector<std::int64_t> identity(order.size());
    std::iota(identity.begin(), identity.end(), std::int64_t{0});
    if (order != identity && !renderer_.OrdenarPdf(order)) return renderer_.cLastError;
    return renderer_.TerminarPdf() ? std::string() : renderer_.cLastError;
}

}  // namespace qvreport
