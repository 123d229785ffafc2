// Any template text: loading and saving a document never crashes, and saving is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Json.h"
#include "engine/template/TDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qv::JsonReadResult r = qv::JsonRead(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.ok) return 0;
    qv::TDocument doc;
    doc.Load(r.value);
    const std::string once = qv::JsonWrite(qv::Value(doc.Save()));
    qv::TDocument again;
    again.Load(qv::JsonRead(once).value);
    if (qv::JsonWrite(qv::Value(again.Save())) != once) std::abort();
    return 0;
}
