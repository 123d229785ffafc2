// Any bytes as RTF: the conversion to HTML never crashes, answers one "<span>" element
// whose tags nest properly (text and attributes are escaped, so every "<" is a tag the
// reader wrote), grows at most linearly, and is valid UTF-8 whenever the input is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CodePage.h"
#include "engine/objects/QvRichText.h"

namespace {

void Exigir(bool ok, const char* que) {
    if (ok) return;
    std::fprintf(stderr, "RichTextRtfFuzz: %s\n", que);
    std::abort();
}

// Every tag closes the last one opened; "<br>" stands alone; no ">" outside a tag.
bool EtiquetasAnidadas(std::string_view html) {
    std::vector<std::string_view> abiertas;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        if (html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i)
                .find('>') != std::string_view::npos) {
            return false;
        }
        if (lt == std::string_view::npos) break;
        const std::size_t gt = html.find('>', lt);
        if (gt == std::string_view::npos) return false;
        std::string_view tag = html.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        if (tag == "br") continue;
        if (!tag.empty() && tag[0] == '/') {
            if (abiertas.empty() || abiertas.back() != tag.substr(1)) return false;
            abiertas.pop_back();
            continue;
        }
        abiertas.push_back(tag.substr(0, tag.find(' ')));
    }
    return abiertas.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    const std::string html = qv::QvRichTextRtfToHtml(rtf);
    Exigir(html.starts_with("<span>") && html.ends_with("</span>"), "the HTML is not one span");
    Exigir(EtiquetasAnidadas(html), "tags do not nest");
    // Past its bound the reader stops; one run (styles and an escaped font name) may end beyond.
    Exigir(html.size() <= qv::kQvRtfHtmlPorByte * size + qv::kQvRtfHtmlHolgura + 4096,
           "the HTML grows faster than the input");
    if (qv::IsValidUtf8(rtf)) Exigir(qv::IsValidUtf8(html), "valid UTF-8 in, invalid out");
    // The plain text of the same input goes through the HTML just made.
    const std::string plano = qv::QvRichTextPlainText(qv::Value(std::string(rtf)), "rtf");
    if (qv::IsValidUtf8(rtf)) Exigir(qv::IsValidUtf8(plano), "plain text is not valid UTF-8");
    return 0;
}
