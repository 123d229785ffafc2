#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/Value.h"

namespace qv {

// DataMatrix ECC 200 in the engine's subset: ASCII encodation, the 13 square sizes with
// one Reed-Solomon block (10 to 44 modules). Fixed storage; only QVVELDATAMATRIX
// builds a Value.
inline constexpr int kDmMaxModulos = 44;
inline constexpr int kDmMaxDatos = 144;

struct DmSimbolo {
    int nSize = 0;
    int nCodewords = 0;  // data codewords before padding
    std::array<std::array<std::uint8_t, kDmMaxModulos>, kDmMaxModulos> aModulos{};  // 1 dark
};

// The placement matrix of the standard's diagonal walk: 0 not yet placed, 1 light, 2 dark.
inline constexpr int kDmMaxColocacion = 40;
struct DmColocacion {
    int n = 0;
    const std::uint8_t* codewords = nullptr;
    std::array<std::array<std::uint8_t, kDmMaxColocacion>, kDmMaxColocacion> m{};
};

// The symbol of texto's bytes; false (and nSize 0) when it needs more than 144 codewords.
bool qvvel_dm_construir(std::string_view texto, DmSimbolo& simbolo) noexcept;

// Places the eight bits of codeword chr (0-based) in the "utah" shape whose last bit is
// at (row, col), wrapping positions outside the matrix as the standard says.
void qvvel_dm_utah(DmColocacion& p, int row, int col, int chr) noexcept;

// Row strings of "1" and "0", top to bottom; empty when the text does not fit.
Array QVVELDATAMATRIX(std::string_view texto);

}  // namespace qv
