/*
 * Turns document pages into PDF, SVG or PNG output. Renderizar picks the route: the direct PDF
 * writer runs EmpezarPdf, AnadirAlPdf and TerminarPdf, while the others make a cairo surface and
 * draw on that. Both end in DibujarPagina, which sorts a page's records and hands each to the
 * painter for its kind. The step-by-step PDF calls share oPdf, so EmpezarPdf comes first and
 * TerminarPdf last. Errors travel as text, where an empty string means success, and end up in
 * cLastError. Painters and diagnostics belong to the renderer, so its counts add up over several
 * renders.
 */
#include "engine/render/TRenderizador.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "engine/render/CairoRecursos.h"
#include "engine/render/TDibujoCodigoBarras.h"
#include "engine/render/TDocumentoPdf.h"
#include "engine/render/TDibujoFormas.h"
#include "engine/render/TDibujoGrafico.h"
#include "engine/render/TDibujoImagen.h"
#include "engine/render/TDibujoTexto.h"
#include "engine/render/TLectorPaginas.h"
#include "engine/render/TLienzo.h"
#include "engine/render/TMapaFuentes.h"
#include "engine/render/TRegistro.h"
#include "engine/render/TSuperficieCairo.h"
#include "engine/render/TSuperficiePdf.h"

namespace qv {

using namespace render;

// Members are built in the order they are declared, whatever the initialiser list says: textos
// takes fuentes, and codigos and graficos take textos, so each must stay below what it uses.
struct TRenderizador::TDibujantes {
    explicit TDibujantes(TDiagnosticoRender& d)
        : textos(fuentes, d), imagenes(d), codigos(textos, d), graficos(textos, d) {}
    TMapaFuentes fuentes;
    TDibujoTexto textos;
    TDibujoImagen imagenes;
    TDibujoCodigoBarras codigos;
    TDibujoGrafico graficos;
};

namespace {

// PDF points per millimetre, 72 to the inch: an A4 width of 210 mm gives 595.28 points.
constexpr double kPtPorMm = 72.0 / 25.4;
// A raster page is held whole, four bytes a pixel: at most 1 GB (A4 up to 1600 dpi).
constexpr long long kMaxPixelesPagina = 1LL << 28;

// Cairo hands over its output in chunks. The stream's state after each write becomes a cairo
// status, so a full disk shows up as an error of the surface.
cairo_status_t EscribirFlujo(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The stream is asked first, since errno says more than cairo's general write error; EIO stands in
// when errno is zero.
std::string ErrorCairo(cairo_surface_t* s, std::ostream& out) {
    if (!out) return std::strerror(errno ? errno : EIO);
    const cairo_status_t st = cairo_surface_status(s);
    return st == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(st));
}

}  // namespace

// What a PDF needs between EmpezarPdf and TerminarPdf. The matrix takes millimetres to points,
// still measured down from the top edge; each page's surface starts from it and writes the turn to
// PDF's upward axis itself.
struct TRenderizador::TPdfEnCurso {
    TPdfEnCurso(std::ostream& out, double anchoMm, double altoMm)
        : pdf(out, anchoMm * kPtPorMm, altoMm * kPtPorMm, "qvengine") {
        cairo_matrix_init_scale(&inicial, kPtPorMm, kPtPorMm);
    }
    TDocumentoPdf pdf;
    cairo_matrix_t inicial;
    // Summed over all the pages, so that TerminarPdf gives one warning and not one per page.
    long sinFuente = 0;
};

// The painters take oDiagnostico by reference, so the header must go on declaring it before
// oDibujantes: it is then built first and destroyed after them.
TRenderizador::TRenderizador() : oDibujantes(std::make_unique<TDibujantes>(oDiagnostico)) {}
// Defined here because the two structs held by unique_ptr are complete only in this file, and
// deleting them needs their full type.
TRenderizador::~TRenderizador() = default;

// A dot starts the extension only when it comes after the last slash: "out.d/report" and page 3
// give "out.d/report-003". Without an extension the number goes at the end.
std::string TRenderizador::RutaPagina(const std::string& ruta, std::int64_t pagina) {
    const std::size_t barra = ruta.find_last_of('/');
    std::size_t punto = ruta.find_last_of('.');
    if (punto == std::string::npos || (barra != std::string::npos && punto < barra))
        punto = ruta.size();
    char num[32];
    // The width pads and does not cut: page 1234 gives "-1234".
    std::snprintf(num, sizeof num, "-%03lld", static_cast<long long>(pagina));
    return ruta.substr(0, punto) + num + ruta.substr(punto);
}

// `formato` is written only when the answer is true. A dot inside a folder name does not count,
// and the case of the extension does not matter.
bool TRenderizador::FormatoDeRuta(const std::string& ruta, Formato& formato) {
    const std::size_t punto = ruta.find_last_of('.');
    if (punto == std::string::npos || ruta.find('/', punto) != std::string::npos) return false;
    std::string ext = ruta.substr(punto + 1);
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pdf")
        formato = Formato::Pdf;
    else if (ext == "svg")
        formato = Formato::Svg;
    else if (ext == "png")
        formato = Formato::Png;
    else
        return false;
    return true;
}

namespace {

// The stacking level alone: a full record view is built once, to draw.
double NivelDe(const Hash& h) {
    // Built once, since a level is asked for with each record of each page.
    static const Clave kZIndex("zIndex");
    const Value& z = h.Get(kZIndex);
    // Only a level that is not stored as a number pays for the record view.
    return z.IsNumber() ? z.AsDouble() : TRegistro(h).Num("zIndex");
}

}  // namespace

// Entries that are not records are left out but still use up a position, so `posicion` is the
// index in "objetos" plus one, as the lists of deferred records count it. The pointers lead into
// the page, which must outlive the result.
std::vector<TRenderizador::TEnOrden> TRenderizador::OrdenDeDibujo(const Hash& pagina) {
    std::vector<TEnOrden> orden;
    if (const Array* objetos = pagina.Get("objetos").ArrayPtr()) {
        orden.reserve(objetos->size());
        for (std::size_t i = 0; i < objetos->size(); ++i) {
            if (const Hash* h = (*objetos)[i].HashPtr()) orden.push_back({NivelDe(*h), static_cast<std::int64_t>(i) + 1, h});
        }
    }
    // Stable, so that equal levels keep the page's order: levels 5, 0, 5 at positions 1, 2, 3 are
    // drawn as 2, 1, 3.
    std::stable_sort(orden.begin(), orden.end(), [](const TEnOrden& a, const TEnOrden& b) { return a.z < b.z; });
    return orden;
}

// With levels 0, 5, 5, asking for position 3 gives true, as (5,2) sorts before (5,3); asking for
// position 2 gives false, because the record at 3 is drawn after it.
bool TRenderizador::SeDibujanAlFinal(const Hash& pagina, const std::vector<std::int64_t>& posiciones) {
    if (posiciones.empty()) return true;
    const Array* objetos = pagina.Get("objetos").ArrayPtr();
    if (!objetos) return false;
    std::vector<std::int64_t> pedidas = posiciones;
    std::sort(pedidas.begin(), pedidas.end());
    // Drawn in (level, position) order: the records asked for come last when every other
    // record sorts before the first of them. No sort of the page is needed for that.
    using Clave = std::pair<double, std::int64_t>;
    // Starting values beyond those of real records, whose positions begin at 1: when every record
    // of the page is asked for, ultimaOtra stays at its start and the comparison still holds.
    Clave primeraPedida{std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()};
    Clave ultimaOtra{-std::numeric_limits<double>::infinity(), 0};
    std::size_t halladas = 0;
    for (std::size_t i = 0; i < objetos->size(); ++i) {
        const Hash* h = (*objetos)[i].HashPtr();
        if (!h) continue;
        const Clave c{NivelDe(*h), static_cast<std::int64_t>(i) + 1};
        if (std::isnan(c.first)) return false;  // no order to rely on
        if (std::binary_search(pedidas.begin(), pedidas.end(), c.second)) {
            ++halladas;
            primeraPedida = std::min(primeraPedida, c);
        } else {
            ultimaOtra = std::max(ultimaOtra, c);
        }
    }
    // Repeated positions count once, so {3, 3} needs one record found. A position past the end, or
    // one that holds no record, leaves the count short and gives false.
    return halladas == static_cast<std::size_t>(std::unique(pedidas.begin(), pedidas.end()) - pedidas.begin()) &&
           ultimaOtra < primeraPedida;
}

// Shared by all the output formats: the caller has already scaled the surface to millimetres, and
// `raster` and `dispositivoPorMm` reach the painters through the canvas.
void TRenderizador::DibujarPagina(TSuperficie& superficie, const Hash& pagina, bool raster,
                                  double dispositivoPorMm, const std::vector<std::int64_t>* omitir) {
    const TLienzo lienzo(superficie, raster, dispositivoPorMm);
    TDibujantes& d = *oDibujantes;
    // Records drawn by kind, added to the diagnostics once the page is drawn: a page has
    // few kinds, and the records it holds keep their texts alive until then.
    struct TCuenta {
        std::string_view tipo;
        std::int64_t n;
    };
    std::vector<TCuenta> cuentas;
    for (const TEnOrden& e : OrdenDeDibujo(pagina)) {
        // A binary search, hence the ascending order asked of `omitir`. Positions are those of the
        // page, not of the sorted list.
        if (omitir && std::binary_search(omitir->begin(), omitir->end(), e.posicion)) continue;
        const TRegistro r(*e.registro);
        const std::string_view tipo = r.Vista("tipo");
        // A kind not named below still goes to the chart painter when the record has "puntos" or
        // "celdas"; what is left after that is reported and not drawn.
        bool dibujado = true;
        if (tipo == "texto" || tipo == "texto_formateado")
            d.textos.Texto(lienzo, r);
        else if (tipo == "texto_enriquecido")
            d.textos.TextoEnriquecido(lienzo, r);
        else if (tipo == "rectangulo")
            TDibujoFormas::Rectangulo(lienzo, r);
        else if (tipo == "linea")
            TDibujoFormas::Linea(lienzo, r);
        else if (tipo == "elipse")
            TDibujoFormas::Elipse(lienzo, r);
        else if (tipo == "imagen")
            d.imagenes.Dibujar(lienzo, r);
        else if (tipo == "barcode")
            d.codigos.Dibujar(lienzo, r);
        else if (r.Tiene("puntos") || r.Tiene("celdas"))
            d.graficos.Dibujar(lienzo, r);
        else
            dibujado = false;
        const std::string_view clave = tipo.empty() ? std::string_view("(sin tipo)") : tipo;
        if (dibujado) {
            auto c = std::find_if(cuentas.begin(), cuentas.end(),
                                  [&](const TCuenta& x) { return x.tipo == clave; });
            // Inserting may move the vector's storage, so the iterator is taken again from the
            // result.
            if (c == cuentas.end()) c = cuentas.insert(c, TCuenta{clave, 0});
            ++c->n;
        } else {
            const std::string nombre(clave);
            // The old count is tested, so the warning comes at the first record of a kind and
            // later ones only add to the count.
            if (oDiagnostico.hTiposDesconocidos[nombre]++ == 0)
                oDiagnostico.Avisar("Tipo de registro desconocido, no dibujado: " + nombre);
        }
    }
    for (const TCuenta& c : cuentas) oDiagnostico.hRegistrosPorTipo[std::string(c.tipo)] += c.n;
}

// The comparisons are written negated so that a NaN also falls back to A4. Both sides are replaced
// even when just one is out of range, which keeps the A4 proportions.
void TRenderizador::Papel(const TDocumentoRenderizable& doc, double& anchoMm, double& altoMm) {
    anchoMm = doc.nAncho.AsDouble();
    altoMm = doc.nAlto.AsDouble();
    if (!(anchoMm > 0) || !(altoMm > 0) || anchoMm > 10000 || altoMm > 100000) {
        oDiagnostico.Avisar("Tamano de papel no valido; se usa A4");
        anchoMm = 210;
        altoMm = 297;
    }
}

// A PDF still in progress is dropped without being finished. `out` has to stay open until
// TerminarPdf, which writes through it.
bool TRenderizador::EmpezarPdf(std::ostream& out, const TDocumentoRenderizable& papel) {
    cLastError.clear();
    double anchoMm = 0, altoMm = 0;
    Papel(papel, anchoMm, altoMm);
    oPdf = std::make_unique<TPdfEnCurso>(out, anchoMm, altoMm);
    return true;
}

// Both ends of the range count, and a `hasta` of zero or less means the last page. A failure
// leaves oPdf open with the pages added so far; Renderizar then discards it.
bool TRenderizador::AnadirAlPdf(TDocumentoRenderizable& doc, std::int64_t desde, std::int64_t hasta) {
    if (!oPdf) {
        cLastError = "no PDF begun";
        return false;
    }
    if (hasta <= 0) hasta = doc.TotalPaginas();
    // Spooled pages are read one ahead on a thread of their own; pages in memory cost no
    // thread (a run's documents come here one by one, most of a page or two).
    std::optional<TLectorPaginas> lector;
    if (doc.IsPageSpooling()) {
        lector.emplace(doc, desde, hasta);
    } else {
        doc.Sincronizar();
    }
    for (std::int64_t n = desde; n <= hasta; ++n) {
        Hash pagina;
        std::string error;
        // Either branch is true on failure. In the second, the comma first stores the page and
        // then looks at the error text.
        if (lector ? !lector->Siguiente(pagina, error) : (pagina = doc.LeerPagina(n, error), !error.empty())) {
            cLastError = error;
            return false;
        }
        const bool dibujada = AnadirPaginaAlPdf(pagina) >= 0;
        // The page goes back to the reader before the result is looked at, so that it does so on
        // failure too.
        if (lector) lector->Liberar(pagina);
        if (!dibujada) return false;
    }
    return true;
}

std::int64_t TRenderizador::AnadirPaginaAlPdf(const Hash& pagina, const std::vector<std::int64_t>& diferidos) {
    if (!oPdf) {
        cLastError = "no PDF begun";
        return -1;
    }
    // DibujarPagina searches the list by halves, so a sorted copy is made and callers may give any
    // order.
    std::vector<std::int64_t> omitir = diferidos;
    std::sort(omitir.begin(), omitir.end());
    TDocumentoPdf& pdf = oPdf->pdf;
    TSuperficiePdf superficie(pdf, oPdf->inicial);
    DibujarPagina(superficie, pagina, false, kPtPorMm, omitir.empty() ? nullptr : &omitir);
    // The flag tells the document that records of this page are still to come; DibujarDiferidos
    // hands them over later under the same number k.
    const int k = pdf.Pagina(superficie.Terminar(), !omitir.empty());
    oPdf->sinFuente += superficie.GlifosSinFuente();
    ++oDiagnostico.nPaginas;
    // Looked at after each page, so that a failed write stops the work early and not at the end of
    // the file.
    if (!pdf.Bien()) {
        cLastError = pdf.Error().empty() ? std::strerror(errno ? errno : EIO) : pdf.Error();
        return -1;
    }
    return k;
}

// The records are wrapped in a page of their own, so they go through the same sorting and painters
// as any other. The page count is not raised: AnadirPaginaAlPdf has already counted page k.
bool TRenderizador::DibujarDiferidos(std::int64_t k, const Array& registros) {
    if (!oPdf) {
        cLastError = "no PDF begun";
        return false;
    }
    TDocumentoPdf& pdf = oPdf->pdf;
    TSuperficiePdf superficie(pdf, oPdf->inicial);
    DibujarPagina(superficie, Hash{{"objetos", registros}}, false, kPtPorMm);
    oPdf->sinFuente += superficie.GlifosSinFuente();
    if (!pdf.Segundo(static_cast<int>(k), superficie.Terminar())) {
        // Pages are numbered from 0 inside and from 1 in the message.
        cLastError = "page " + std::to_string(k + 1) + " of the PDF holds back no records";
        return false;
    }
    if (!pdf.Bien()) {
        cLastError = pdf.Error().empty() ? std::strerror(errno ? errno : EIO) : pdf.Error();
        return false;
    }
    return true;
}

// An order of {2, 0, 1} puts the third page added first in the file.
bool TRenderizador::OrdenarPdf(const std::vector<std::int64_t>& orden) {
    if (!oPdf) {
        cLastError = "no PDF begun";
        return false;
    }
    const std::vector<int> paginas(orden.begin(), orden.end());
    if (oPdf->pdf.Ordenar(paginas)) return true;
    cLastError = "the order given is not one of the PDF's pages";
    return false;
}

// oPdf is gone afterwards even when writing failed, so a second call answers "no PDF begun".
bool TRenderizador::TerminarPdf() {
    if (!oPdf) {
        cLastError = "no PDF begun";
        return false;
    }
    if (oPdf->sinFuente > 0)
        oDiagnostico.Avisar("Glifos sin fuente incrustable, no dibujados: " + std::to_string(oPdf->sinFuente));
    const bool ok = oPdf->pdf.Terminar();
    // The text is taken here because the next step destroys the object that holds it.
    if (!ok) cLastError = oPdf->pdf.Error().empty() ? std::strerror(errno ? errno : EIO) : oPdf->pdf.Error();
    oPdf.reset();
    // The prototypes of the pages drawn on this thread are not held past the file.
    TRegistro::OlvidarPlantillas();
    return ok;
}

bool TRenderizador::Renderizar(TDocumentoRenderizable& doc, const TOpciones& o,
                               const Destino& destino) {
    cLastError.clear();
    // Nor past the pages drawn here.
    struct TAlTerminar {
        // A destructor, so that it runs on each of the returns below.
        ~TAlTerminar() { TRegistro::OlvidarPlantillas(); }
    } alTerminar;
    const std::int64_t total = doc.TotalPaginas();
    // A start below 1 is raised to 1, but an end past the last page is refused, not cut: pages 5
    // to 12 of a ten-page document give an error.
    const std::int64_t desde = std::max<std::int64_t>(1, o.nPaginaDesde);
    const std::int64_t hasta = o.nPaginaHasta <= 0 ? total : o.nPaginaHasta;
    if (total == 0) {
        cLastError = "the document has no pages";
        return false;
    }
    if (desde > hasta || hasta > total) {
        cLastError = "pages " + std::to_string(desde) + "-" + std::to_string(hasta) +
                     " are not in the document (" + std::to_string(total) +
                     (total == 1 ? " page)" : " pages)");
        return false;
    }
    if (o.eFormato == Formato::Pdf && !o.lPdfCairo) {
        // The first step that fails ends the chain and has left its text in cLastError.
        const std::string error = destino(0, [&](std::ostream& out) -> std::string {
            if (!EmpezarPdf(out, doc) || !AnadirAlPdf(doc, desde, hasta) || !TerminarPdf()) return cLastError;
            return std::string();
        });
        // After a failure the PDF may still be open on a stream that ended with the destination's
        // call, so it is dropped here.
        oPdf.reset();
        // A more exact text from a drawing step is kept; the destination's own, such as a file
        // that could not be opened, fills in when there is none.
        if (!error.empty() && cLastError.empty()) cLastError = error;
        return error.empty();
    }
    double anchoMm = 0, altoMm = 0;
    Papel(doc, anchoMm, altoMm);
    const double dpi = std::clamp(o.nDpi, 10.0, 2400.0);
    // Pages in order, read one ahead; false (cLastError set) when a spooled page cannot be
    // read back.
    TLectorPaginas lector(doc, desde, hasta);
    // The page number is not used: the reader gives pages in sequence, so this must be called once
    // per page in ascending order.
    auto leer = [&](std::int64_t, Hash& pagina) {
        std::string error;
        if (lector.Siguiente(pagina, error)) return true;
        cLastError = error;
        return false;
    };
    if (o.eFormato == Formato::Pdf) {
        const std::string error = destino(0, [&](std::ostream& out) -> std::string {
            SurfacePtr s(cairo_pdf_surface_create_for_stream(
                EscribirFlujo, &out, anchoMm * kPtPorMm, altoMm * kPtPorMm));
            cairo_pdf_surface_set_metadata(s.get(), CAIRO_PDF_METADATA_CREATOR, "qvengine");
            for (std::int64_t n = desde; n <= hasta; ++n) {
                Hash pagina;
                if (!leer(n, pagina)) return cLastError;
                cairo_pdf_surface_set_size(s.get(), anchoMm * kPtPorMm, altoMm * kPtPorMm);
                CairoPtr cr(cairo_create(s.get()));
                cairo_scale(cr.get(), kPtPorMm, kPtPorMm);
                TSuperficieCairo superficie(cr.get());
                DibujarPagina(superficie, pagina, false, kPtPorMm);
                cairo_show_page(cr.get());
                ++oDiagnostico.nPaginas;
                if (std::string e = ErrorCairo(s.get(), out); !e.empty()) return e;
            }
            // Finishing writes out the rest of the file, so the error is asked for only after it.
            cairo_surface_finish(s.get());
            return ErrorCairo(s.get(), out);
        });
        if (!error.empty() && cLastError.empty()) cLastError = error;
        return error.empty();
    }

    for (std::int64_t n = desde; n <= hasta; ++n) {
        Hash pagina;
        if (!leer(n, pagina)) return false;
        const std::string error = destino(n, [&](std::ostream& out) -> std::string {
            if (o.eFormato == Formato::Svg) {
                SurfacePtr s(cairo_svg_surface_create_for_stream(
                    EscribirFlujo, &out, anchoMm * kPtPorMm, altoMm * kPtPorMm));
                {
                    // The context ends with this block, before the surface is finished.
                    CairoPtr cr(cairo_create(s.get()));
                    cairo_scale(cr.get(), kPtPorMm, kPtPorMm);
                    TSuperficieCairo superficie(cr.get());
                    DibujarPagina(superficie, pagina, false, kPtPorMm);
                }
                cairo_surface_finish(s.get());
                return ErrorCairo(s.get(), out);
            }
            // At 150 dpi this is 5.906 pixels per millimetre, which makes A4 1240 by 1754 pixels.
            const double pxPorMm = dpi / 25.4;
            const int w = std::max(1, static_cast<int>(std::lround(anchoMm * pxPorMm)));
            const int h = std::max(1, static_cast<int>(std::lround(altoMm * pxPorMm)));
            // cairo takes pages up to 32767 pixels a side, 4 GB; the paper sizes accepted
            // above reach that at 150 dpi.
            if (static_cast<double>(w) * h > kMaxPixelesPagina)
                return "page of " + std::to_string(w) + "x" + std::to_string(h) +
                       " pixels: more than " + std::to_string(kMaxPixelesPagina / 1000000) +
                       " million, lower the resolution";
            SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
            if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
                return "page of " + std::to_string(w) + "x" + std::to_string(h) +
                       " pixels: " + cairo_status_to_string(cairo_surface_status(s.get()));
            {
                CairoPtr cr(cairo_create(s.get()));
                // A new image surface is all zeros, black in this format, so the paper is painted
                // white first.
                cairo_set_source_rgb(cr.get(), 1, 1, 1);
                cairo_paint(cr.get());
                cairo_scale(cr.get(), pxPorMm, pxPorMm);
                TSuperficieCairo superficie(cr.get());
                DibujarPagina(superficie, pagina, true, pxPorMm);
            }
            const cairo_status_t st =
                cairo_surface_write_to_png_stream(s.get(), EscribirFlujo, &out);
            if (st != CAIRO_STATUS_SUCCESS)
                return out ? cairo_status_to_string(st) : std::strerror(errno ? errno : EIO);
            return std::string();
        });
        if (!error.empty()) {
            if (cLastError.empty()) cLastError = error;
            return false;
        }
        // Counted only once the destination has taken the page.
        ++oDiagnostico.nPaginas;
    }
    return true;
}

bool TRenderizador::RenderizarArchivo(TDocumentoRenderizable& doc, const std::string& ruta,
                                      const TOpciones& o) {
    // Page 0 stands for the whole PDF and keeps the name as given; other numbers get a file each.
    return Renderizar(doc, o, [&](std::int64_t pagina, const Escritor& escribir) -> std::string {
        const std::string destino = pagina == 0 ? ruta : RutaPagina(ruta, pagina);
        std::ofstream out(destino, std::ios::binary | std::ios::trunc);
        if (!out) return destino + ": " + std::strerror(errno);
        std::string error = escribir(out);
        // Closing writes out what is still buffered, so a disk that fills up at this point is seen
        // only by testing the stream afterwards.
        out.close();
        if (error.empty() && !out) error = std::strerror(errno ? errno : EIO);
        return error.empty() ? error : destino + ": " + error;
    });
}

}  // namespace qv
