// Any bytes: the first picks the symbology, the rest is the content. The builder never
// crashes, every symbol it gives has the shape its standard fixes, and an independent
// reader (zxing-cpp) reads the content back from it.
#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 1
#endif
#include <ZXing/ReadBarcode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/barcode/TBarcodeUtil.h"

namespace {

void Exigir(bool ok, const char* que, std::string_view contenido) {
    if (ok) return;
    std::fprintf(stderr, "BarcodeFuzz: %s (content of %zu bytes)\n", que, contenido.size());
    std::abort();
}

bool SoloBits(std::string_view s) {
    return s.find_first_not_of("01") == std::string_view::npos;
}

std::string Leer(const std::vector<std::uint8_t>& px, int ancho, int alto,
                 ZXing::BarcodeFormat formato) {
    ZXing::DecodeHints hints;
    hints.setFormats(formato);
    hints.setTryHarder(true);
    const ZXing::Result r = ZXing::ReadBarcode(
        ZXing::ImageView(px.data(), ancho, alto, ZXing::ImageFormat::Lum), hints);
    Exigir(r.isValid(), "the reader finds no symbol", "");
    return std::string(r.bytes().begin(), r.bytes().end());
}

std::string LeerMatriz(const qv::Array& filas, int margen, ZXing::BarcodeFormat formato) {
    constexpr int kEscala = 3;
    const int n = static_cast<int>(filas.size());
    const int lado = (n + 2 * margen) * kEscala;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(lado * lado), 255);
    for (int i = 0; i < n; ++i) {
        const std::string_view fila = filas[static_cast<std::size_t>(i)].AsStringView();
        for (int j = 0; j < n; ++j) {
            if (fila[static_cast<std::size_t>(j)] != '1') continue;
            for (int y = 0; y < kEscala; ++y) {
                for (int x = 0; x < kEscala; ++x) {
                    px[static_cast<std::size_t>(((margen + i) * kEscala + y) * lado +
                                                (margen + j) * kEscala + x)] = 0;
                }
            }
        }
    }
    return Leer(px, lado, lado, formato);
}

std::string LeerLineal(std::string_view bits, int margen, ZXing::BarcodeFormat formato) {
    constexpr int kEscala = 2, kAlto = 16;
    const int ancho = (static_cast<int>(bits.size()) + 2 * margen) * kEscala;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(ancho * kAlto), 255);
    for (int y = 0; y < kAlto; ++y) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i] != '1') continue;
            for (int x = 0; x < kEscala; ++x)
                px[static_cast<std::size_t>(y * ancho + (margen + static_cast<int>(i)) * kEscala +
                                            x)] = 0;
        }
    }
    return Leer(px, ancho, kAlto, formato);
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
            Exigir(LeerMatriz(*m, 4, ZXing::BarcodeFormat::QRCode) == contenido,
                   "QR reads back otherwise", contenido);
        } else {
            bool tamano = false;
            for (const int l : kLadosDm) tamano = tamano || static_cast<std::size_t>(l) == n;
            Exigir(tamano, "DataMatrix size", contenido);
            Exigir(LeerMatriz(*m, 1, ZXing::BarcodeFormat::DataMatrix) == contenido,
                   "DataMatrix reads back otherwise", contenido);
        }
        return 0;
    }
    const std::string_view bits = h.Get("bits").AsStringView();
    Exigir(SoloBits(bits), "bits that are not 0 or 1", contenido);
    switch (k) {
        case 0:
            Exigir(bits.size() == 95 && texto.size() == 13, "EAN-13 length", contenido);
            Exigir(LeerLineal(bits, 11, ZXing::BarcodeFormat::EAN13) == texto,
                   "EAN-13 reads back otherwise", contenido);
            break;
        case 1:
            Exigir(bits.size() == 67 && texto.size() == 8, "EAN-8 length", contenido);
            Exigir(LeerLineal(bits, 7, ZXing::BarcodeFormat::EAN8) == texto,
                   "EAN-8 reads back otherwise", contenido);
            break;
        default:
            Exigir(bits.size() % 11 == 2 && texto == contenido, "Code 128 length", contenido);
            Exigir(bits.substr(bits.size() - 13) == "1100011101011", "Code 128 stop", contenido);
            const std::string leido = LeerLineal(bits, 10, ZXing::BarcodeFormat::Code128);
            Exigir(k == 3 ? Gs1Igual(leido, contenido) : leido == contenido,
                   "Code 128 reads back otherwise", contenido);
            break;
    }
    return 0;
}
