// One file per logical document, and the index of what was written.
#include "tools/qvreport/Burst.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/Sha256.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/render/TRenderizador.h"

namespace qvreport {

std::string SafeFileName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127. In the "C" locale each byte of a UTF-8 letter is replaced by itself, so "Año 1"
        // becomes "A__o_1".
        const unsigned char u = static_cast<unsigned char>(c);
        out += std::isalnum(u) || c == '.' || c == '-' || c == '_' ? c : '_';
    }
    while (!out.empty() && out[0] == '.') out.erase(0, 1);
    // The limit covers the name alone: the extension and a suffix such as "-2" are added later by
    // UniqueFileName.
    if (out.size() > 100) out.resize(100);
    return out.empty() ? "documento" : out;
}

std::string UniqueFileName(const std::string& name, const std::string& extension, std::set<std::string>& used) {
    std::string candidate = name + extension;
    // With "ana.pdf" in use, "Ana" gives "Ana-2.pdf". Each numbered candidate is looked up too, so
    // a document really named "Ana-2" earlier pushes this one to "Ana-3.pdf".
    for (int n = 2; used.contains(qv::LowerCase(candidate)); ++n) candidate = name + "-" + std::to_string(n) + extension;
    used.insert(qv::LowerCase(candidate));
    return candidate;
}

// A worker count of zero or less still gives one slot. The slots start empty, and Prepare fills
// one when its worker first draws.
BurstWriter::BurstWriter(std::string dir, std::string format, std::string nameFormula, bool pretty,
                         const DrawOptions& draw, int workers)
    : dir_(std::move(dir)), format_(std::move(format)), nameFormula_(std::move(nameFormula)), pretty_(pretty),
      draw_(draw), renderers_(static_cast<std::size_t>(std::max(1, workers))) {}

// Reads the renderers without a lock, so call it once the workers have stopped drawing.
void BurstWriter::ReportDrawing() const {
    qv::render::TDiagnosticoRender all;
    bool drawn = false;
    for (const auto& r : renderers_) {
        // An empty slot is a worker that drew nothing; when they are all empty, as with JSON,
        // nothing is reported.
        if (!r) continue;
        all.Sumar(r->GetDiagnostico());
        drawn = true;
    }
    if (drawn) qvreport::ReportDrawing(all);
}

// What is still in pending_ was neither moved into place nor removed by Write. Removal errors are
// ignored, as a destructor must not throw.
BurstWriter::~BurstWriter() {
    if (evaluator_) evaluator_->End();
    std::error_code ec;
    for (const std::string& path : pending_) std::filesystem::remove(path, ec);
}

// Call it before Write, which needs both the index stream and the evaluator made here. An existing
// directory is accepted, but an index already in it is emptied.
bool BurstWriter::Open(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec || !std::filesystem::is_directory(dir_)) {
        error = "--burst: cannot make the directory " + dir_ + (ec ? ": " + ec.message() : "");
        return false;
    }
    index_.open(dir_ + "/index.jsonl", std::ios::binary | std::ios::trunc);
    if (!index_) {
        error = "--burst: cannot write " + dir_ + "/index.jsonl";
        return false;
    }
    // Without a formula the evaluator stays null, and Write takes the name from cNombre.
    if (!nameFormula_.empty()) evaluator_ = qv::TFabricaEvaluador::Crear();
    return true;
}

