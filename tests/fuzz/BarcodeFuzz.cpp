// Any bytes: the first picks the symbology, the rest is the content. The builder never
// crashes, every symbol it gives has the shape its standard fixes, and an independent
// reader (zxing-cpp) reads the content back from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/barcode/TBarcodeUtil.h"
#include "tests/barcode/LectorZxing.h"

namespace {

using qv::barcode_test::LeerLineal;
using qv::barcode_test::LeerMatriz;

void Exigir(bool ok, const char* que, std::string_view contenido) {
    if (ok) return;
    std::fprintf(stderr, "BarcodeFuzz: %s (content of %zu bytes)\n", que, contenido.size());
    std::abort();
}

bool SoloBits(std::string_view s) {
    return s.find_first_not_of("01") == std::string_view::npos;
}

// The content the reader finds; no symbol at all is a failure.
std::string Contenido(const qv::barcode_test::Lectura& l) {
    Exigir(l.ok, "the reader finds no symbol", "");
    return l.bytes;
}

std::string SinGS(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c != 29) out += c;
    }
    return out;
}

// GS1-128 reads back exactly, except where a GS stands within the first three
// characters: the reader then takes FNC1 for the first-position or AIM marker (an element
// string never starts so), and only the other characters must survive.
bool Gs1Igual(const std::string& leido, std::string_view contenido) {
    if (contenido.substr(0, 3).find('\x1d') == std::string_view::npos) return leido == contenido;
    return SinGS(leido) == SinGS(contenido);
}

constexpr std::array<int, 13> kLadosDm{10, 12, 14, 16, 18, 20, 22, 24, 26, 32, 36, 40, 44};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Past 271 bytes every matrix answer is a refusal; linear symbols only grow.
    if (size == 0 || size > 1024) return 0;
    static constexpr const char* kTipos[] = {"EAN13",   "EAN-8",   "Code 128",
                                             "GS1-128", "QR Code", "Data Matrix"};
    const int k = data[0] % 6;
    const std::string contenido(reinterpret_cast<const char*>(data + 1), size - 1);
    const qv::Hash h = qv::TBarcodeUtil().Crear(contenido, kTipos[k]);
    Exigir(h.Get("tipo").IsString() && h.Get("tipo").AsStringView() == "barcode",
           "tipo is not barcode", contenido);
    if (h.Has("error")) {
        Exigir(!h.Get("error").AsStringView().empty() && h.Get("texto").AsStringView().empty(),
               "empty error", contenido);
        // Matrix symbologies refuse only empty and too long contents.
        if (k == 4)
            Exigir(contenido.empty() || contenido.size() > 271, "QR refused a content that fits",
                   contenido);
        return 0;
    }
    const std::string_view texto = h.Get("texto").AsStringView();
    if (const qv::Array* m = h.Get("matriz").ArrayPtr()) {
        const std::size_t n = m->size();
        for (const qv::Value& fila : *m) {
            Exigir(
                fila.IsString() && fila.AsStringView().size() == n && SoloBits(fila.AsStringView()),
                "ragged matrix", contenido);
        }
        if (k == 4) {
            Exigir(n >= 21 && n <= 57 && n % 4 == 1, "QR size", contenido);
            Exigir(Contenido(LeerMatriz(*m, 4, ZXing::BarcodeFormat::QRCode)) == contenido,
                   "QR reads back otherwise", contenido);
        } else {
            bool tamano = false;
            for (const int l : kLadosDm) tamano = tamano || static_cast<std::size_t>(l) == n;
            Exigir(tamano, "DataMatrix size", contenido);
            Exigir(Contenido(LeerMatriz(*m, 1, ZXing::BarcodeFormat::DataMatrix)) == contenido,
                   "DataMatrix reads back otherwise", contenido);
        }
        return 0;
    }
    const std::string_view bits = h.Get("bits").AsStringView();
    Exigir(SoloBits(bits), "bits that are not 0 or 1", contenido);
    switch (k) {
        case 0:
            Exigir(bits.size() == 95 && texto.size() == 13, "EAN-13 length", contenido);
            Exigir(Contenido(LeerLineal(bits, 11, 7, ZXing::BarcodeFormat::EAN13)) == texto,
                   "EAN-13 reads back otherwise", contenido);
            break;
        case 1:
            Exigir(bits.size() == 67 && texto.size() == 8, "EAN-8 length", contenido);
            Exigir(Contenido(LeerLineal(bits, 7, 7, ZXing::BarcodeFormat::EAN8)) == texto,
                   "EAN-8 reads back otherwise", contenido);
            break;
        default:
            Exigir(bits.size() % 11 == 2 && texto == contenido, "Code 128 length", contenido);
            Exigir(bits.substr(bits.size() - 13) == "1100011101011", "Code 128 stop", contenido);
            const std::string leido =
                Contenido(LeerLineal(bits, 10, 10, ZXing::BarcodeFormat::Code128));
            Exigir(k == 3 ? Gs1Igual(leido, contenido) : leido == contenido,
                   "Code 128 reads back otherwise", contenido);
            break;
    }
    return 0;
}
