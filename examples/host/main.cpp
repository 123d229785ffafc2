// A complete host of the engine: it loads a template and detail records from files, sends a
// date and an amount of its own, runs the report, prints its warnings and draws it to PDF.
//
//   host TEMPLATE.json LINES.json OUT.pdf
//
// LINES.json is a JSON array of records ({"TEXTO": ..., "IMPORTE": ...}), sent one by one
// as detail records of the group LINEAS.
#include <iostream>
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"
#include "engine/render/TRenderizador.h"

namespace {

bool ReadJson(const std::string& path, qv::Value& out) {
    std::string text, error;
    if (!qv::ReadWholeFile(path, text, &error)) {
        std::cerr << "host: cannot read " << path << ": " << error << "\n";
        return false;
    }
    qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) {
        std::cerr << "host: " << path << " is not JSON: " << r.error.Describe() << "\n";
        return false;
    }
    out = r.value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: host TEMPLATE.json LINES.json OUT.pdf\n";
        return 1;
    }
    qv::Value plantilla, lineas;
    if (!ReadJson(argv[1], plantilla) || !ReadJson(argv[2], lineas)) return 1;
    if (!lineas.IsArray()) {
        std::cerr << "host: " << argv[2] << " must hold an array of records\n";
        return 1;
    }

    qv::TQvEngine engine;
    engine.SetEncodingUTF8();  // texts are sent and read back as UTF-8
    engine.SetPlantillaContent(qv::Value(qv::JsonWrite(plantilla)));
    engine.OpenJob();

    // Variables of the group DATOS: a text, a date and an amount with two decimals. A
    // template reads them as DATOS.CLIENTE, DATOS.FECHA and DATOS.TOTAL.
    double total = 0;
    for (const qv::Value& r : lineas.AsArray()) {
        const qv::Hash* h = r.HashPtr();
        if (h && h->Get("IMPORTE").IsNumber()) total += h->Get("IMPORTE").AsNumber().AsDouble();
    }
    engine.SendDataVar("DATOS", qv::Hash{{"CLIENTE", "Ana Martinez"},
                                         {"FECHA", qv::Value(qv::MakeDate(2026, 12, 31))},
                                         {"TOTAL", qv::Value::Num(total, 2)}});
    // Detail records, one call each.
    for (const qv::Value& r : lineas.AsArray()) engine.SendDetalle("LINEAS", r);

    const std::shared_ptr<qv::TDocumentoRenderizable> doc = engine.RunEngine();
    // Warnings: each distinct one once, with the pages it appeared on.
    const qv::Hash avisos = engine.GetWarningDiagnostics();
    for (const qv::Value& a : avisos.Get("aAvisos").AsArray()) {
        std::cerr << "host: warning: " << a.AsHash().Get("cMensaje").AsStringView() << "\n";
    }
    if (!doc) {
        std::cerr << "host: no document: " << engine.cLastError << "\n";
        return 2;
    }

    qv::TRenderizador renderer;
    qv::TRenderizador::TOpciones opciones;  // PDF, every page
    if (!renderer.RenderizarArchivo(*doc, argv[3], opciones)) {
        std::cerr << "host: cannot draw: " << renderer.cLastError << "\n";
        return 2;
    }
    std::cout << "host: " << doc->TotalPaginas() << " pages, "
              << avisos.Get("nAvisos").AsNumber().Trunc() << " warnings, written to " << argv[3] << "\n";
    return 0;
}
