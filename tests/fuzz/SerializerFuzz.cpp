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

namespace {

void PutFixed64(std::string& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// FNV-1a, 64 bits: the checksum the format carries after the body.
std::uint64_t Fnv1a64(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string sealed;
    if (!input.starts_with("QVS1")) {
        sealed = "QVS1";
        PutFixed64(sealed, input.size());
        sealed.append(input);
        PutFixed64(sealed, Fnv1a64(input));
    }
    const qv::DeserializeResult r = qv::DeserializeValue(sealed.empty() ? input : std::string_view(sealed));
    if (!r.ok) return 0;
    const qv::DeserializeResult again = qv::DeserializeValue(qv::SerializeValue(r.value));
    if (!again.ok || !qv::DeepEquals(again.value, r.value)) std::abort();
    return 0;
}
