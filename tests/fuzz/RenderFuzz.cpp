// Any bytes drawn as a document to PDF, SVG and PNG: drawing never crashes, hangs or
// exhausts memory, and every PDF made is well formed. Input that reads as JSON is a
// document as `qvreport render` reads it; other input is one spooled page (a serialised
// page hash, or a whole document), sealed first so that mutations reach the decoder.
// Paper sizes are kept as given: the renderer must bound hostile ones itself.
//
// A document may carry "nRepetirObjetos": each page's records are repeated up to that
// many, so that a small file holds a page of 100,000 records. At most as many as a real
// document 100 megabytes long could hold, so that the repeats do not blow one long record
// up to gigabytes no input could reach; and no more, so that one input stays fast.
// With QV_RENDERFUZZ_PDF_DIR set, every PDF made is also written there, for qpdf --check.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/core/ValueSerializer.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/render/TRenderizador.h"

namespace {

constexpr std::size_t kMaxPaginas = 3;
constexpr std::int64_t kMaxRepetidos = 100000;
constexpr double kMaxBytesRepetidos = 1e8;

// Records of one page, repeated up to `total` when the document asks for it.
qv::Value Objetos(const qv::Value& pagina, std::int64_t total) {
    qv::Value objetos = qv::HGet(pagina, "objetos", qv::Value());
    const qv::Array* a = objetos.ArrayPtr();
    if (!a || a->empty() || total <= static_cast<std::int64_t>(a->size())) return objetos;
    qv::Array copia;
    copia.reserve(static_cast<std::size_t>(total));
    for (std::int64_t i = 0; i < total; ++i) copia.Add((*a)[static_cast<std::size_t>(i) % a->size()]);
    return qv::Value(std::move(copia));
}

// As CmdRender's ReadDocument, the first pages only; a bare page goes on the default paper.
bool Documento(const qv::Value& v, bool paginaSuelta, std::size_t bytes, qv::TDocumentoRenderizable& doc) {
    const qv::Hash* h = v.HashPtr();
    if (!h) return false;
    if (const qv::Array* paginas = h->Get("aPaginas").ArrayPtr()) {
        doc.SetTamano(h->Get("nAncho"), h->Get("nAlto"));
        doc.SetPaperHeightMode(h->Get("cPaperHeightMode"));
        const qv::Value& repetir = h->Get("nRepetirObjetos");
        const double tope = std::min<double>(kMaxRepetidos, kMaxBytesRepetidos / double(std::max<std::size_t>(bytes, 1)));
        const std::int64_t total =
            repetir.IsNumber() ? static_cast<std::int64_t>(std::clamp(repetir.AsDouble(), 0.0, tope)) : 0;
        for (std::size_t i = 0; i < paginas->size() && i < kMaxPaginas; ++i)
            doc.AddPagina(Objetos((*paginas)[i], total));
        return doc.TotalPaginas() > 0;
    }
    if (!paginaSuelta) return false;
    doc.SetTamano(qv::Value::Int(210), qv::Value::Int(297));
    doc.AddPagina(qv::HGet(v, "objetos", qv::Value()));
    return true;
}

bool Numero(std::string_view s, std::size_t& n) {
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && fin != s.data();
}

// The PDF's frame, cheaply: header, trailer, and every in-use xref entry pointing at its
// own object.
bool PdfBienFormado(std::string_view pdf) {
    if (!pdf.starts_with("%PDF-")) return false;
    std::string_view resto = pdf;
    while (!resto.empty() && (resto.back() == '\n' || resto.back() == '\r')) resto.remove_suffix(1);
    if (!resto.ends_with("%%EOF")) return false;
    const std::size_t sx = pdf.rfind("startxref");
    std::size_t xref = 0;
    if (sx == std::string_view::npos) return false;
    std::size_t p = pdf.find_first_not_of("\r\n ", sx + 9);
    if (p == std::string_view::npos || !Numero(pdf.substr(p), xref) || xref >= sx) return false;
    if (pdf.substr(xref, 5) != "xref\n") return false;
    std::size_t primero = 0, cuantos = 0;
    p = xref + 5;
    if (!Numero(pdf.substr(p), primero)) return false;
    p = pdf.find(' ', p);
    if (p == std::string_view::npos || !Numero(pdf.substr(p + 1), cuantos)) return false;
    p = pdf.find('\n', p);
    if (p == std::string_view::npos || cuantos == 0) return false;
    ++p;
    constexpr std::size_t kEntrada = 20;
    if (p + cuantos * kEntrada > sx) return false;
    for (std::size_t i = 0; i < cuantos; ++i, p += kEntrada) {
        const std::string_view e = pdf.substr(p, kEntrada);
        if (e[17] == 'f') continue;
        std::size_t offset = 0;
        if (e[17] != 'n' || !Numero(e.substr(0, 10), offset) || offset >= xref) return false;
        const std::string cabecera = std::to_string(primero + i) + " 0 obj";
        if (pdf.substr(offset, cabecera.size()) != cabecera) return false;
        if (offset > 0 && pdf[offset - 1] != '\n' && pdf[offset - 1] != '\r') return false;
    }
    return pdf.substr(p, 7) == "trailer";
}

void GuardarPdf(const std::string& pdf) {
    static const char* dir = std::getenv("QV_RENDERFUZZ_PDF_DIR");
    if (!dir || !*dir) return;
    static unsigned n = 0;
    std::ofstream(std::string(dir) + "/render-" + std::to_string(::getpid()) + "-" + std::to_string(n++) +
                      ".pdf",
                  std::ios::binary)
        << pdf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    qv::Value valor;
    bool paginaSuelta = false;
    if (qv::JsonReadResult json = qv::JsonRead(input); json.ok) {
        valor = std::move(json.value);
    } else {
        std::string sellado;
        if (!input.starts_with("QVS")) sellado = qv::SealSerializedBody(input);
        qv::DeserializeResult r = qv::DeserializeValue(sellado.empty() ? input : std::string_view(sellado));
        if (!r.ok) return 0;
        valor = std::move(r.value);
        paginaSuelta = true;
    }
    qv::TDocumentoRenderizable doc;
    if (!Documento(valor, paginaSuelta, size, doc)) return 0;

    for (const auto formato : {qv::TRenderizador::Formato::Pdf, qv::TRenderizador::Formato::Svg,
                               qv::TRenderizador::Formato::Png}) {
        qv::TRenderizador::TOpciones opciones;
        opciones.eFormato = formato;
        opciones.nDpi = 10;
        qv::TRenderizador renderer;
        std::string pdf;
        renderer.Renderizar(doc, opciones,
                            [&](std::int64_t, const qv::TRenderizador::Escritor& escribir) -> std::string {
                                std::ostringstream out;
                                const std::string error = escribir(out);
                                if (error.empty() && formato == qv::TRenderizador::Formato::Pdf)
                                    pdf = std::move(out).str();
                                return error;
                            });
        if (formato != qv::TRenderizador::Formato::Pdf) continue;
        // An in-memory PDF that was not refused must be whole.
        if (renderer.cLastError.empty() && !PdfBienFormado(pdf)) std::abort();
        if (!pdf.empty()) GuardarPdf(pdf);
    }
    return 0;
}
