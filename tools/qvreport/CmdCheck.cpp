// `qvreport check TEMPLATE [-d DATA] [--json]`: the mistakes a template (and its data) hold,
// before any run.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/facade/TQvEngine.h"
#include "engine/facade/TVerificadorPlantilla.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/DataFile.h"
#include "tools/qvreport/TypedValue.h"

namespace qvreport {
namespace {

using Hallazgo = qv::TVerificadorPlantilla::Hallazgo;

// What a value is, in the words of the messages, once read as run reads it (a typed
// value {"tipo", "valor"} is its date, timestamp or value).
std::string Clase(const qv::Value& v) {
    // Nil gives "", which CheckSchema takes as "kind unknown" and does not report; arrays and
    // hashes fall under "value".
    const qv::Value u = UnwrapTypedValue(v);
    switch (u.kind()) {
        case qv::Kind::Number: return "number";
        case qv::Kind::String: return "text";
        case qv::Kind::Logical: return "logical";
        case qv::Kind::Date: return "date";
        case qv::Kind::Timestamp: return "timestamp";
        case qv::Kind::Nil: return "";
        default: return "value";
    }
}

// Detail values whose kind is not the one "DetalleSchema" declares for their field.
void CheckSchema(const qv::Hash& data, std::vector<Hallazgo>& out) {
    // Either part may be absent or not a hash; there is then nothing to compare and no finding.
    const qv::Hash* schema = data.Get("DetalleSchema").HashPtr();
    const qv::Hash* detail = data.Get("DetalleVar").HashPtr();
    if (!schema || !detail) return;
    std::size_t reported = 0;
    for (const qv::Hash::Entry& g : *detail) {
        const qv::Hash* fields = schema->Get(g.key.view()).HashPtr();
        const qv::Array* records = g.value.ArrayPtr();
        if (!fields || !records) continue;
        // The limit is shared by all groups and tested between records, so the record that reaches
        // 100 still has its remaining fields reported.
        for (std::size_t i = 0; i < records->size() && reported < 100; ++i) {
            const qv::Hash* r = (*records)[i].HashPtr();
            if (!r) continue;
            for (const qv::Hash::Entry& f : *r) {
                // The schema holds a sample value per field, and its kind is the declared type. If
                // it gives 0 for "n" and the third record of group "g" has "x", the finding stands
                // at "DetalleVar.g[2].n" and says "x" is text where the schema says number. Fields
                // the schema does not list are passed over.
                const qv::Value* declared = fields->Find(f.key.view());
                if (!declared) continue;
                const std::string want = Clase(*declared), got = Clase(f.value);
                if (want.empty() || got.empty() || want == got) continue;
                const std::string where = "DetalleVar." + g.key.str() + "[" + std::to_string(i) + "]." + f.key.str();
                out.push_back({"error", where, "",
                               qv::JsonWrite(f.value) + " is " + (got == "text" ? "text" : "a " + got) +
                                   " where the schema says " + want});
                ++reported;
            }
        }
    }
}

// Where a finding stands and what it says, as one line.
std::string Line(const Hallazgo& h) {
    // A message that starts with its key is placed by the path of what holds it.
    std::string where = h.cRuta;
    const std::size_t dot = where.rfind('.');
    const std::string key = dot == std::string::npos ? where : where.substr(dot + 1);
    // For the path "aObjects[0].cTetx" and a message starting "cTetx:", only "aObjects[0]" is
    // printed, so the key is not said twice. A path without a dot is dropped entirely. A last part
    // with an index, such as "aCells[2]", is kept, since the index says which element is meant.
    if (!key.empty() && h.cMensaje.rfind(key + ":", 0) == 0 && key.find('[') == std::string::npos)
        where = dot == std::string::npos ? "" : where.substr(0, dot);
    std::string out = h.cGravedad + ": ";
    if (!where.empty()) out += where + (h.cId.empty() ? "" : " ('" + h.cId + "')") + ": ";
    return out + h.cMensaje;
}

// Gathers findings from up to three sources into one list: the template alone, the data against
// its schema, and the variables the data leaves out. An unreadable file ends the command before
// anything goes to standard output.
int RunCheck(const std::string& templatePath, const std::string& dataPath, bool json) {
    std::string text, error;
    if (!ReadInputFile(templatePath, text, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return kExitUsage;
    }
    std::vector<Hallazgo> findings = qv::TVerificadorPlantilla::Verificar(text);
    if (!dataPath.empty()) {
        qv::Hash data;
        if (!ReadDataFile(dataPath, data, error)) {
            std::cerr << "qvreport: " << error << "\n";
            return kExitUsage;
        }
        CheckSchema(data, findings);
        // The missing variables come from a real job: it has to be open with the template loaded,
        // and the data sent, before GetVariablesFaltantes is asked.
        qv::TQvEngine engine;
        engine.SetEncodingUTF8();
        engine.SetPlantillaContent(qv::Value(text));
        engine.OpenJob();
        SendDataFile(engine, data, false);
        for (const qv::Value& v : engine.GetVariablesFaltantes()) {
            const std::string name = qv::ValueToText(v);
            // With no path and no id, Line prints just "error: " and this message.
            findings.push_back({"error", "", "", name + ": the template reads it and the data does not send it"});
        }
        engine.End();
    }

    std::size_t errors = 0, warnings = 0;
    // Any severity other than "error" is counted as a warning.
    for (const Hallazgo& h : findings) (h.cGravedad == "error" ? errors : warnings)++;
    if (json) {
        qv::Array list;
        for (const Hallazgo& h : findings)
            list.Add(qv::Hash{{"cGravedad", h.cGravedad}, {"cRuta", h.cRuta}, {"cId", h.cId}, {"cMensaje", h.cMensaje}});
        std::cout << qv::JsonWrite(qv::Value(qv::Hash{{"aHallazgos", list},
                                                      {"nErrores", qv::Value::Int(static_cast<std::int64_t>(errors))},
                                                      {"nAvisos", qv::Value::Int(static_cast<std::int64_t>(warnings))}}))
                  << "\n";
    } else {
        for (const Hallazgo& h : findings) std::cout << Line(h) << "\n";
        std::cout << templatePath << ": " << errors << (errors == 1 ? " error, " : " errors, ") << warnings
                  << (warnings == 1 ? " warning" : " warnings") << "\n";
    }
    // Warnings alone leave the exit code at success.
    return errors > 0 ? kExitUsage : kExitOk;
}

}  // namespace

// Makes the template and schema checks of RunCheck, but not the one for missing variables.
// Warnings are dropped without a word, and the errors go to standard error, leaving standard
// output to the caller.
bool CheckBeforeRun(const std::string& templateText, const qv::Hash& data) {
    std::vector<Hallazgo> findings = qv::TVerificadorPlantilla::Verificar(templateText);
    CheckSchema(data, findings);
    bool ok = true;
    for (const Hallazgo& h : findings) {
        // The loop goes on after an error, so one attempt shows them all.
        if (h.cGravedad != "error") continue;
        std::cerr << "qvreport: " << Line(h) << "\n";
        ok = false;
    }
    return ok;
}

void AddCheckCommand(CLI::App& app, Action& action) {
    // The options write into these values during parsing, after this function has returned; the
    // callback's copies of the pointers keep them alive until then and through the action.
    auto file = std::make_shared<std::string>();
    auto data = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand(
        "check", "Report a template's mistakes (unknown keys and types, values out of range, formulas that do not "
                 "parse or call unknown functions) and, with -d, what the data fails to send; exit 1 on errors");
    cmd->add_option("TEMPLATE", *file, "Template file (\"-\" for standard input)")->required();
    cmd->add_option("-d,--data", *data, "Data file: also report variables it does not send and values whose type "
                                        "is not the one its DetalleSchema declares");
    cmd->add_flag("--json", *json, "One JSON object: {\"aHallazgos\": [{\"cGravedad\", \"cRuta\", \"cId\", "
                                   "\"cMensaje\"}], \"nErrores\", \"nAvisos\"}");
    // Parsing only stores the action, and the check runs when the caller invokes it. `action` is
    // held by reference, so it must outlive the parsing.
    cmd->callback([file, data, json, &action] {
        action = [file, data, json] { return RunCheck(*file, *data, *json); };
    });
}

}  // namespace qvreport
