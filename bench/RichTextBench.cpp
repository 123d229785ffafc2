// Rich-text conversions over inputs of 64 KB, 1 MB and 4 MB: the rate (bytes per second)
// stays the same across sizes when the work is linear. Typical documents, then hostile ones
// (deep groups, runs of one character, unclosed tags).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/core/Value.h"
#include "engine/objects/QvRichText.h"

namespace {

// Whole blocks are appended until the text and its closing part reach the requested size, so
// markup is never cut in the middle and the result can overshoot by less than one block. With a
// block of 4 bytes, no header or footer and a target of 10, it stops at 12. The block must not be
// empty, or the loop would not end.
std::string Repetir(std::string_view cabecera, std::string_view bloque, std::string_view pie,
                    std::size_t bytes) {
    std::string s(cabecera);
    // The last block is added only while the total is still under bytes, so this covers the
    // overshoot and the appends do not reallocate.
    s.reserve(bytes + bloque.size() + pie.size());
    while (s.size() + pie.size() < bytes) s += bloque;
    s += pie;
    return s;
}

// The header opens the outer group and the footer closes it, so each repeated block must be
// balanced by itself. The block mixes code page escapes, a Unicode escape with its one fallback
// character, escaped braces and nested styles.
std::string RtfTipico(std::size_t bytes) {
    return Repetir(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
        "Roman;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\viewkind4\\uc1\\pard\\f0\\fs24 ",
        "Factura n\\'famero 1234 del cliente {\\b Jos\\'e9 P\\'e9rez} con importe {\\i\\cf1 "
        "1.234,56 \\u8364?}"
        " y nota {\\f1\\fs20\\ul subrayada\\ulnone} \\{llaves\\} y barra \\\\.\\par\r\n",
        "}", bytes);
}

std::string HtmlTipico(std::size_t bytes) {
    return Repetir(
        "",
        "<p style=\"font-family:Verdana, sans-serif;font-size:12px;color:#336699\">Factura "
        "n&uacute; "
        "<strong>1234</strong> de <em>Jos\xC3\xA9 P\xC3\xA9rez</em> &amp; hijos: "
        "<span style=\"background-color:rgb(255,255,0);text-decoration:underline\">1.234,56 "
        "&euro;</span>"
        "<br/></p><ul><li>Linea uno</li><li>Linea <u>dos</u></li></ul>\n",
        "", bytes);
}

// One expression has blanks inside its braces and the other has none, so both spellings are
// exercised.
std::string PlantillaHtml(std::size_t bytes) {
    return Repetir("",
                   "<p>Cliente: {{ DATOS.CLIENTE }}, importe {{DATOS.IMPORTE}} &amp; IVA.</p>\n",
                   "", bytes);
}

std::string TextoLlano(std::size_t bytes) {
    // The literal is split after \xB1 because a hex escape takes as many hex digits as follow, and
    // would swallow the "a" of "and".
    return Repetir("",
                   "Linea de texto llano con acentos: camion, cancion, \xC3\xB1"
                   "and\xC3\xBA {1} \\ fin.\r\n",
                   "", bytes);
}

// The input is built by the caller before the loop, so only the conversion and the release of its
// result are timed. The rate counts input bytes, not output bytes, which keeps it comparable
// across sizes.
template <class F>
void Medir(benchmark::State& state, const std::string& entrada, F&& convertir) {
    for (auto _ : state) {
        std::string out = convertir(entrada);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(entrada.size()));
}

void BM_RtfToHtml(benchmark::State& state) {
    Medir(state, RtfTipico(static_cast<std::size_t>(state.range(0))),
          [](const std::string& s) { return qv::QvRichTextRtfToHtml(s); });
}

void BM_HtmlToRtf(benchmark::State& state) {
    Medir(state, HtmlTipico(static_cast<std::size_t>(state.range(0))),
          [](const std::string& s) { return qv::QvRichTextHtmlToRtf(s); });
}

void BM_PlainTextHtml(benchmark::State& state) {
    const qv::Value v(HtmlTipico(static_cast<std::size_t>(state.range(0))));
    // The lambda ignores its argument and converts v, so making the Value is not timed. The string
    // passed to Medir only supplies the byte count.
    Medir(state, v.AsStr().str(),
          [&](const std::string&) { return qv::QvRichTextPlainText(v, "html"); });
}

void BM_PlainTextRtf(benchmark::State& state) {
    const qv::Value v(RtfTipico(static_cast<std::size_t>(state.range(0))));
    Medir(state, v.AsStr().str(),
          [&](const std::string&) { return qv::QvRichTextPlainText(v, "rtf"); });
}

void BM_TextToRtf(benchmark::State& state) {
    Medir(state, TextoLlano(static_cast<std::size_t>(state.range(0))),
          [](const std::string& s) { return qv::QvRichTextToRtf(s, "text"); });
}

void BM_InterpolateHtml(benchmark::State& state) {
    const qv::Value v(PlantillaHtml(static_cast<std::size_t>(state.range(0))));
    // The comparison is exact, so the client's name is returned only for an expression that
    // arrives without surrounding blanks. That name holds an ampersand, a character with a meaning
    // of its own in HTML.
    const qv::QvRichTextEvaluador evaluador = [](std::string_view e) -> qv::Value {
        return e == "DATOS.CLIENTE" ? qv::Value("Smith & Sons") : qv::Value::Num(1234.5, 2);
    };
    Medir(state, v.AsStr().str(),
          [&](const std::string&) { return qv::QvRichTextInterpolate(v, "html", evaluador); });
}

void BM_DetectFormat(benchmark::State& state) {
    // Text with "<" but no tag: the whole input is scanned, each "<" looked at.
    Medir(state,
          Repetir("", "si 1 < 2 y 3 <= 4 entonces <x> o <a>; ", "",
                  static_cast<std::size_t>(state.range(0))),
          [](const std::string& s) { return qv::QvRichTextDetectFormat(s); });
}

// Hostile: groups nested far past the bound, then a styled run per two bytes.
void BM_RtfToHtmlHostil(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    // For 65536 bytes this opens 16384 groups, then 16384 more through the "x{" pairs, and closes
    // only 16384, so the input ends with groups still open.
    const std::string rtf = std::string(bytes / 4, '{') +
                            "{\\fonttbl{\\f0 Arial;}}\\b\\i\\f0\\fs24 " +
                            Repetir("", "x{", "", bytes / 2) + std::string(bytes / 4, '}');
    Medir(state, rtf, [](const std::string& s) { return qv::QvRichTextRtfToHtml(s); });
}

// Hostile: tags never closed, lists nested past the bound, colours everywhere.
void BM_HtmlToRtfHostil(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    // The second half repeats an entity that decodes to the text of another one, next to braces
    // and a backslash, which are special in RTF, and a "<" that starts no tag.
    const std::string html = Repetir("", "<ul><b style=\"color:#a0b0c0\"><li>", "", bytes / 2) +
                             Repetir("", "&amp;lt;{}\\<", "", bytes / 2);
    Medir(state, html, [](const std::string& s) { return qv::QvRichTextHtmlToRtf(s); });
}

// Expands to calls chained onto the registration, so it must come right after BENCHMARK(...). Each
// Arg is what state.range(0) returns: 65536, 1048576 and 4194304 bytes.
#define QV_TAMANOS ->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_RtfToHtml) QV_TAMANOS;
BENCHMARK(BM_HtmlToRtf) QV_TAMANOS;
BENCHMARK(BM_PlainTextHtml) QV_TAMANOS;
BENCHMARK(BM_PlainTextRtf) QV_TAMANOS;
BENCHMARK(BM_TextToRtf) QV_TAMANOS;
BENCHMARK(BM_InterpolateHtml) QV_TAMANOS;
BENCHMARK(BM_DetectFormat) QV_TAMANOS;
BENCHMARK(BM_RtfToHtmlHostil) QV_TAMANOS;
BENCHMARK(BM_HtmlToRtfHostil) QV_TAMANOS;

}  // namespace
