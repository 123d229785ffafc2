#pragma once

// zxing-cpp answers std::string texts with this set.
#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 1
#endif

#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Value.h"

namespace qv::barcode_test {

// What an independent reader finds in a symbol drawn from its modules.
struct Lectura {
    bool ok = false;
    ZXing::BarcodeFormat formato = ZXing::BarcodeFormat::None;
    std::string bytes;       // the content as encoded, without character set conversion
    std::string simbologia;  // "]C1" for GS1-128, for example
    std::string nivelEc;
};

inline Lectura Leer(const std::vector<std::uint8_t>& pixeles, int ancho, int alto,
                    ZXing::BarcodeFormat formato) {
    ZXing::DecodeHints hints;
    hints.setFormats(formato);
    hints.setTryHarder(true);
    const ZXing::Result r = ZXing::ReadBarcode(
        ZXing::ImageView(pixeles.data(), ancho, alto, ZXing::ImageFormat::Lum), hints);
    Lectura l;
    l.ok = r.isValid();
    l.formato = r.format();
    l.bytes.assign(r.bytes().begin(), r.bytes().end());
    l.simbologia = r.symbologyIdentifier();
    l.nivelEc = r.ecLevel();
    return l;
}

// A matrix symbol of row strings, with a quiet zone of `margen` modules on every side.
inline Lectura LeerMatriz(const Array& filas, int margen, ZXing::BarcodeFormat formato,
                          int escala = 4) {
    const int n = static_cast<int>(filas.size());
    const int lado = (n + 2 * margen) * escala;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(lado) * static_cast<std::size_t>(lado),
                                 255);
    for (int i = 0; i < n; ++i) {
        const std::string_view fila = filas[static_cast<std::size_t>(i)].AsStringView();
        for (int j = 0; j < static_cast<int>(fila.size()); ++j) {
            if (fila[static_cast<std::size_t>(j)] != '1') continue;
            for (int y = 0; y < escala; ++y) {
                for (int x = 0; x < escala; ++x) {
                    px[static_cast<std::size_t>(((margen + i) * escala + y) * lado +
                                                (margen + j) * escala + x)] = 0;
                }
            }
        }
    }
    return Leer(px, lado, lado, formato);
}

// A row of bars, with its left and right quiet zones in modules, some pixels tall.
inline Lectura LeerLineal(std::string_view bits, int izquierdo, int derecho,
                          ZXing::BarcodeFormat formato, int escala = 3, int alto = 40) {
    const int ancho = (static_cast<int>(bits.size()) + izquierdo + derecho) * escala;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto),
                                 255);
    for (int y = 0; y < alto; ++y) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i] != '1') continue;
            for (int x = 0; x < escala; ++x) {
                px[static_cast<std::size_t>(y * ancho + (izquierdo + static_cast<int>(i)) * escala +
                                            x)] = 0;
            }
        }
    }
    return Leer(px, ancho, alto, formato);
}

// The symbol record of TBarcodeUtil read back, whatever its symbology.
inline Lectura LeerSimbolo(const Hash& simbolo, ZXing::BarcodeFormat formato) {
    if (const Array* m = simbolo.Get("matriz").ArrayPtr()) {
        return LeerMatriz(*m, static_cast<int>(simbolo.Get("margenModulos").AsNumber().Trunc()),
                          formato);
    }
    return LeerLineal(simbolo.Get("bits").AsStringView(),
                      static_cast<int>(simbolo.Get("margenIzquierdoModulos").AsNumber().Trunc()),
                      static_cast<int>(simbolo.Get("margenDerechoModulos").AsNumber().Trunc()),
                      formato);
}

}  // namespace qv::barcode_test
