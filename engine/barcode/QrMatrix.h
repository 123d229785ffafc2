#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/Value.h"

namespace qv {

// QR Code model 2 in the engine's subset: byte mode, one segment, level L, versions 1
// to 10, the mask of lowest penalty. Everything works in fixed storage; only
// QVVELQRMATRIX builds a Value.
inline constexpr int kQrMaxVersion = 10;
inline constexpr int kQrMaxModulos = 17 + 4 * kQrMaxVersion;
inline constexpr int kQrMaxBytes = 271;

// One byte per module: 1 dark, 0 light (or, as reserved flags, 1 for function modules).
using QrModulos = std::array<std::array<std::uint8_t, kQrMaxModulos>, kQrMaxModulos>;

struct QrSimbolo {
    int nVersion = 0;
    int nSize = 0;
    int nMask = -1;
    std::array<int, 8> aPenalizacion{};  // score of each mask tried
    QrModulos aModulos{};
};

// The symbol of texto's bytes; false (and nSize 0) when it has more than 271 bytes.
bool qvvel_qr_construir(std::string_view texto, QrSimbolo& simbolo) noexcept;
// The same symbol in a chosen version and mask, to compare with other encoders (the
// engine always lets the overload above choose); false (and nSize 0) when either is out
// of range or the text does not fit that version. aPenalizacion still scores every mask.
bool qvvel_qr_construir(std::string_view texto, int version, int mask, QrSimbolo& simbolo) noexcept;

// Writes both copies of the format information of level L with the mask, marks them
// reserved and sets the dark module.
void qvvel_qr_format(QrModulos& matrix, QrModulos& reservado, int size, int mask) noexcept;
// Inverts every non-reserved module where the mask's condition holds.
void qvvel_qr_mask(QrModulos& matrix, const QrModulos& reservado, int size, int mask) noexcept;
// The four penalty rules over rows and columns.
int qvvel_qr_penalty(const QrModulos& matrix, int size) noexcept;

// Row strings of "1" and "0", top to bottom; empty when the text does not fit.
Array QVVELQRMATRIX(std::string_view texto);

}  // namespace qv
