#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Number.h"
#include "engine/core/TObject.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace qv {

// Turns the renderable records of one execution into pages. On fixed paper a text that
// may break across pages and is longer than its box is split into fragments drawn in the
// same box on the following pages; every other record stays on the first page. On
// continuous paper one page as high as the content is made. Line breaks and heights are
// estimates without font metrics.
//
// The line-level steps are public static functions so that they can be tested with
// tables of cases without building records of a whole report.
class TMotorPaginacion : public TObject {
  public:
    static constexpr double kPuntosAMm = 0.352777777777778;
    static constexpr double kFactorAnchoCaracter = 0.52;
    static constexpr double kTamanoDefecto = 10.0;
    static constexpr double kTamanoMinimo = 0.1;
    static constexpr double kAltoLineaMinimo = 0.1;
    static constexpr double kToleranciaAjuste = 0.000001;
    static constexpr std::int64_t kCaracteresIlimitados = 2147483647;
    static constexpr double kMargenContinuoDefecto = 5.0;

    // One visual line of a text box.
    struct LineaVisual {
        std::string texto;
        bool finParrafo = false;
        bool operator==(const LineaVisual&) const = default;
    };
    // Lines [inicio, fin) of a fragment.
    struct GrupoLineas {
        std::size_t inicio = 0;
        std::size_t fin = 0;
        std::size_t size() const { return fin - inicio; }
        bool operator==(const GrupoLineas&) const = default;
    };
    // Next unconsumed byte of a record's styled runs, shared by its fragments (0-based).
    struct CursorRuns {
        std::size_t nRun = 0;
        std::size_t nChar = 0;
    };

    Hash hOpciones;  // stored for the caller, not read
    bool lCreated = false;
    bool lIgnorarSaltosPagina = false;  // no text is ever split (label sheets)
    // Spooling of the documents Paginar makes (0: never): from this many renderable
    // records, and once the pages held reach about this many bytes, so that one
    // execution of a very long text never gathers its pages in memory.
    std::int64_t nSpoolRegistros = 0;
    std::int64_t nSpoolBytes = 0;
    // Rough memory of one renderable record besides its text (a hash of ~50 entries).
    static constexpr std::int64_t kBytesRegistro = 4096;

    explicit TMotorPaginacion(const Value& options = Value()) { Init(options); }

    TMotorPaginacion& Init(const Value& options = Value());
    TMotorPaginacion& Create();
    void End();
    TMotorPaginacion& SetOpciones(const Value& options);
    // Only a logical true sets the flag.
    TMotorPaginacion& SetIgnorarSaltosPagina(const Value& flag);

    // Spooling of the documents made from now on (see nSpoolRegistros, nSpoolBytes).
    TMotorPaginacion& SetSpoolDocumentos(std::int64_t registros, std::int64_t bytes);

    // The spooling of this engine given to a document built elsewhere (label sheets).
    void PrepararSpool(TDocumentoRenderizable& document) const;
    // Appends a page; once the pages appended so far (running estimate in bytes) reach
    // nSpoolBytes, the document spools.
    void AgregarPagina(TDocumentoRenderizable& document, Array&& objects, std::int64_t& bytes) const;

    // A new document from the page description ("ancho", "alto", "modoAlto",
    // "margenInferiorContinuo") and the records; it always holds at least one page.
    std::shared_ptr<TDocumentoRenderizable> Paginar(const Value& page, const Value& records);
    // Array of pages, each an array of records; at least one (possibly empty) page.
    Array DividirObjetos(const Value& records);
    // The fragments of one record, in page order; the record alone when it is not split.
    Array DividirTexto(const Hash& record);

    // Lowest point of the records (shadows included) plus the margin; at least 1 mm.
    static double CalcularAltoContenido(const Value& records, double margin);
    static std::vector<LineaVisual> LineasVisuales(const Hash& record);
    static std::int64_t CaracteresPorLinea(const Hash& record);
    // Cuts a paragraph into lines of at most chars UTF-8 characters, after the last blank
    // or tab when there is one; the lines joined give the paragraph back.
    static std::vector<std::string> PartirParrafo(std::string_view paragraph, std::int64_t chars);
    static std::vector<std::string> SepararLineas(std::string_view text);
    static std::string UnirLineas(const std::vector<LineaVisual>& lines, const GrupoLineas& group);
    // Height in mm of one line of a font size with an extra spacing, both in points.
    static double AltoLinea(double size, double spacing);
    static std::vector<GrupoLineas> FragmentarLineas(const Hash& record,
                                                     const std::vector<LineaVisual>& lines);
    // The styled runs of one fragment's text, continuing at the cursor.
    static Array FragmentRichTextRuns(const Value& runs, std::string_view text, CursorRuns& cursor);

  private:
    // A record split into fragments, built one by one in page order.
    struct TextoPartido;
    // Hands every page of the split records to emitir as soon as it is complete: page 1
    // once every record was seen, page k > 1 from the k-th fragments.
    void RecorrerPaginas(const Value& records, const std::function<void(Array&&)>& emitir);
    // Fragment k (1-based, in order) of a split record.
    static Hash Fragmento(TextoPartido& texto, std::size_t k);
    // The record's lines and fragments when it splits into two or more; false otherwise.
    bool Partir(const Hash& record, TextoPartido& texto) const;

    static Number ValueNumber(const Value& value);
    static double Numero(const Hash& record, std::string_view key, double def);
};

}  // namespace qv
