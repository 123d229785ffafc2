// Any bytes: JSON reading never crashes, and what it reads writes back and reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) return 0;
    const qv::JsonReadResult again = qv::JsonRead(qv::JsonWrite(r.value, size % 2 == 0));
    if (!again.ok || qv::JsonWrite(again.value) != qv::JsonWrite(r.value)) std::abort();
    return 0;
}
