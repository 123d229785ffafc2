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

// The fields as the engine receives them: typed values unwrapped and, for a
// Windows-1252 host, names and texts in that code page (the engine converts exactly
// those back).
qv::Value Fields(const qv::Value& fields, bool asWin1252) {
    const qv::Hash* h = fields.HashPtr();
    if (!h) return fields;
    qv::Hash out = UnwrapTypedEntries(*h);
    if (!asWin1252) return out;
    qv::Hash win;
    win.reserve(out.size());
    for (const qv::Hash::Entry& e : out) {
        const qv::Value v =
            e.value.IsString() ? qv::Value(qv::Utf8ToWin1252(e.value.AsStringView())) : e.value;
        win.Set(qv::Utf8ToWin1252(e.key.view()), v);
    }
    return win;
}

}  // namespace

bool SetTemplateSource(qv::TQvEngine& engine, const std::string& path, std::string& error) {
    std::string text;
    if (!ReadInputFile(path, text, error)) return false;
    qv::Value parsed;
    if (path == "-") {
        // Content loses its trailing user section before it is read as JSON.
        engine.SetPlantillaContent(text);
        return ReadJsonObject(path, engine.GetPlantillaContent(), parsed, error);
    }
    engine.SetPlantillaName(path);
    return ReadJsonObject(path, text, parsed, error);
}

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
    data = parsed.AsHash();
    return true;
}

void SendDataFile(qv::TQvEngine& engine, const qv::Hash& data, bool asWin1252) {
    if (const qv::Hash* groups = data.Get("DataVar").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            engine.SendDataVar(g.key, Fields(g.value, asWin1252));
        }
    }
    if (const qv::Array* changes = data.Get("DataVarAt").ArrayPtr()) {
        for (const qv::Value& c : *changes) {
            engine.SendDataVarAt(qv::HGet(c, "nIndiceDetalle", qv::Value()),
                                 qv::HGet(c, "cGrupo", qv::Value()),
                                 Fields(qv::HGet(c, "hCampos", qv::Value()), asWin1252));
        }
    }
    if (const qv::Hash* groups = data.Get("DetalleSchema").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            engine.SendDetalleSchema(g.key, Fields(g.value, asWin1252));
        }
    }
    if (const qv::Hash* groups = data.Get("DetalleVar").HashPtr()) {
        for (const qv::Hash::Entry& g : *groups) {
            const qv::Array* records = g.value.ArrayPtr();
            if (!records) continue;
            for (const qv::Value& r : *records) engine.SendDetalle(g.key, Fields(r, asWin1252));
        }
    }
}

}  // namespace qvreport
