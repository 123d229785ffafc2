// A renderable document of 2,000 pages of 50 renderable records, built with and without
// page spooling, then read back page by page. Each run happens in a child process so that
// its peak resident memory (getrusage) is its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"

namespace {

// 2,000 pages of 50 records are 100,000 objects, the total that BuildAndRead checks after reading
// back.
constexpr int kPages = 2000;
constexpr int kRecordsPerPage = 50;

using Clock = std::chrono::steady_clock;

// About fifty entries, the shape of a text record on a page.
qv::Hash RenderRecord(int page, int i) {
    // Makes the id and the text unique: page 3, record 7 gives "tabla_detalle_r3_7_text". Most of
    // the other entries are the same in every record.
    const std::string n = std::to_string(page) + "_" + std::to_string(i);
    qv::Hash h;
    h.reserve(50);
    h.Append("id", "tabla_detalle_r" + n + "_text")
        .Append("tipo", "texto")
        .Append("x", qv::Value::Num(10.5, 2))
        .Append("y", qv::Value::Num(20.0 + i * 4.5, 2))
        .Append("ancho", qv::Value::Num(95.25, 2))
        .Append("alto", qv::Value::Num(4.23, 2))
        .Append("rotacion", 0)
        .Append("rotacionOriginal", 0)
        .Append("ordenOriginal", i)
        .Append("capa", "principal")
        .Append("zIndex", i)
        .Append("opacidad", 100)
        .Append("sombraTamano", 0)
        .Append("sombraTransparencia", 0)
        .Append("sombraColor", "#000000")
        .Append("texto", "Articulo " + n + " descripcion de la linea de detalle")
        .Append("formula", "LINEAS.TEXTO")
        .Append("fuente", "Arial")
        .Append("tamano", 10)
        .Append("negrita", false)
        .Append("cursiva", false)
        .Append("subrayado", false)
        .Append("tachado", false)
        .Append("color", "#000000")
        .Append("colorFondo", "transparent")
        .Append("colorBorde", "transparent")
        .Append("grosorBorde", 0)
        .Append("alineacion", "izquierda")
        .Append("alineacionVertical", "superior")
        .Append("interlineado", 0)
        .Append("espaciadoParrafo", 0)
        .Append("ajusteLinea", true)
        .Append("permiteSaltoPagina", false)
        .Append("paddingSuperior", qv::Value::Num(0.5, 1))
        .Append("paddingInferior", qv::Value::Num(0.5, 1))
        .Append("paddingIzquierdo", 1)
        .Append("paddingDerecho", 1)
        .Append("grupoFlujoTexto", "")
        .Append("alturaLineaFlujoTexto", 0)
        .Append("alturaSuprimidaFlujoTexto", 0)
        .Append("conservarParrafosVacios", false)
        .Append("visible", true)
        .Append("autoAjuste", false)
        .Append("recortar", true)
        .Append("radioBorde", 0)
        .Append("estiloBorde", "solido")
        .Append("mascara", "")
        .Append("idOrigenPaginacion", "")
        .Append("nPaginaContinuacion", 0)
        .Append("finalesParrafo", qv::Array{true});
    return h;
}

// Crosses the pipe as raw bytes, so it must stay trivially copyable: a std::string or a pointer in
// it would mean nothing in the parent. It starts with ok false, so an unfilled result counts as
// failed.
struct RunResult {
    double appendSeconds = 0;  // AddPagina calls only, not building the records
    double readSeconds = 0;
    long startRssKb = 0;
    long peakRssKb = 0;
    std::int64_t objects = 0;
    bool ok = false;
};

// A high-water mark for the whole process: it never falls when memory is freed, so two phases can
// only be told apart by running them in separate processes. On Linux the unit is kilobytes.
long PeakRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Builds the whole document, reads each page back and checks the object count. The two phases are
// timed apart.
RunResult BuildAndRead(bool spool) {
    RunResult r;
    // Taken before the document exists, so the growth figure leaves out what the process had
    // already reached.
    r.startRssKb = PeakRssKb();
    qv::TDocumentoRenderizable doc(210, 297);
    // Switched on before the first page is added, so the whole document is built in the same mode.
    if (spool) doc.EnablePageSpooling();
    Clock::duration append{};
    for (int p = 1; p <= kPages; ++p) {
        qv::Array objects;
        objects.reserve(kRecordsPerPage);
        for (int i = 0; i < kRecordsPerPage; ++i) objects.Add(RenderRecord(p, i));
        // The clock starts once the page's records are ready, so only AddPagina is summed.
        const auto t0 = Clock::now();
        doc.AddPagina(objects);
        append += Clock::now() - t0;
    }
    const auto t1 = Clock::now();
    std::int64_t objects = 0;
    // Page numbers start at 1. Summing the sizes uses each page read, and the sum serves as the
    // check below.
    for (int p = 1; p <= doc.TotalPaginas(); ++p) {
        objects += static_cast<std::int64_t>(doc.GetPagina(p).Get("objetos").AsArray().size());
    }
    r.readSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    r.appendSeconds = std::chrono::duration<double>(append).count();
    r.objects = objects;
    // Besides the spool error and the object count, the mode is compared with the one asked for,
    // so a document that left spooling on the way isn't reported as a spooling result.
    r.ok = !doc.HasPageSpoolError() && objects == std::int64_t{kPages} * kRecordsPerPage &&
           doc.IsPageSpooling() == spool;
    // Read after both phases and before End, so the peak covers building and reading.
    r.peakRssKb = PeakRssKb();
    doc.End();
    return r;
}

// Runs BuildAndRead in a child process and returns what it measured.
bool RunInChild(bool spool, RunResult& out) {
    // fds[0] is the read end and fds[1] the write end; after the fork each process closes the one
    // it doesn't use.
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(fds[0]);
        const RunResult r = BuildAndRead(spool);
        // The struct is far smaller than PIPE_BUF, so it goes through in one piece. The child then
        // leaves with _exit, which skips the exit handlers and the stdio buffers inherited from
        // the parent; a normal exit could print buffered output twice.
        const ssize_t written = ::write(fds[1], &r, sizeof r);
        ::_exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    ::close(fds[1]);
    // Blocks until the child has written or died. The parent's copy of the write end must be
    // closed by now, or a child that crashed would leave this read waiting forever.
    const ssize_t got = ::read(fds[0], &out, sizeof out);
    ::close(fds[0]);
    // Waiting also reaps the child, so no zombie stays behind between iterations.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A full result is not enough: the child must also have ended by itself with status 0, which
    // rules out death by a signal.
    return got == static_cast<ssize_t>(sizeof out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_RenderDocument(benchmark::State& state) {
    const bool spool = state.range(0) != 0;
    // Declared outside the loop and overwritten by each run, so the counters below describe the
    // last iteration, while the reported time covers all of them.
    RunResult r;
    for (auto _ : state) {
        // Leaves before the counters are computed, so a failed run never divides by its zero
        // times.
        if (!RunInChild(spool, r) || !r.ok) {
            state.SkipWithError("the document run failed");
            return;
        }
        // Only the two timed phases count; the fork, the building of the records and the wait are
        // left out.
        state.SetIterationTime(r.appendSeconds + r.readSeconds);
    }
    state.SetLabel(spool ? "spooling" : "in memory");
    // 2,000 pages appended in 0.5 s show as 4,000 pages per second.
    state.counters["append_pages_per_s"] = kPages / r.appendSeconds;
    state.counters["read_pages_per_s"] = kPages / r.readSeconds;
    state.counters["pages_per_s"] = kPages / (r.appendSeconds + r.readSeconds);
    state.counters["peak_rss_MB"] = static_cast<double>(r.peakRssKb) / 1024.0;
    state.counters["rss_growth_MB"] = static_cast<double>(r.peakRssKb - r.startRssKb) / 1024.0;
}
// Runs once in memory (0) and once spooled (1). UseManualTime is what makes the library take the
// time given to SetIterationTime instead of its own clock.
BENCHMARK(BM_RenderDocument)
    ->ArgName("spool")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
