// Any bytes: reading serialised values never crashes or over-allocates; what it accepts
// round-trips. Input that does not start with the magic is taken as a value body and
// sealed with a valid length and checksum first, so that mutations reach the decoder
// instead of stopping at the checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/ValueSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string sealed;
    if (!input.starts_with("QVS")) sealed = qv::SealSerializedBody(input);
    const qv::DeserializeResult r = qv::DeserializeValue(sealed.empty() ? input : std::string_view(sealed));
    if (!r.ok) return 0;
    const qv::DeserializeResult again = qv::DeserializeValue(qv::SerializeValue(r.value));
    if (!again.ok || !qv::DeepEquals(again.value, r.value)) std::abort();
    return 0;
}
