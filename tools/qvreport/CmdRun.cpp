// `qvreport run TEMPLATE ...`: runs the engine and writes the renderable document as JSON.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TAvisosRun.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"
#include "tools/qvreport/Burst.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/DataFile.h"
#include "tools/qvreport/DataStream.h"
#include "tools/qvreport/DocumentJson.h"
#include "tools/qvreport/JsonPagesAsMade.h"
#include "tools/qvreport/PdfAsMade.h"
#include "tools/qvreport/PdfPagesAsMade.h"

namespace qvreport {
namespace {

struct RunOptions {
    std::string templateFile;
    std::string dataFile;
    std::string outFile;
    bool pretty = false;
    std::string encoding = "utf8";
    std::int64_t firstLabel = 0;  // 0: not given
    std::vector<std::string> asks;
    std::string breakSpec;
    bool noBreak = false;
    std::string jobFile;
    std::string diagnosticsFile;
    bool progress = false;
    bool noProgress = false;
    std::vector<std::string> roots;
    bool sampleData = false;
    bool verbose = false;
    bool strict = false;
    std::string burstDir;
    std::string burstName;
    bool failFast = false;
    std::string shard;
    int jobs = 0;  // 0: one for each core
    DrawOptions draw;
};

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run does not distort the rates or
// durations.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One line on standard error, redrawn in place; blanks cover what a longer previous
// line left.
class ProgressBar {
  public:
    // The callable keeps a pointer to this object, so the bar must stay alive and in place for as
    // long as the callable can be called. Arguments that are not passed count as 0.
    qv::Value Callback() {
        return qv::Value(qv::Callable([this](std::span<const qv::Value> a) {
            auto arg = [&a](std::size_t i) { return i < a.size() ? qv::ValueToInt(a[i]) : 0; };
            Draw(arg(0), arg(1), arg(2));
            return qv::Value(true);
        }));
    }
    // Ends the line once something was drawn.
    void Finish() {
        // A width of 0 means nothing was drawn, so no empty line is printed; resetting it makes a
        // second call do nothing.
        if (width_ > 0) std::cerr << "\n" << std::flush;
        width_ = 0;
    }

  private:
    void Draw(std::int64_t line, std::int64_t total, std::int64_t pages) {
        const double seconds = SecondsSince(start_);
        char buf[160];
        int n = total > 0
                    ? std::snprintf(buf, sizeof buf, "records %lld/%lld (%.1f%%)",
                                    static_cast<long long>(line), static_cast<long long>(total),
                                    100.0 * static_cast<double>(line) / static_cast<double>(total))
                    : std::snprintf(buf, sizeof buf, "records %lld", static_cast<long long>(line));
        // The rate is an average since the bar was created, not the current speed.
        const double rate = seconds > 0 ? static_cast<double>(line) / seconds : 0.0;
        n += std::snprintf(buf + n, sizeof buf - n, "  pages %lld  %.0f records/s  %.1f s",
                           static_cast<long long>(pages), rate, seconds);
        std::string text(buf, static_cast<std::size_t>(n));
        const std::size_t width = text.size();
        // The carriage return goes back to the start but erases nothing. If the last text had 60
        // characters and this one has 57, three blanks are added; width_ then keeps 57, the length
        // without the blanks.
        if (width < width_) text.append(width_ - width, ' ');
        width_ = width;
        std::cerr << '\r' << text << std::flush;
    }

