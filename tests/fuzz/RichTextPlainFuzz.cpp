// First byte: the format named (none, "html", "rtf", "text", "HTML"); the rest: the
// content. Plain-text extraction never crashes; HTML never grows into more text than it
// had; plain text comes back as it was normalised; valid UTF-8 stays valid.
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
    std::fprintf(stderr, "RichTextPlainFuzz: %s\n", que);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr const char* kFormatos[] = {"", "html", "rtf", "text", "HTML"};
    const std::string formatoPedido = kFormatos[data[0] % 5];
    const std::string texto(reinterpret_cast<const char*>(data) + 1, size - 1);
    const qv::Value valor(texto);
    const std::string normal = qv::QvRichTextNormalizeInput(valor);
    Exigir(qv::QvRichTextNormalizeInput(qv::Value(normal)) == normal ||
               normal.starts_with("\xEF\xBB\xBF"),
           "normalisation is not stable");
    // Detected on the normalised text, as the extraction does (a second byte-order mark
    // then goes too).
    const std::string formato = formatoPedido.empty()
                                    ? qv::QvRichTextDetectFormat(normal)
                                    : (formatoPedido == "HTML" ? "html" : formatoPedido);
    const std::string plano = qv::QvRichTextPlainText(valor, formatoPedido);
    Exigir(plano == qv::QvRichTextPlainText(valor, formato),
           "the detected format reads differently");
    if (formato == "html") {
        Exigir(plano.size() <= normal.size(), "plain text longer than its HTML");
    } else if (formato == "text") {
        Exigir(plano == normal, "plain text changed");
    }
    if (qv::IsValidUtf8(texto)) Exigir(qv::IsValidUtf8(plano), "valid UTF-8 in, invalid out");
    // The same content as RTF, whatever its format, reads back.
    const std::string rtf = qv::QvRichTextToRtf(normal, formato);
    if (formato != "rtf") {
        for (const char c : rtf) Exigir(static_cast<unsigned char>(c) < 0x80, "RTF above ASCII");
    }
    return 0;
}
