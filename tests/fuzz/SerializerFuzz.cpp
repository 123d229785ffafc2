// Any bytes: reading serialised values never crashes or over-allocates; what it accepts round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/ValueSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qv::DeserializeResult r = qv::DeserializeValue(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.ok) return 0;
    const qv::DeserializeResult again = qv::DeserializeValue(qv::SerializeValue(r.value));
    if (!again.ok || !qv::DeepEquals(again.value, r.value)) std::abort();
    return 0;
}