    Clock::time_point start_ = Clock::now();
    std::size_t width_ = 0;
};

// "GROUP:FIELD[+FIELD...]" as (group, fields); false when a part is empty.
bool ParseBreak(const std::string& text, std::string& group, qv::Array& fields) {
    // "Client:Name+City" has its colon at 6, so the group is "Client" and the fields start at 7:
    // the plus at 11 ends "Name", and "City" runs to the end. "Client:" and "Client:Name+" fail on
    // an empty field. After a failure, group and fields may be partly filled.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    group = text.substr(0, colon);
    std::size_t start = colon + 1;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string field =
            text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (field.empty()) return false;
        fields.Add(field);
        if (plus == std::string::npos) return true;
        start = plus + 1;
    }
}

// SIGINT and SIGTERM cancel the run through the engine's own cancellation (its pages
// and their files are dropped) instead of killing the process halfway.
volatile std::sig_atomic_t gSenal = 0;

// A handler may do very little without risk of upsetting the code it interrupts, so it just stores
// the number in a sig_atomic_t. Everything else happens where Recibida is asked.
extern "C" void AnotarSenal(int senal) {
    gSenal = senal;
}

// Installs the handler for the lifetime of the object and puts the former ones back at the end.
// The recorded signal is not cleared, so Recibida stays true once a signal has come.
class SenalesDeCancelacion {
  public:
    SenalesDeCancelacion() {
        struct sigaction sa {};
        sa.sa_handler = AnotarSenal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;  // a read of standard input goes on
        sigaction(SIGINT, &sa, &int_);
        sigaction(SIGTERM, &sa, &term_);
    }
    ~SenalesDeCancelacion() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGTERM, &term_, nullptr);
    }
    // A copy would restore the saved handlers when it is destroyed, while the original still
    // relies on its own.
    SenalesDeCancelacion(const SenalesDeCancelacion&) = delete;
    SenalesDeCancelacion& operator=(const SenalesDeCancelacion&) = delete;

    static bool Recibida() { return gSenal != 0; }
    // 128 + the signal, as a shell reports a process ended by it.
    static int CodigoSalida() { return 128 + static_cast<int>(gSenal); }

  private:
    struct sigaction int_ {};
    struct sigaction term_ {};
};

// A file written beside its target and renamed into place once whole, so that a failed
// or interrupted write never leaves a truncated file nor destroys an earlier one. An
// existing target that is no regular file (a device such as /dev/null, a pipe) is written
// in place: renaming a file onto it would replace it. A link is followed, so the file it
// names is replaced, not the link. Written as a stream, or through its descriptor.
class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temporal_.empty()) std::remove(temporal_.c_str());
    }

    // The directory the file is written in, "" for a target written in place.
    static std::string Directory(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "";
        const std::string destino = Destino(path);
        const std::size_t slash = destino.rfind('/');
        return slash == std::string::npos ? "." : slash == 0 ? "/" : destino.substr(0, slash);
    }

    // False with the message printed. `descriptor`: written through Descriptor(), not Stream().
    bool Open(const std::string& path, bool descriptor = false) {
        path_ = path;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (!descriptor) {
                out_.open(path, std::ios::binary);
                return Check();
            }
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd_ >= 0) return true;
            std::cerr << "qvreport: cannot write " << path_ << ": " << std::strerror(errno) << "\n";
            return false;
        }
        const std::string destino = Destino(path);
        replaces_ = ::stat(destino.c_str(), &st) == 0;
        std::string temporal = destino + ".tmp-XXXXXX";
        const int fd = ::mkstemp(temporal.data());
        if (fd < 0) {
            std::cerr << "qvreport: cannot open " << path << ": " << std::strerror(errno) << "\n";
            return false;
        }
        // A new file gets the permissions any file written here would get.
        const mode_t mascara = ::umask(0);
        ::umask(mascara);
        ::fchmod(fd, 0666 & ~mascara);
        temporal_ = temporal;
        destino_ = destino;
        if (descriptor) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
        // Opened as it is (mkstemp made it empty), not truncated: ext4 flushes a file
        // truncated and written again when it is closed (tenths of a second for a large
        // document).
        out_.open(temporal_, std::ios::binary | std::ios::in | std::ios::out);
        return Check();
    }
    std::ostream& Stream() { return out_; }
    int Descriptor() const { return fd_; }
    // Renamed over an earlier file once written.
    bool Replaces() const { return replaces_; }
    // Closes the file and moves it into place, unless `error` (the writer's) or, when
    // `cancelable`, a signal received meanwhile drops it. False with the message printed.
    bool Commit(std::string error, bool cancelable) {
        if (fd_ >= 0) {
            if (::close(fd_) != 0 && error.empty()) error = std::strerror(errno);
            fd_ = -1;
        } else if (error.empty()) {
            out_.close();
            if (!out_) error = std::strerror(errno ? errno : EIO);
        }
        // Written in place, nothing can be dropped.
        if (error.empty() && cancelable && !temporal_.empty() && SenalesDeCancelacion::Recibida()) {
            error = "run canceled";
        }
        if (error.empty() && !temporal_.empty() && std::rename(temporal_.c_str(), destino_.c_str()) != 0) {
            error = std::strerror(errno);
        }
        if (error.empty()) {
            temporal_.clear();
            return true;
        }
        std::cerr << "qvreport: cannot write " << path_ << ": " << error << "\n";
        return false;
    }

  private:
    // The file a link names, or the path itself.
    static std::string Destino(const std::string& path) {
        std::string destino = path;
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            destino = real;
            std::free(real);
        }
        return destino;
    }
    bool Check() {
        if (out_) return true;
        std::cerr << "qvreport: cannot write " << path_ << ": " << std::strerror(errno) << "\n";
        return false;
    }
    std::string path_, temporal_, destino_;
    std::ofstream out_;
    int fd_ = -1;
    bool replaces_ = false;
};

}  // namespace