void BurstWriter::Prepare(qv::TQvEngine::TDocumentoLogico& d, int worker) {
    if (!d.oDocumento) return;  // its error goes to the index as it is
    // Named by its place in the stream: unique while the run lasts, whatever its final name.
    const std::string path = dir_ + "/.qvreport-burst-" + std::to_string(d.nIndice + 1) + "." + format_;
    {
        // Listed before the file is created, so one left half written is removed too. The lock
        // covers the set alone, and drawing goes on outside it in parallel.
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.insert(path);
    }
    bool ok;
    if (format_ == "json") {
        ok = WriteDocument(path, *d.oDocumento, pretty_);
    } else {
        // at() throws for a worker number outside the count given to the constructor. No lock is
        // needed, as each worker touches its own slot.
        std::unique_ptr<qv::TRenderizador>& renderer = renderers_.at(static_cast<std::size_t>(worker));
        if (!renderer) renderer = std::make_unique<qv::TRenderizador>();
        ok = WriteDrawnDocumentWith(*renderer, *d.oDocumento, path, format_, draw_) == kExitOk;
    }
    if (!ok) {
        // Results travel to Write inside hPreparacion. On failure cTemporal is not set, so Write
        // does not touch the partial file; it stays in pending_ for the destructor.
        d.hPreparacion.Set("cError", "cannot write " + path);
    } else {
        std::ifstream in(path, std::ios::binary);
        qv::Sha256 sha;
        std::uint64_t bytes = 0;
        char buf[65536];
        // The last read usually comes up short and fails, yet its bytes count: 70000 bytes arrive
        // as 65536 and then 4464, which gcount still reports.
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            sha.Add(std::string_view(buf, static_cast<std::size_t>(in.gcount())));
            bytes += static_cast<std::uint64_t>(in.gcount());
        }
        d.hPreparacion.Set("cTemporal", path);
        d.hPreparacion.Set("nPaginas", qv::Value::Int(d.oDocumento->TotalPaginas()));
        d.hPreparacion.Set("nBytes", qv::Value::Int(static_cast<std::int64_t>(bytes)));
        d.hPreparacion.Set("cSha256", sha.Hex());
    }
    d.oDocumento.reset();  // drawn: its pages need not wait for its turn in memory
}

bool BurstWriter::Write(qv::TQvEngine::TDocumentoLogico& d) {
    std::string name = d.cNombre;
    if (evaluator_) name = qv::ValueToText(evaluator_->Evaluar(qv::Value(nameFormula_), qv::Value(d.hPrimerRegistro)));
    // The name is taken before errors are looked at, so numbering follows the stream alone. Of two
    // documents called "Ana", the second is "Ana-2.pdf" even if the first failed or belongs to
    // another shard, and shards agree on names.
    const std::string file = UniqueFileName(SafeFileName(qv::Trim(name)), "." + format_, used_);
    if (d.lOtraParticion) return true;  // another shard's file: its name is taken, nothing is written
    qv::Hash line{{"cFichero", file},
                  {"cNombre", name},
                  {"nDocumento", qv::Value::Int(d.nIndice + 1)},
                  {"nPrimerRegistro", qv::Value::Int(d.nPrimerRegistro)},
                  {"nUltimoRegistro", qv::Value::Int(d.nUltimoRegistro)},
                  {"hPrimerRegistro", d.hPrimerRegistro}};
    // Gives "" for a key that is absent or not text, so an empty result means "not set" below.
    const auto prepared = [&d](const char* key) {
        const qv::Value v = d.hPreparacion.Get(key);
        return v.IsString() ? std::string(v.AsStr().str()) : std::string();
    };
    std::string error = d.cError;
    // An error from composing the document comes before one from preparing it.
    if (error.empty()) error = prepared("cError");
    const std::string temporal = prepared("cTemporal");
    if (error.empty() && temporal.empty()) error = "the document was not prepared";
    if (!temporal.empty()) {
        const std::string path = dir_ + "/" + file;
        std::error_code ec;
        if (error.empty()) {
            // Source and target share a directory, so this is a move within one file system and
            // not a copy.
            std::filesystem::rename(temporal, path, ec);
            if (ec) error = "cannot write " + path + ": " + ec.message();
        }
        if (error.empty()) {
            for (const char* key : {"nPaginas", "nBytes", "cSha256"}) line.Set(key, d.hPreparacion.Get(key));
        } else {
            // A document that has an error leaves no file behind, even if one was prepared.
            std::filesystem::remove(temporal, ec);
        }
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Moved or removed by now, so the destructor has no more to do with it.
        pending_.erase(temporal);
    }
    if (!error.empty()) {
        // Cleared so that the index names no file that was not put in place; the record range and
        // the name stay, to tell which document failed.
        line.Set("cFichero", "");
        line.Set("cError", error);
        std::cerr << "qvreport: --burst: document " << d.nIndice + 1 << " (" << name << "): " << error << "\n";
        ++failed_;
    } else {
        ++written_;
    }
    index_ << qv::JsonWrite(qv::Value(line)) << "\n";
    // Flushed line by line, so a run that stops early leaves an index of the documents handled so
    // far.
    index_.flush();
    return error.empty();
}

}  // namespace qvreport
