// `qvreport merge DIR... -o OUT.pdf`: the documents of one or more burst directories
// (shards of one stream, say) joined in stream order into one output, drawn once, so
// that fonts and pictures are shared as in a single run.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {
namespace {

// Joins the documents of several burst directories into one output. Parsing the command line only
// stores an action; when it runs, each directory's index is read into one map keyed by document
// number, so a bad row or a duplicate number stops the merge before a document is opened. Walking
// that map in ascending key order gives stream order, however the directories were listed. Each
// document is loaded, appended to a single accumulating document and released, and the accumulated
// one is written once at the end.
struct MergeOptions {
    std::vector<std::string> dirs;
    std::string outFile;
    bool pretty = false;
    DrawOptions draw;
};

struct Entry {
    std::string path;  // the document's file
    std::string dir;
};

// Anything but a string reads as empty text, so callers cover a wrong type and an empty value with
// one test.
std::string Text(const qv::Hash& h, const char* key) {
    const qv::Value v = h.Get(key);
    return v.IsString() ? std::string(v.AsStr().str()) : std::string();
}

// Reads DIR/index.jsonl into `entries` by document number; false (message printed) on
// what makes the merge impossible. Documents that failed in the burst are counted.
bool ReadIndex(const std::string& dir, std::map<std::int64_t, Entry>& entries, int& failed) {
    std::string text, error;
    const std::string index = dir + "/index.jsonl";
    if (!ReadInputFile(index, text, error)) {
        std::cerr << "qvreport: merge: " << error << " (is " << dir << " a directory written by run --burst?)\n";
        return false;
    }
    std::size_t start = 0;
    // The counter also advances on blank rows and failed documents, so messages give the row's
    // real place in the index.
    for (int line = 1; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        // A last row without a newline runs to the end of the text; start then lands one past the
        // size and the loop ends.
        if (end == std::string::npos) end = text.size();
        const std::string_view row(text.data() + start, end - start);
        start = end + 1;
        if (row.empty()) continue;
        const qv::JsonReadResult json = qv::JsonRead(row);
        const qv::Hash* h = json.ok ? json.value.HashPtr() : nullptr;
        // An unreadable row gets number 0, which the n < 1 test rejects like a bad number: valid
        // documents count from 1.
        const std::int64_t n = h ? qv::ValueToInt(h->Get("nDocumento")) : 0;
        if (!h || n < 1) {
            std::cerr << "qvreport: merge: " << index << " line " << line << ": not a document entry\n";
            return false;
        }
        // Tested before the file name, so a failed entry need not name a file. Its number is not
        // recorded either, so another directory may still supply that document.
        if (!Text(*h, "cError").empty()) {
            std::cerr << "qvreport: merge: document " << n << " (" << Text(*h, "cNombre") << ") failed in the burst ("
                      << Text(*h, "cError") << "): it is left out\n";
            ++failed;
            continue;
        }
        const std::string file = Text(*h, "cFichero");
        // The index names files in its own directory only.
        if (file.empty() || file.find('/') != std::string::npos || file[0] == '.') {
            std::cerr << "qvreport: merge: " << index << " line " << line << ": not a file of the directory: " << file
                      << "\n";
            return false;
        }
        // emplace keeps the earlier entry when the number is taken, so the message can name both
        // directories. Listing one directory twice ends here too, at its first usable document.
        const auto [it, added] = entries.emplace(n, Entry{dir + "/" + file, dir});
        if (!added) {
            std::cerr << "qvreport: merge: document " << n << " is in both " << it->second.dir << " and " << dir
                      << "\n";
            return false;
        }
    }
    return true;
}

int RunMerge(const MergeOptions& o) {
    // With "-o -" and no --format this yields json, so the joined document goes to standard
    // output.
    const std::string format = OutputFormat(o.outFile, o.draw.format);
    if (format != "pdf" && format != "json") {
        std::cerr << "qvreport: merge writes one PDF (or --format json): name the output so (" << o.outFile << ")\n";
        return kExitUsage;
    }
    std::string error;
    if (!CheckDrawOptions(o.outFile, format, o.draw, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    std::map<std::int64_t, Entry> entries;
    int failed = 0;
    for (const std::string& dir : o.dirs) {
        if (!ReadIndex(dir, entries, failed)) return kExitUsage;
    }
    // Also reached when every listed document had failed in its burst.
    if (entries.empty()) {
        std::cerr << "qvreport: merge: no documents to join\n";
        return kExitNoDocument;
    }
    // Pages go to the spool as they are joined: memory does not grow with the documents.
    qv::TDocumentoRenderizable all;
    all.Create();
    all.EnablePageSpooling();
    bool first = true;
    for (const auto& [n, entry] : entries) {
        if (std::filesystem::path(entry.path).extension() != ".json") {
            std::cerr << "qvreport: merge: " << entry.path
                      << ": only documents burst as JSON (run --burst DIR --format json) can be drawn again as one "
                         "PDF with shared fonts and pictures\n";
            return kExitUsage;
        }
        qv::TDocumentoRenderizable doc;
        doc.Create();
        if (!ReadDocument(entry.path, doc, error)) {
            std::cerr << "qvreport: merge: " << error << "\n";
            return kExitUsage;
        }
        // The lowest-numbered document sets the paper size and height mode of the whole output;
        // those of later documents are not consulted here.
        if (first) {
            all.SetTamano(qv::Value(doc.nAncho), qv::Value(doc.nAlto));
            all.SetPaperHeightMode(qv::Value(doc.cPaperHeightMode));
            first = false;
        }
        // The spool is checked after each append, so a failed page write stops the merge at that
        // document, before the output is opened.
        if (!all.AnexarDocumento(doc) || all.HasPageSpoolError()) {
            std::cerr << "qvreport: merge: " << all.GetPageSpoolError() << "\n";
            doc.End();
            all.End();
            return kExitNoDocument;
        }
        doc.End();
    }
    int code = kExitOk;
    // Only this branch uses --pretty; the drawn one takes the draw options instead.
    if (format == "json") {
        if (!WriteDocument(o.outFile, all, o.pretty)) code = kExitUsage;
    } else {
        qv::Hash diagnostics;
        code = WriteDrawnDocument(all, o.outFile, format, o.draw, diagnostics);
    }
    all.End();
    if (code != kExitOk) return code;
    std::cerr << "qvreport: merge: " << entries.size() << " document" << (entries.size() == 1 ? "" : "s")
              << " joined into " << o.outFile
              << (failed ? ", " + std::to_string(failed) + " left out (failed in the burst)" : std::string()) << "\n";
    // The output has been written by now, but documents left out still give a failing exit code,
    // so a script can tell a partial merge from a complete one.
    return failed ? kExitNoDocument : kExitOk;
}

}  // namespace

void AddMergeCommand(CLI::App& app, Action& action) {
    auto o = std::make_shared<MergeOptions>();
    CLI::App* cmd = app.add_subcommand(
        "merge", "Join the documents of burst directories (run --burst DIR --format json) in stream order into one PDF");
    cmd->add_option("DIR", o->dirs, "Directories written by run --burst, shards of one stream in any order")
        ->required();
    cmd->add_option("-o,--output", o->outFile, "The joined output: a PDF, or JSON with --format json")->required();
    cmd->add_flag("--pretty", o->pretty, "Indented JSON (with --format json)");
    AddDrawOptions(cmd, o->draw);
    // The action holds its own share of the options, which therefore outlive this function. It is
    // stored by reference into the caller's variable, which must still exist when the command line
    // is parsed.
    cmd->callback([o, &action] { action = [o] { return RunMerge(*o); }; });
}

}  // namespace qvreport
