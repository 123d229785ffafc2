// Any bytes as HTML: the conversion to RTF never crashes and always writes ASCII RTF with
// balanced groups (text, font names and braces are escaped), the header it promises, and a
// size linear in the input; the RTF it writes reads back to HTML.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/CodePage.h"
#include "engine/objects/QvRichText.h"

namespace {

void Exigir(bool ok, const char* que) {
    if (ok) return;
    std::fprintf(stderr, "RichTextHtmlFuzz: %s\n", que);
    std::abort();
}

bool GruposEquilibrados(std::string_view rtf) {
    long nivel = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\') {
            ++i;  // an escaped character or the first letter of a control word
        } else if (c == '{') {
            ++nivel;
        } else if (c == '}' && --nivel < 0) {
            return false;
        }
    }
    return nivel == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string rtf = qv::QvRichTextHtmlToRtf(html);
    Exigir(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}"),
           "no header");
    Exigir(rtf.ends_with("}"), "the document is not closed");
    for (const char c : rtf) Exigir(static_cast<unsigned char>(c) < 0x80, "a byte above ASCII");
    Exigir(GruposEquilibrados(rtf), "unbalanced groups");
    Exigir(rtf.size() <= 256 + 40 * size, "the RTF grows faster than the input");
    Exigir(qv::QvRichTextDetectFormat(rtf) == "rtf", "the RTF does not read as RTF");
    Exigir(qv::IsValidUtf8(qv::QvRichTextRtfToHtml(rtf)), "the RTF reads back as invalid UTF-8");
    return 0;
}
