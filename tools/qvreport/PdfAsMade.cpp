// A PDF drawn while the run makes its logical documents.
#include "tools/qvreport/PdfAsMade.h"

#include "engine/execution/TGeneradorPaginas.h"

namespace qvreport {

PdfAsMade::PdfAsMade() {
    all_.Create();
    // The joined document spools its pages by the page generator's own limit, which is why Add
    // checks for a spool error after each join.
    all_.SetAutoPageSpooling(qv::Value::Int(qv::TGeneradorPaginas::kLimiteSpoolAutomatico));
}

bool PdfAsMade::Add(qv::TDocumentoRenderizable& doc, std::ostream& out, std::string& error) {
    pages_ += doc.TotalPaginas();
    // The first document settles the mode for the whole run; later ones follow it whatever their
    // own height mode.
    if (!started_ && !joined_) {
        // The paper of a fixed page is the template's, the same for every document.
        joined_ = doc.cPaperHeightMode == "content";
        started_ = !joined_;
        if (started_) renderer_.EmpezarPdf(out, doc);
        if (joined_) {
            all_.SetTamano(qv::Value(doc.nAncho), qv::Value(doc.nAlto));
            all_.SetPaperHeightMode(qv::Value(doc.cPaperHeightMode));
        }
    }
    if (joined_) {
        if (all_.AnexarDocumento(doc) && !all_.HasPageSpoolError()) return true;
        error = all_.GetPageSpoolError();
        return false;
    }
    // A document without pages counts as success and adds nothing to the PDF.
    if (doc.TotalPaginas() == 0 || renderer_.AnadirAlPdf(doc)) return true;
    error = renderer_.cLastError;
    return false;
}

std::string PdfAsMade::Finish(std::ostream& out) {
    // Here the pages already went to the stream given to Add, so `out` is used only when all_ is
    // drawn whole below.
    if (started_) return renderer_.TerminarPdf() ? std::string() : renderer_.cLastError;
    qv::TRenderizador::TOpciones opciones;
    const bool ok = renderer_.Renderizar(all_, opciones, [&out](std::int64_t, const qv::TRenderizador::Escritor& e) {
        return e(out);
    });
    all_.End();
    return ok ? std::string() : renderer_.cLastError;
}

}  // namespace qvreport
