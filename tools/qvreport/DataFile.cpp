/*
 * Turns template and data inputs into calls on the engine. A template is read, checked to be a
 * JSON object and handed over as content or as a path before the job is opened. A data file is
 * parsed and its typed values are tried out, so that a bad one is refused with its location.
 * Sending unwraps those values again without collecting errors, so it relies on that check having
 * passed. It goes section by section, re-encoding names and texts when Windows-1252 is asked for.
 */
#include "tools/qvreport/DataFile.h"

#include <iostream>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "tools/qvreport/Commands.h"
#include "tools/qvreport/TypedValue.h"

namespace qvreport {
namespace {

// The name an error message gives an input.
std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// `value` is assigned only on success. Valid JSON is not enough: `[1]` on standard input gives
// "standard input: not a JSON object".
bool ReadJsonObject(const std::string& path, const std::string& text, qv::Value& value,
                    std::string& error) {
    qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) {
        error = InputName(path) + ": invalid JSON at " + r.error.Describe();
        return false;
    }
    if (!r.value.IsHash()) {
        error = InputName(path) + ": not a JSON object";
        return false;
    }
    value = r.value;
    return true;
}

}  // namespace

// Where the engine would otherwise receive a text in a date's place.
std::string InvalidTypedValue(const qv::Hash& data) {
    std::string error;
    // The unwrapped result is dropped; only the error text matters. Once one is set, later calls
    // do nothing, so the first fault found is the one reported.
    const auto check = [&error](const qv::Value& fields, const std::string& where) {
        if (const qv::Hash* h = fields.HashPtr(); h && error.empty()) UnwrapTypedEntries(*h, where, &error);
    };
    if (const qv::Hash* groups = data.Get("DataVar").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) check(g.value, "DataVar." + g.key.str());
    }
    if (const qv::Array* changes = data.Get("DataVarAt").ArrayPtr()) {
        for (std::size_t i = 0; i < changes->size(); ++i) {
            check(qv::HGet((*changes)[i], "hCampos", qv::Value()), "DataVarAt[" + std::to_string(i) + "].hCampos");
        }
    }
    if (const qv::Hash* groups = data.Get("DetalleVar").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            const qv::Array* records = g.value.ArrayPtr();
            // A group that is not an array has a null `records` and is passed over. Indexes count
            // from 0, so a fault in the third record of group "x" is placed at DetalleVar.x[2].
            for (std::size_t i = 0; records && i < records->size() && error.empty(); ++i) {
                check((*records)[i], "DetalleVar." + g.key.str() + "[" + std::to_string(i) + "]");
            }
        }
    }
    return error;
}

// For a Windows-1252 host the engine converts exactly those names and texts back.
qv::Value DataFields(const qv::Value& fields, bool asWin1252) {
    const qv::Hash* h = fields.HashPtr();
    if (!h) return fields;
    qv::Hash out = UnwrapTypedEntries(*h);
    if (!asWin1252) return out;
    // Keys change as well as values, so a new hash is built. Values that are not strings are
    // carried over as they are.
    qv::Hash win;
    win.reserve(out.size());
    for (const qv::Hash::Entry& e : out) {
        const qv::Value v =
            e.value.IsString() ? qv::Value(qv::Utf8ToWin1252(e.value.AsStringView())) : e.value;
        win.Set(qv::Utf8ToWin1252(e.key.view()), v);
    }
    return win;
}

bool SetTemplateSource(qv::TQvEngine& engine, const std::string& path, std::string& error) {
    std::string text;
    if (!ReadInputFile(path, text, error)) return false;
    qv::Value parsed;
    if (path == "-") {
        // Content loses its trailing user section before it is read as JSON.
        engine.SetPlantillaContent(text);
        // Checks the text read back from the engine, not the raw input, since a trailing user
        // section would make the JSON invalid.
        return ReadJsonObject(path, engine.GetPlantillaContent(), parsed, error);
    }
    // The engine gets the path only; the text read here serves to report a missing or malformed
    // file.
    engine.SetPlantillaName(path);
    return ReadJsonObject(path, text, parsed, error);
}

// True means the input was read as a JSON object and the job opened, not that a document exists:
// `RunTemplate` still tests for null.
bool OpenTemplateJob(qv::TQvEngine& engine, const std::string& path) {
    engine.SetEncodingUTF8();
    std::string error;
    if (!SetTemplateSource(engine, path, error)) {
        std::cerr << "qvreport: " << error << "\n";
        return false;
    }
    engine.OpenJob();
    return true;
}

bool ReadDataFile(const std::string& path, qv::Hash& data, std::string& error) {
    std::string text;
    if (!ReadInputFile(path, text, error)) return false;
    qv::Value parsed;
    if (!ReadJsonObject(path, text, parsed, error)) return false;
    // Filled before the typed values are checked, so on false the caller may find data here and
    // must go by the result.
    data = parsed.AsHash();
    std::string invalid = InvalidTypedValue(data);
    if (invalid.empty()) return true;
    error = InputName(path) + ": " + invalid;
    return false;
}

// A section that is absent or of another type gives a null pointer and is skipped. Schemas go out
// before the detail records.
void SendDataFile(qv::TQvEngine& engine, qv::Hash& data, bool asWin1252) {
    if (const qv::Hash* groups = data.Get("DataVar").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            engine.SendDataVar(g.key, DataFields(g.value, asWin1252));
        }
    }
    if (const qv::Array* changes = data.Get("DataVarAt").ArrayPtr()) {
        for (const qv::Value& c : *changes) {
            engine.SendDataVarAt(qv::HGet(c, "nIndiceDetalle", qv::Value()),
                                 qv::HGet(c, "cGrupo", qv::Value()),
                                 DataFields(qv::HGet(c, "hCampos", qv::Value()), asWin1252));
        }
    }
    if (const qv::Hash* groups = data.Get("DetalleSchema").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            engine.SendDetalleSchema(g.key, DataFields(g.value, asWin1252));
        }
    }
    if (const qv::Hash* groups = data.Get("DetalleVar").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            if (!g.value.IsArray()) continue;
            qv::Array records = g.value.AsArray();  // the data's own list, shared
            for (std::size_t i = 0; i < records.size(); ++i) {
                engine.SendDetalle(g.key, DataFields(records[i], asWin1252));
                // Lets go of each record once sent, so a long detail is not held twice. The list
                // is shared with `data`, which therefore cannot be sent a second time.
                records[i] = qv::Value();
            }
        }
    }
}

}  // namespace qvreport