namespace {

// `cancelable`: a signal received meanwhile drops the file (a document cut short); the
// run's diagnostics and job record describe a cancelled run too, so they are written.
bool WriteFileInto(const std::string& path, const std::function<std::string(std::ostream&)>& escribir,
                   bool cancelable) {
    AtomicFile file;
    if (!file.Open(path)) return false;
    return file.Commit(escribir(file.Stream()), cancelable);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::function<std::string(std::ostream&)>& escribir) {
    return WriteFileInto(path, escribir, true);
}

// Writes the document to standard output or `path`; false (message printed) when the
// file cannot be written or a spooled page cannot be read back.
bool WriteDocument(const std::string& path, qv::TDocumentoRenderizable& doc, bool pretty, int workers) {
    const auto escribir = [&doc, pretty, workers](std::ostream& out) {
        WriteDocumentJson(out, doc, pretty, workers);
        // A page that could not be read back was written empty: the document is not whole.
        if (doc.HasPageSpoolError()) return doc.GetPageSpoolError();
        out.flush();
        return out ? std::string() : std::string(std::strerror(errno ? errno : EIO));
    };
    if (path.empty() || path == "-") {
        const std::string error = escribir(std::cout);
        if (error.empty()) return true;
        std::cerr << "qvreport: " << error << "\n";
        return false;
    }
    return WriteFileAtomically(path, escribir);
}

namespace {

bool WriteJsonFile(const std::string& path, const qv::Hash& content) {
    return WriteFileInto(path, [&content](std::ostream& out) {
        out << qv::JsonWrite(qv::Value(content), true) << "\n";
        return out ? std::string() : std::string(std::strerror(errno ? errno : EIO));
    }, false);
}


std::string Contar(std::int64_t k, const char* uno, const char* varios) {
    return std::to_string(k) + " " + (k == 1 ? uno : varios);
}

// " (page 3)", " (pages 2 to 9)"; nothing for what came before any page.
std::string Paginas(const qv::Hash& entrada) {
    const std::int64_t primera = qv::ValueToInt(entrada.Get("nPrimeraPagina"));
    const std::int64_t n = qv::ValueToInt(entrada.Get("nPaginas"));
    if (primera <= 0) return "";
    if (n <= 1) return " (page " + std::to_string(primera) + ")";
    return " (first on page " + std::to_string(primera) + ", on " + Contar(n, "page", "pages") + ")";
}

// Only warnings ask a user to act; notices (a line hidden by its own condition, an object
// left out by its condition) say what the template asked for, and are listed on request.
void InformarAvisos(const qv::Hash& avisos, bool verbose, bool conDiagnosticos) {
    const std::int64_t n = qv::ValueToInt(avisos.Get("nAvisos"));
    if (verbose) {
        auto listar = [](const qv::Value& lista, const char* tipo, const char* clave) {
            if (const qv::Array* a = lista.ArrayPtr()) {
                for (const qv::Value& v : *a) {
                    const qv::Hash* e = v.HashPtr();
                    if (!e) continue;
                    std::string texto = qv::ValueToText(e->Get(clave));
                    if (e->Has("id")) texto = "object " + qv::ValueToText(e->Get("id")) + " not printed: " + texto;
                    std::cerr << "qvreport: " << tipo << ": " << texto << Paginas(*e) << "\n";
                }
            }
        };
        listar(avisos.Get("aAvisos"), "warning", "cMensaje");
        listar(avisos.Get("aNotas"), "notice", "cMensaje");
        listar(avisos.Get("aObjetosDescartados"), "notice", "motivo");
        if (qv::ValueToBool(avisos.Get("lTruncado")))
            std::cerr << "qvreport: (only the first " << qv::TAvisosRun::kMaxDistintos
                      << " distinct entries of each kind are listed)\n";
        std::cerr << "qvreport: " << Contar(n, "warning", "warnings") << ", "
                  << Contar(qv::ValueToInt(avisos.Get("nNotas")) + qv::ValueToInt(avisos.Get("nObjetosDescartados")),
                            "notice", "notices")
                  << "\n";
        return;
    }
    if (n == 0) return;
    std::cerr << "qvreport: " << Contar(n, "warning", "warnings")
              << (conDiagnosticos ? " (listed in the diagnostics file)" : " (--diagnostics FILE lists them; -v shows them)")
              << "\n";
}

// The cores this process may run on: its CPU affinity, within a cgroup's CPU quota.
int AvailableCores() {
    int cores = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(1, CPU_COUNT(&set));
    std::ifstream max("/sys/fs/cgroup/cpu.max");
    std::string quota;
    long long period = 0;
    if (max >> quota >> period && quota != "max" && period > 0) {
        const long long q = std::atoll(quota.c_str());
        if (q > 0) cores = std::min<long long>(cores, std::max<long long>(1, (q + period - 1) / period));
    }
    return cores;
}

int RunReport(const RunOptions& o) {
    const SenalesDeCancelacion senales;
    std::string error, group;
    const bool bursting = !o.burstDir.empty();
    const std::string format = bursting ? (o.draw.format.empty() ? "pdf" : o.draw.format)
                                        : OutputFormat(o.outFile, o.draw.format);
    if (bursting && (!o.outFile.empty() || (format != "pdf" && format != "json"))) {
        std::cerr << "qvreport: --burst writes one file per document into its directory: "
                  << (o.outFile.empty() ? "its --format is pdf or json" : "-o is not used with it") << "\n";
        return kExitUsage;
    }
    std::int64_t shardK = 0, shardN = 1;
    if (!o.shard.empty()) {
        const std::size_t slash = o.shard.find('/');
        char* end = nullptr;
        shardK = std::strtoll(o.shard.c_str(), &end, 10);
        const bool okK = end == o.shard.c_str() + slash;
        shardN = slash == std::string::npos ? 0 : std::strtoll(o.shard.c_str() + slash + 1, &end, 10);
        if (slash == std::string::npos || !okK || *end != '\0' || shardN < 1 || shardK < 0 || shardK >= shardN) {
            std::cerr << "qvreport: --shard " << o.shard << ": give K/N with 0 <= K < N (0/4 is the first of four)\n";
            return kExitUsage;
        }
    }
    if (format.empty()) {
        std::cerr << "qvreport: " << UnknownFormatMessage(o.outFile) << "\n";
        return kExitUsage;
    }
    if (!bursting && !CheckDrawOptions(o.outFile, format, o.draw, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    // A document, often megabytes, is no use on a terminal; "-o -" still asks for it.
    if (!bursting && o.outFile.empty() && ::isatty(1)) {
        std::cerr << "qvreport: standard output is a terminal: name the output with -o report.pdf "
                     "(or .json, .svg, .png), or -o - to print the document here\n";
        return kExitUsage;
    }
    qv::Hash data;
    qv::Array breakFields;
    if (!o.breakSpec.empty()) ParseBreak(o.breakSpec, group, breakFields);  // checked when parsed
    qv::TQvEngine engine;
    // Data may come in Windows-1252; the document is JSON and so always UTF-8.
    engine.SetEncoding(o.encoding == "win" ? "WINDOWS-1252" : "UTF-8", "UTF-8");
    // Logical documents read a data file as a stream, holding only the documents in
    // flight; what needs every record at once (a job record, the checks of --strict, the
    // tables' data of one JSON document, sample rows) reads it whole.
    DataStream stream;
    const bool mayStream = !o.dataFile.empty() && o.dataFile != "-" && o.jobFile.empty() && !o.strict &&
                           !o.sampleData && !o.noBreak && (bursting || format != "json");
    if (!RestrictFileAccess(*engine.oAccesoFicheros, {o.templateFile, o.dataFile}, o.roots, error) ||
        !SetTemplateSource(engine, o.templateFile, error) || (mayStream && !stream.Scan(o.dataFile, error)) ||
        (!stream.Streamable() && !o.dataFile.empty() && !ReadDataFile(o.dataFile, data, error))) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    if (o.strict) {
        std::string text = engine.GetPlantillaContent();
        if (o.templateFile != "-" && !ReadInputFile(o.templateFile, text, error)) {
            std::cerr << "qvreport: " << error << "\n";
            return kExitUsage;
        }
        if (!CheckBeforeRun(text, data)) {
            std::cerr << "qvreport: --strict: the template has errors (qvreport check lists them); nothing was run\n";
            return kExitStrict;
        }
    }
    engine.OpenJob();
    if (!o.diagnosticsFile.empty()) engine.SetInputDiagnostics(true);
    if (stream.Streamable()) {
        if (o.verbose) {
            std::cerr << "qvreport: " << o.dataFile << ": " << stream.Records() << " records of " << stream.Group()
                      << " read as a stream\n";
        }
        stream.SendHeader(engine, o.encoding == "win");
        engine.SetFuenteDetalle(stream.Group(), stream.Source(o.encoding == "win"), stream.Records());
    } else {
        SendDataFile(engine, data, o.encoding == "win");
    }
    if (o.firstLabel > 0) engine.SetEtiquetaInicial(qv::Value::Int(o.firstLabel));
    if (o.sampleData) engine.SetDatosMuestra(true);
    for (const std::string& ask : o.asks) {
        const std::size_t eq = ask.find('=');
        engine.SetAskStringValue(ask.substr(0, eq), ask.substr(eq + 1));
    }
    if (o.noBreak) {
        engine.DisableLogicalDocumentBreak();
    } else if (!group.empty()) {
        engine.SetLogicalDocumentBreak(group, breakFields);
    }
    std::unique_ptr<BurstWriter> burst;
    if (bursting || !o.shard.empty()) {
        if (engine.hLogicalDocumentBreak.empty() || engine.lLogicalDocumentBreakDisabled) {
            std::cerr << "qvreport: " << (bursting ? "--burst" : "--shard")
                      << " needs logical documents: the template's break (hLogicalDocumentBreak) or --break "
                         "GROUP:FIELD\n";
            return kExitUsage;
        }
        engine.SetParticionDocumentos(shardK, shardN);
    }
    const int jobs = o.jobs > 0 ? o.jobs : AvailableCores();
    engine.SetTrabajosDocumentosLogicos(jobs);
    if (bursting) {
        burst = std::make_unique<BurstWriter>(o.burstDir, format, o.burstName, o.pretty, o.draw, jobs);
        if (!burst->Open(error)) {
            std::cerr << "qvreport: " << error << "\n";
            return kExitUsage;
        }
        // Drawn on the thread that composed it; named and indexed in stream order.
        engine.SetPreparacionDocumentosLogicos(
            [&burst](qv::TQvEngine::TDocumentoLogico& d, int worker) { burst->Prepare(d, worker); });
        engine.SetDestinoDocumentosLogicos(
            [&burst, &o](qv::TQvEngine::TDocumentoLogico& d) { return burst->Write(d) || !o.failFast; });
    }
    // One PDF of logical documents is drawn while they are made: the next documents are
    // composed meanwhile, and nothing waits for the whole run.
    const bool breakActive = !engine.hLogicalDocumentBreak.empty() && !engine.lLogicalDocumentBreakDisabled;
    AtomicFile pdfFile;
    std::unique_ptr<PdfAsMade> asMade;
    std::unique_ptr<PdfPagesAsMade> pagesAsMade;
    const bool pdfAsMade =
        !bursting && format == "pdf" && o.draw.pages.empty() && !o.strict && !o.outFile.empty() && o.outFile != "-";
    if (pdfAsMade && breakActive) {
        if (!pdfFile.Open(o.outFile)) return kExitUsage;
        asMade = std::make_unique<PdfAsMade>();
        engine.SetAnexadoDocumentosLogicos([&asMade, &pdfFile](qv::TDocumentoRenderizable& d, std::string& e) {
            return asMade->Add(d, pdfFile.Stream(), e);
        });
    }
    // Drawn pages do not show the tables' data.
    if (format != "json") engine.SetDatosTabulares(false);
    if (pdfAsMade && !breakActive) {
        // One report: its pages are drawn on a second thread while the next are made.
        if (!pdfFile.Open(o.outFile)) return kExitUsage;
        pagesAsMade = std::make_unique<PdfPagesAsMade>(pdfFile.Stream());
        engine.SetEntregaPaginas([&pagesAsMade](const qv::TDocumentoRenderizable& d, const qv::Hash& page,
                                                const std::vector<std::int64_t>& marked) {
            return pagesAsMade->Offer(d, page, marked);
        });
    }
    // One report's JSON in a file: its pages are written on a second thread while the next
    // are made, into a file beside the document (a target written in place has none:
    // the temporary directory's). Without that file the document is written after the run.
    AtomicFile jsonFile;
    std::unique_ptr<JsonPagesAsMade> jsonAsMade;
    if (!bursting && format == "json" && !breakActive && !o.strict && !o.outFile.empty() && o.outFile != "-") {
        std::string dir = AtomicFile::Directory(o.outFile);
        auto pages = std::make_unique<JsonPagesAsMade>(o.pretty);
        if (pages->Open(dir.empty() ? qv::TempDirectory() : dir, error)) {
            if (!jsonFile.Open(o.outFile, true)) return kExitUsage;
            jsonAsMade = std::move(pages);
            engine.SetEntregaPaginas([&jsonAsMade](const qv::TDocumentoRenderizable& d, const qv::Hash& page,
                                                   const std::vector<std::int64_t>& marked) {
                return jsonAsMade->Offer(d, page, marked);
            });
        } else if (o.verbose) {
            std::cerr << "qvreport: " << error << ": the document is written after the run\n";
        }
    }
    ProgressBar bar;
    const bool showProgress = !o.noProgress && (o.progress || ::isatty(2));
    // Always a callback: it is where a signal turns into the engine's cancellation.
    const qv::Value dibujar = bar.Callback();
    engine.SetProgressCallback(qv::Value(qv::Callable([&](std::span<const qv::Value> a) {
        if (SenalesDeCancelacion::Recibida()) return qv::Value(false);
        if (showProgress) dibujar.Call(a);
        return qv::Value(true);
    })));

    std::shared_ptr<qv::TDocumentoRenderizable> doc = engine.RunEngine();
    bar.Finish();
    int code = kExitOk;
    // Strict: a formula error that reached the document fails the run, and nothing is written.
    if (doc && o.strict) {
        std::size_t errores = 0;
        for (const qv::Value& a : engine.GetWarningDiagnostics().Get("aAvisos").AsArray()) {
            const std::string_view m = a.AsHash().Get("cMensaje").AsStringView();
            if (m.rfind("Error de formula", 0) != 0) continue;
            if (++errores <= 20) std::cerr << "qvreport: --strict: " << m << "\n";
        }
        if (errores > 0) {
            std::cerr << "qvreport: --strict: " << errores << " formula error" << (errores == 1 ? "" : "s")
                      << " in the document; nothing was written\n";
            engine.End();
            return kExitStrict;
        }
    }
    double writeMs = 0;
    qv::Hash renderDiagnostics;
    if (burst) burst->ReportDrawing();
    if (doc && burst) {
        std::cerr << "qvreport: --burst: " << burst->Written() << " document" << (burst->Written() == 1 ? "" : "s")
                  << " written to " << o.burstDir << (burst->Failed() ? ", " + std::to_string(burst->Failed()) +
                                                                           " failed (listed in index.jsonl)"
                                                                     : std::string())
                  << "\n";
        if (burst->Failed()) code = kExitNoDocument;
    } else if (burst && burst->Failed()) {
        std::cerr << "qvreport: --burst --fail-fast: stopped at the first document that failed\n";
        code = kExitNoDocument;
    } else if (doc && asMade) {
        const Clock::time_point start = Clock::now();
        const std::string error = asMade->Finish(pdfFile.Stream());
        renderDiagnostics = asMade->Diagnostics().ToHash();
        ReportDrawing(asMade->Diagnostics());
        if (!asMade->HasPages()) {
            std::cerr << "qvreport: " << error << "\n";
            code = kExitUsage;
        } else if (!pdfFile.Commit(error, true)) {
            code = SenalesDeCancelacion::Recibida() ? SenalesDeCancelacion::CodigoSalida() : kExitUsage;
        }
        writeMs = SecondsSince(start) * 1000.0;
    } else if (doc && pagesAsMade) {
        const Clock::time_point start = Clock::now();
        const std::string error =
            doc->TotalPaginas() == 0 ? std::string("the document has no pages") : pagesAsMade->Finish(*doc);
        renderDiagnostics = pagesAsMade->Diagnostics().ToHash();
        ReportDrawing(pagesAsMade->Diagnostics());
        if (!pdfFile.Commit(error, true)) {
            code = SenalesDeCancelacion::Recibida() ? SenalesDeCancelacion::CodigoSalida()
                   : doc->HasPageSpoolError()        ? kExitNoDocument
                                                     : kExitUsage;
        }
        writeMs = SecondsSince(start) * 1000.0;
    } else if (doc && jsonAsMade) {
        const Clock::time_point start = Clock::now();
        if (!jsonFile.Commit(jsonAsMade->Finish(*doc, jsonFile.Descriptor(), jsonFile.Replaces()), true)) {
            code = SenalesDeCancelacion::Recibida() ? SenalesDeCancelacion::CodigoSalida()
                   : doc->HasPageSpoolError()        ? kExitNoDocument
                                                     : kExitUsage;
        }
        writeMs = SecondsSince(start) * 1000.0;
    } else if (doc && format != "json") {
        const Clock::time_point start = Clock::now();
        code = WriteDrawnDocument(*doc, o.outFile, format, o.draw, renderDiagnostics);
        if (code != kExitOk && SenalesDeCancelacion::Recibida()) code = SenalesDeCancelacion::CodigoSalida();
        writeMs = SecondsSince(start) * 1000.0;
    } else if (doc) {
        const Clock::time_point start = Clock::now();
        if (!WriteDocument(o.outFile, *doc, o.pretty, jobs)) {
            code = SenalesDeCancelacion::Recibida() ? SenalesDeCancelacion::CodigoSalida()
                   : doc->HasPageSpoolError()        ? kExitNoDocument
                                                     : kExitUsage;
        }
        writeMs = SecondsSince(start) * 1000.0;
    } else {
        std::cerr << "qvreport: "
                  << (engine.WasCanceled()        ? std::string("run canceled")
                      : engine.cLastError.empty() ? std::string("no document")
                                                  : engine.cLastError)
                  << "\n";
        code = SenalesDeCancelacion::Recibida() ? SenalesDeCancelacion::CodigoSalida() : kExitNoDocument;
    }
    // Read before End, which ends the document and resets the engine.
    const qv::Hash avisos = engine.GetWarningDiagnostics();
    InformarAvisos(avisos, o.verbose, !o.diagnosticsFile.empty());
    if (!o.diagnosticsFile.empty()) {
        qv::Hash output{{"nWriteMs", qv::Value::Num(writeMs, 3)}};
        // Pages written (or drawn) while the run made them.
        if (jsonAsMade || pagesAsMade) {
            output.Set("nPagesAsMade", qv::Value::Int(jsonAsMade ? jsonAsMade->Taken() : pagesAsMade->Taken()));
        }
        qv::Hash diagnostics{
            {"cLastError", engine.cLastError},
            {"lCanceled", engine.WasCanceled()},
            {"hPaginationDiagnostics", engine.GetPaginationDiagnostics()},
            {"hPerformanceDiagnostics", engine.GetPerformanceDiagnostics()},
            {"hInputDiagnostics", engine.GetInputDiagnostics()},
            {"hWarningDiagnostics", avisos},
            {"hOutputDiagnostics", output}};
        if (!renderDiagnostics.empty()) diagnostics.Set("hRenderDiagnostics", renderDiagnostics);
        if (!WriteJsonFile(o.diagnosticsFile, diagnostics)) code = kExitUsage;
    }
    if (!o.jobFile.empty() && !WriteJsonFile(o.jobFile, engine.CloseJob())) code = kExitUsage;
    engine.End();
    // A cancelled run says so whatever else was asked for.
    return SenalesDeCancelacion::Recibida() ? SenalesDeCancelacion::CodigoSalida() : code;
}

}  // namespace

void AddRunCommand(CLI::App& app, Action& action) {
    auto o = std::make_shared<RunOptions>();
    CLI::App* cmd = app.add_subcommand(
        "run", "Run a template on a data file and write the document as JSON, or draw it (PDF, SVG, PNG)");
    AddJobInputOptions(cmd, o->templateFile, o->dataFile, o->encoding);
    AddRootOption(cmd, o->roots);
    cmd->add_flag("--sample-data", o->sampleData,
                  "Tables without detail data print four invented sample rows (a design preview)");
    cmd->add_option("-o,--output", o->outFile,
                    "Write the document here instead of standard output (.json; .pdf, .svg, .png draw it)");
    AddDrawOptions(cmd, o->draw);
    cmd->add_flag("--pretty", o->pretty, "Indent the document");
    cmd->add_option("--first-label", o->firstLabel, "First label slot of the first sheet (1-based)")
        ->check(CLI::Validator(
            [](std::string& s) {
                std::int64_t n = 0;
                const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
                return ec == std::errc() && end == s.data() + s.size() && n >= 1
                           ? std::string()
                           : "expected a whole number from 1";
            },
            "N"));
    cmd->add_option("--ask", o->asks, "Answer an ask-string: KEY=VALUE (KEY is its key or prompt)")
        ->check(CLI::Validator(
            [](std::string& s) {
                return s.find('=') == std::string::npos ? "expected KEY=VALUE" : std::string();
            },
            "KEY=VALUE"));
    CLI::Option* brk =
        cmd->add_option("--break", o->breakSpec, "Logical document break: GROUP:FIELD[+FIELD...]")
            ->check(CLI::Validator(
                [](std::string& s) {
                    std::string group;
                    qv::Array fields;
                    return ParseBreak(s, group, fields) ? std::string()
                                                        : "expected GROUP:FIELD[+FIELD...]";
                },
                "GROUP:FIELD[+FIELD...]"));
    cmd->add_flag("--no-break", o->noBreak, "Disable the template's logical document break")
        ->excludes(brk);
    cmd->add_flag("-v,--verbose", o->verbose, "List every warning and notice on standard error");
    cmd->add_option("--burst", o->burstDir,
                    "Write each logical document to its own file in DIR (PDF, or --format json) and list them in "
                    "DIR/index.jsonl (file, name, first record, pages, bytes, SHA-256)");
    cmd->add_option("--burst-name", o->burstName,
                    "Formula over a document's first record naming its file (default: the break fields' values)");
    cmd->add_flag("--fail-fast", o->failFast, "With --burst: stop at the first document that fails");
    cmd->add_option("--jobs", o->jobs,
                    "Logical documents composed (and with --burst drawn) on N threads at once, the output the "
                    "same as with 1 (default: one for each core)")
        ->check(CLI::Range(1, 256));
    cmd->add_option("--shard", o->shard,
                    "Only shard K of N of the logical documents (K/N, 0 <= K < N): contiguous runs of documents "
                    "balanced by records, the same from the same data on any machine");
    cmd->add_flag("--strict", o->strict,
                  "Check the template first (as qvreport check does) and fail with exit 3 on its errors, or when a "
                  "formula error reaches the document (nothing is written then)");
    cmd->add_option("--job", o->jobFile, "Also write the job record to this file");
    cmd->add_option("--diagnostics", o->diagnosticsFile,
                    "Also write the run's diagnostics to this file");
    CLI::Option* on =
        cmd->add_flag("--progress", o->progress, "Show a progress bar on standard error");
    cmd->add_flag("--no-progress", o->noProgress,
                  "No progress bar (the default when standard error is not a terminal)")
        ->excludes(on);
    cmd->callback([o, &action] { action = [o] { return RunReport(*o); }; });
}

}  // namespace qvreport
