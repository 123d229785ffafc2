#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/render/TDiagnosticoRender.h"

namespace qv {
namespace render {
class TSuperficie;
}

// Draws a renderable document to PDF (one file), SVG or PNG (one file per page). It sees
// only the document's pages: read one at a time through TotalPaginas/GetPagina, so a
// spooled document is drawn in bounded memory, or handed over one by one while a run
// makes them (AnadirPaginaAlPdf). Records are drawn in stacking order ("zIndex"); a kind
// it does not know is skipped and counted, never drawn half.
class TRenderizador {
  public:
    enum class Formato { Pdf, Svg, Png };
    struct TOpciones {
        Formato eFormato = Formato::Pdf;
        double nDpi = 150;              // PNG only
        std::int64_t nPaginaDesde = 1;  // 1-based, inclusive
        std::int64_t nPaginaHasta = 0;  // 0: the last page
        // PDF through cairo's own PDF surface instead of the direct writer: slower, kept
        // to compare the two.
        bool lPdfCairo = false;
    };
    // Fills one output stream; answers "" or an error text.
    using Escritor = std::function<std::string(std::ostream&)>;
    // Receives each output: the whole PDF (page 0), or one SVG or PNG per page (its
    // 1-based number). Answers "" or an error text, which stops the render.
    using Destino = std::function<std::string(std::int64_t nPagina, const Escritor& escribir)>;

    TRenderizador();
    ~TRenderizador();
    TRenderizador(const TRenderizador&) = delete;
    TRenderizador& operator=(const TRenderizador&) = delete;

    // False with cLastError when the pages are out of range, a page cannot be read back
    // or an output cannot be written.
    bool Renderizar(TDocumentoRenderizable& doc, const TOpciones& opciones, const Destino& destino);
    // One PDF drawn from several documents in turn, each added as soon as it is made: on
    // the first one's paper, their pages in order, the same bytes as Renderizar of the
    // documents joined (when their paper is the same). False with cLastError.
    bool EmpezarPdf(std::ostream& out, const TDocumentoRenderizable& papel);
    bool AnadirAlPdf(TDocumentoRenderizable& doc, std::int64_t desde = 1, std::int64_t hasta = 0);
    bool TerminarPdf();
    // A page a run hands over while it goes (TDocumentoRenderizable::SetEntrega), added to
    // the PDF begun, drawn without the records at `diferidos` (1-based positions): those
    // are drawn over it by DibujarDiferidos once they end. Answers the page's number among
    // the pages added (0-based), or -1 with cLastError.
    std::int64_t AnadirPaginaAlPdf(const Hash& pagina, const std::vector<std::int64_t>& diferidos = {});
    // The records held back from page k, as they ended, drawn over it.
    bool DibujarDiferidos(std::int64_t k, const Array& registros);
    // orden[i] is the page added as number orden[i] that comes i-th in the file.
    bool OrdenarPdf(const std::vector<std::int64_t>& orden);
    // Whether the records at `posiciones` (1-based) are drawn after every other record of
    // the page, so that drawing them later, over the rest, draws the same page.
    static bool SeDibujanAlFinal(const Hash& pagina, const std::vector<std::int64_t>& posiciones);
    // Writes to files: `ruta` for a PDF, `ruta` numbered per page for SVG and PNG
    // (report.png gives report-001.png, ...).
    bool RenderizarArchivo(TDocumentoRenderizable& doc, const std::string& ruta,
                           const TOpciones& opciones);

    // report.png and page 3 give report-003.png (at least three digits).
    static std::string RutaPagina(const std::string& ruta, std::int64_t pagina);
    // The format a file name asks for by its extension; false for another extension.
    static bool FormatoDeRuta(const std::string& ruta, Formato& formato);

    const render::TDiagnosticoRender& GetDiagnostico() const { return oDiagnostico; }
    std::string cLastError;

  private:
    struct TDibujantes;
    struct TPdfEnCurso;
    // The document's paper in millimetres, A4 (with a warning) when it is not one.
    void Papel(const TDocumentoRenderizable& doc, double& anchoMm, double& altoMm);
    // Draws page record `pagina` on a surface whose user units are millimetres.
    // `omitir`: 1-based positions of records not drawn, in ascending order.
    void DibujarPagina(render::TSuperficie& superficie, const Hash& pagina, bool raster,
                       double dispositivoPorMm, const std::vector<std::int64_t>* omitir = nullptr);
    // The records of a page in stacking order ("zIndex"; one level keeps the page's order),
    // each with its 1-based position.
    struct TEnOrden {
        double z;
        std::int64_t posicion;
        const Hash* registro;
    };
    static std::vector<TEnOrden> OrdenDeDibujo(const Hash& pagina);

    render::TDiagnosticoRender oDiagnostico;
    std::unique_ptr<TDibujantes> oDibujantes;
    std::unique_ptr<TPdfEnCurso> oPdf;
};

}  // namespace qv
