// Any template text, run end to end with a little data: the run never crashes, and a
// document it returns always has at least one page and stays readable page by page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "engine/core/FileSystem.h"
#include "engine/core/Value.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TQvEngine.h"

namespace {

// An empty directory of its own: formulas may read files only there, so that generated
// templates cannot read (or run out of memory on) the machine's files.
const std::string& DirectorioVacio() {
    static const std::string dir = [] {
        static std::string templ = qv::TempDirectory() + "/qv_runfuzz_XXXXXX";
        if (!::mkdtemp(templ.data())) return std::string();
        std::atexit([] { ::rmdir(templ.c_str()); });
        return templ;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::TQvEngine engine;
    if (!engine.AddDirectorioLectura(qv::Value(DirectorioVacio()))) std::abort();
    engine.SetEncodingUTF8();
    engine.SetPlantillaContent(qv::Value(std::string(reinterpret_cast<const char*>(data), size)));
    engine.OpenJob();
    engine.SendDataVar(qv::Value("DATOS"), qv::Value(qv::Hash{{"TEXTO", "uno dos tres"}, {"N", 3}}));
    // Detail records take the page loop and its finalization; every other input takes one execution.
    if (size % 2 == 1) {
        for (int i = 0; i < 3; ++i) engine.SendDetalle(qv::Value("LINEAS"), qv::Value(qv::Hash{{"N", i}}));
    }
    const auto doc = engine.RunEngine();
    if (doc) {
        if (doc->TotalPaginas() < 1) std::abort();
        for (std::int64_t i = 1; i <= doc->TotalPaginas(); ++i) {
            if (!doc->GetPagina(qv::Value::Int(i)).Get("objetos").IsArray()) std::abort();
        }
    }
    engine.End();
    return 0;
}
