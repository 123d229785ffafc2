// First byte: the format (low bits) and what the fake evaluator answers (high bits); the
// rest: the template. The evaluator answers placeholders of its own ("{{ECO}}", escaped
// RTF ones, RTF documents holding them) or echoes the expression, and stops the run if it
// is ever asked for ECO: an inserted value read again for placeholders. It must be asked
// once per placeholder of the template, never about anything the template does not hold.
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
    std::fprintf(stderr, "RichTextInterpolationFuzz: %s\n", que);
    std::abort();
}

// Placeholders of an HTML or plain-text template, counted on the template alone.
std::size_t Marcadores(std::string_view t) {
    std::size_t n = 0, i = 0;
    while (true) {
        const std::size_t a = t.find("{{", i);
        if (a == std::string_view::npos) return n;
        const std::size_t b = t.find("}}", a + 2);
        if (b == std::string_view::npos) return n;
        ++n;
        i = b + 2;
    }
}

std::size_t Apariciones(std::string_view t, std::string_view aguja) {
    std::size_t n = 0;
    for (std::size_t p = t.find(aguja); p != std::string_view::npos; p = t.find(aguja, p + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr const char* kFormatos[] = {"html", "text", "rtf", "HTML"};
    const std::string formato = kFormatos[data[0] & 3];
    const int modo = (data[0] >> 2) % 4;
    const std::string plantilla(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (plantilla.find("ECO") != std::string::npos) return 0;

    std::size_t llamadas = 0;
    const qv::QvRichTextEvaluador evaluador = [&](std::string_view expresion) -> qv::Value {
        ++llamadas;
        Exigir(expresion.find("ECO") == std::string_view::npos,
               "an inserted value was interpolated");
        Exigir(plantilla.find(expresion) != std::string::npos,
               "asked for text the template does not hold");
        switch (modo) {
            case 0:
                return qv::Value("{{ECO}}\\{\\{ECO\\}\\}");
            case 1:
                return qv::Value(std::string(expresion));
            case 2:
                return qv::Value("{\\rtf1 {{ECO}}\\{\\{ECO\\}\\} \\u233?}");
            default:
                return qv::Value::Num(1.5, 2);
        }
    };
    const std::string out = qv::QvRichTextInterpolate(qv::Value(plantilla), formato, evaluador);
    if (formato == "rtf") {
        Exigir(llamadas <= Apariciones(plantilla, "\\{\\{"), "more answers than RTF placeholders");
        // No group of the RTF itself is ever taken for a placeholder.
        // (a placeholder holds no unescaped brace, so every "{{" of the template is outside one)
        Exigir(Apariciones(out, "{{") >= Apariciones(plantilla, "{{"), "RTF groups were replaced");
    } else {
        Exigir(llamadas == Marcadores(plantilla), "not one answer per placeholder");
    }
    if (llamadas == 0) Exigir(out == plantilla, "a template without placeholders changed");
    if (qv::IsValidUtf8(plantilla)) Exigir(qv::IsValidUtf8(out), "valid UTF-8 in, invalid out");
    return 0;
}
