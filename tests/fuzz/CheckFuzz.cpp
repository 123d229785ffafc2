// Any template text: the checker never crashes, and every finding says where and what.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/facade/TVerificadorPlantilla.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hallazgos =
        qv::TVerificadorPlantilla::Verificar(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& h : hallazgos) {
        if ((h.cGravedad != "error" && h.cGravedad != "warning") || h.cMensaje.empty()) std::abort();
    }
    return 0;
}
