// `qvreport render DOCUMENT.json -o OUT`: draws a document written earlier by `run`; and
// the drawn outputs (PDF, SVG, PNG) that `run` writes too.
#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/render/TRenderizador.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {
namespace {

// "A-B" or "A", 1-based; false when malformed.
bool ParsePages(const std::string& text, std::int64_t& from, std::int64_t& to) {
    // Splits at the first dash: "3-7" gives 3 and 7, and "4" gives 4 for both ends. "-5" fails on
    // its empty first half, "7-3" on the final comparison, and "1-2-3" because "2-3" is not wholly
    // a number.
    const std::size_t dash = text.find('-');
    auto number = [](std::string_view s, std::int64_t& n) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // Requiring the parse to stop at the end of the text rejects trailing characters such as
        // "3x"; ec catches a number too large for 64 bits.
        return !s.empty() && ec == std::errc() && end == s.data() + s.size() && n >= 1;
    };
    const std::string_view all(text);
    if (dash == std::string::npos) {
        if (!number(all, from)) return false;
        to = from;
        return true;
    }
    return number(all.substr(0, dash), from) && number(all.substr(dash + 1), to) && from <= to;
}


struct RenderOptions {
    std::string documentFile;
    std::string outFile;
    DrawOptions draw;
};

int RunRender(const RenderOptions& o) {
    const std::string format = OutputFormat(o.outFile, o.draw.format);
    if (format.empty()) {
        std::cerr << "qvreport: " << UnknownFormatMessage(o.outFile) << "\n";
        return kExitUsage;
    }
    if (format == "json") {
        std::cerr << "qvreport: render writes pdf, svg or png: name the output so (" << o.outFile
                  << ") or give --format\n";
        return kExitUsage;
    }
    std::string error;
    // json was refused above, so what can fail here is svg or png aimed at standard output.
    if (!CheckDrawOptions(o.outFile, format, o.draw, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    qv::TDocumentoRenderizable doc;
    if (!ReadDocument(o.documentFile, doc, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    // Checked before drawing, so an empty document neither creates nor replaces an output file.
    if (doc.TotalPaginas() == 0) {
        std::cerr << "qvreport: " << o.documentFile << ": the document has no pages\n";
        return kExitNoDocument;
    }
    qv::Hash diagnostics;
    return WriteDrawnDocument(doc, o.outFile, format, o.draw, diagnostics);
}

}  // namespace

bool ReadDocument(const std::string& path, qv::TDocumentoRenderizable& doc, std::string& error) {
    std::string text;
    if (!ReadInputFile(path, text, error)) return false;
    const qv::JsonReadResult json = qv::JsonRead(text);
    if (!json.ok) {
        error = path + ": not valid JSON: " + json.error.Describe();
        return false;
    }
    const qv::Hash* h = json.value.HashPtr();
    // A top level that is no object and an "aPaginas" that is no array both end as null, and share
    // one message.
    const qv::Array* pages = h ? h->Get("aPaginas").ArrayPtr() : nullptr;
    if (!pages) {
        error = path + ": not a renderable document (no \"aPaginas\" array)";
        return false;
    }
    // The document is first touched here, after every check, so a false return leaves it as it
    // was. Pages are appended, so callers pass a fresh document.
    doc.SetTamano(h->Get("nAncho"), h->Get("nAlto"));
    doc.SetPaperHeightMode(h->Get("cPaperHeightMode"));
    for (const qv::Value& page : *pages) doc.AddPagina(qv::HGet(page, "objetos", qv::Value()));
    return true;
}

// A line on standard error when drawing changed or left out something.
void ReportDrawing(const qv::render::TDiagnosticoRender& d) {
    std::string parts;
    // Zero counts add nothing and the separator goes in only between parts, for example "2 texts
    // clipped to their boxes, 1 picture not drawn".
    auto add = [&parts](std::int64_t n, const std::string& what) {
        if (n > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(d.nTextosAjustados, d.nTextosAjustados == 1 ? "text condensed to fit its box"
                                                    : "texts condensed to fit their boxes");
    add(d.nTextosRecortados,
        d.nTextosRecortados == 1 ? "text clipped to its box" : "texts clipped to their boxes");
    add(d.nImagenesNoDibujadas,
        d.nImagenesNoDibujadas == 1 ? "picture not drawn" : "pictures not drawn");
    add(d.nCodigosConError,
        d.nCodigosConError == 1 ? "barcode with an error" : "barcodes with an error");
    for (const auto& [kind, n] : d.hTiposDesconocidos)
        add(n, (n == 1 ? "record of unknown kind \"" : "records of unknown kind \"") + kind +
                   "\" skipped");
    if (!parts.empty()) std::cerr << "qvreport: drawing: " << parts << "\n";
}

void AddDrawOptions(CLI::App* cmd, DrawOptions& o) {
    cmd->add_option("--format", o.format, "Output format (default: by the output's extension)")
        ->check(CLI::IsMember({"json", "pdf", "svg", "png"}));
    // The range keeps a given value above 0, which is how later code tells that --dpi was given.
    cmd->add_option("--dpi", o.dpi, "Resolution of PNG pages (default 150)")
        ->check(CLI::Range(10.0, 2400.0));
    cmd->add_option("--pages", o.pages, "Draw only these pages: A-B or A (1-based)")
        ->check(CLI::Validator(
            [](std::string& s) {
                // Only validity matters here and the numbers are dropped; WriteDrawnDocumentWith
                // parses the same text again when it draws.
                std::int64_t a = 0, b = 0;
                return ParsePages(s, a, b) ? std::string()
                                           : "expected A-B or A, from 1, A not above B";
            },
            "A-B"));
}

std::string OutputFormat(const std::string& path, const std::string& forced) {
    // --format wins over the extension, and over the json default for standard output.
    if (!forced.empty()) return forced;
    if (path.empty() || path == "-") return "json";
    qv::TRenderizador::Formato f;
    if (qv::TRenderizador::FormatoDeRuta(path, f)) {
        return f == qv::TRenderizador::Formato::Pdf   ? "pdf"
               : f == qv::TRenderizador::Formato::Svg ? "svg"
                                                      : "png";
    }
    // Compares the last five characters in lower case, so "out.JSON" counts as json.
    std::string ext = path.size() >= 5 ? path.substr(path.size() - 5) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".json") return "json";
    // A pipe or a device (/dev/null, /dev/stdout) has no extension to go by.
    struct stat st {};
    // An empty result means undecided: a path that does not exist, a regular file or a directory.
    // Callers must turn it into an error.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) ? "json" : "";
}

std::string UnknownFormatMessage(const std::string& path) {
    return "cannot tell the format of " + path +
           ": name the output .json, .pdf, .svg or .png, or give --format json|pdf|svg|png";
}

bool CheckDrawOptions(const std::string& path, const std::string& format, const DrawOptions& o,
                      std::string& error) {
    if (format == "json") {
        // The result is read from the message itself, so error must be empty on entry.
        if (!o.pages.empty() || o.dpi > 0)
            error = "--pages and --dpi apply to pdf, svg and png output";
        return error.empty();
    }
    // A PDF is a single stream and may go to standard output; svg and png need a file name from
    // which to derive one per page.
    if ((path.empty() || path == "-") && format != "pdf") {
        error = format + " output is one file per page: give -o FILE." + format;
        return false;
    }
    return true;
}

int WriteDrawnDocumentWith(qv::TRenderizador& renderer, qv::TDocumentoRenderizable& doc, const std::string& path,
                           const std::string& format, const DrawOptions& o) {
    qv::TRenderizador::TOpciones opciones;
    opciones.eFormato = format == "pdf"   ? qv::TRenderizador::Formato::Pdf
                        : format == "svg" ? qv::TRenderizador::Formato::Svg
                                          : qv::TRenderizador::Formato::Png;
    if (o.dpi > 0) opciones.nDpi = o.dpi;
    // The result can be ignored because the --pages validator already accepted this text.
    if (!o.pages.empty()) ParsePages(o.pages, opciones.nPaginaDesde, opciones.nPaginaHasta);
    bool written = true;  // false once a file could not be written (its message is printed)
    // The renderer calls back for each output it produces, passing a writer to run on a stream; a
    // non-empty return is the error that it reports.
    const bool ok = renderer.Renderizar(
        doc, opciones,
        [&](std::int64_t page, const qv::TRenderizador::Escritor& escribir) -> std::string {
            if (path.empty() || path == "-") {
                const std::string e = escribir(std::cout);
                std::cout.flush();
                return e;
            }
            // Page 0 stands for the whole output under the given name; other numbers get a name
            // derived from it for each page.
            const std::string target = page == 0 ? path : qv::TRenderizador::RutaPagina(path, page);
            written = WriteFileAtomically(target, escribir);
            return written ? std::string() : "cannot write " + target;
        });
    if (ok) return kExitOk;
    // WriteFileAtomically prints its own message, so the renderer's error is shown only when the
    // failure came from elsewhere.
    if (written) std::cerr << "qvreport: " << renderer.cLastError << "\n";
    // A spooled page that cannot be read back is the document's failure, not a usage error, hence
    // the separate code.
    return doc.HasPageSpoolError() ? kExitNoDocument : kExitUsage;
}

int WriteDrawnDocument(qv::TDocumentoRenderizable& doc, const std::string& path,
                       const std::string& format, const DrawOptions& o, qv::Hash& diagnostics) {
    qv::TRenderizador renderer;
    const int code = WriteDrawnDocumentWith(renderer, doc, path, format, o);
    // Filled and reported even when drawing failed, so the caller still sees what was condensed,
    // clipped or skipped up to then.
    diagnostics = renderer.GetDiagnostico().ToHash();
    ReportDrawing(renderer.GetDiagnostico());
    return code;
}

void AddRenderCommand(CLI::App& app, Action& action) {
    auto o = std::make_shared<RenderOptions>();
    CLI::App* cmd =
        app.add_subcommand("render", "Draw a document written by run to PDF, SVG or PNG");
    cmd->add_option("DOCUMENT", o->documentFile,
                    "Document JSON written by qvreport run (\"-\" for standard input)")
        ->required();
    cmd->add_option("-o,--output", o->outFile,
                    "Output file (.pdf, .svg, .png; SVG and PNG: one file per page)")
        ->required();
    AddDrawOptions(cmd, o->draw);
    // Parsing only records the work; rendering starts when the caller runs the action, with the
    // options kept alive by the shared pointer.
    cmd->callback([o, &action] { action = [o] { return RunRender(*o); }; });
}

}  // namespace qvreport
