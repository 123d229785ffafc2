// Any bytes: JSON reading never crashes, and what it reads writes back as UTF-8 that reads
// the same. Invalid UTF-8 is written repaired (U+FFFD), which may make two keys equal, so
// for such input the property is that the repaired text is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::JsonReadResult r = qv::JsonRead(text);
    if (!r.ok) return 0;
    const std::string written = qv::JsonWrite(r.value, size % 2 == 0);
    if (!qv::IsValidUtf8(written)) std::abort();
    const qv::JsonReadResult again = qv::JsonRead(written);
    if (!again.ok) std::abort();
    const std::string rewritten = qv::JsonWrite(again.value);
    if (qv::IsValidUtf8(text)) {
        if (rewritten != qv::JsonWrite(r.value)) std::abort();
    } else if (qv::JsonWrite(qv::JsonRead(rewritten).value) != rewritten) {
        std::abort();
    }
    return 0;
}
