// Any bytes: JSON reading never crashes, and what it reads writes back as UTF-8 that reads
// the same. Invalid UTF-8 is written repaired (U+FFFD), which may make two keys equal, so
// for such input the property is that the repaired text is stable. Reading only the keys
// (JsonLeerClaves) accepts and refuses what the whole reader does, and finds its keys.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::JsonReadResult r = qv::JsonRead(text);
    const qv::JsonObjetoLeido claves = qv::JsonLeerClaves(text);
    if (claves.ok != r.ok || (r.ok && claves.objeto != r.value.IsHash())) std::abort();
    if (const qv::Hash* h = r.ok ? r.value.HashPtr() : nullptr) {
        std::vector<std::string> unicas;
        for (const std::string& k : claves.claves) {
            if (std::find(unicas.begin(), unicas.end(), k) == unicas.end()) unicas.push_back(k);
        }
        bool anidado = false;
        if (unicas.size() != h->size()) std::abort();
        for (std::size_t i = 0; i < h->size(); ++i) {
            if (unicas[i] != h->KeyAt(i).view()) std::abort();
            anidado = anidado || h->ValueAt(i).IsHash() || h->ValueAt(i).IsArray();
        }
        if (anidado != claves.anidado) std::abort();
    }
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
