#pragma once

#include <array>
#include <cstdint>

namespace qv {

// GF(256) over a primitive polynomial, tables built at compile time so that the
// matrix builders need no set-up and no storage of their own.
class CampoGalois256 {
  public:
    constexpr explicit CampoGalois256(unsigned polinomio) {
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            exp_[i] = static_cast<std::uint8_t>(x);
            log_[x] = static_cast<std::uint8_t>(i);
            x <<= 1;
            if (x & 0x100) x ^= polinomio;
        }
        exp_[255] = exp_[0];
    }

    constexpr std::uint8_t Exp(int i) const noexcept {
        return exp_[static_cast<std::size_t>(i % 255)];
    }

    constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) const noexcept {
        if (a == 0 || b == 0) return 0;
        return exp_[(static_cast<unsigned>(log_[a]) + log_[b]) % 255];
    }

  private:
    std::array<std::uint8_t, 256> exp_{};
    std::array<std::uint8_t, 256> log_{};
};

// The most error correction codewords one block of either matrix symbology has.
inline constexpr int kMaxCorreccion = 68;

// The k error correction codewords of n data codewords: the remainder of data(x)·x^k
// divided by the generator whose roots are alpha^primeraRaiz .. alpha^(primeraRaiz+k-1).
constexpr void CalcularCorreccion(const CampoGalois256& campo, const std::uint8_t* datos, int n,
                                  int k, int primeraRaiz, std::uint8_t* correccion) noexcept {
    // Generator coefficients, highest degree first (the leading 1 left out).
    std::array<std::uint8_t, kMaxCorreccion> g{};
    g[0] = 1;
    for (int i = 0; i < k; ++i) {
        const std::uint8_t raiz = campo.Exp(primeraRaiz + i);
        // g(x) := g(x) · (x + raiz); g holds degrees i .. 0 in g[0..i].
        for (int j = i + 1; j > 0; --j) {
            g[static_cast<std::size_t>(j)] =
                static_cast<std::uint8_t>((j <= i ? g[static_cast<std::size_t>(j)] : 0) ^
                                          campo.Mul(g[static_cast<std::size_t>(j - 1)], raiz));
        }
    }
    for (int i = 0; i < k; ++i) correccion[i] = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t factor = static_cast<std::uint8_t>(datos[i] ^ correccion[0]);
        for (int j = 0; j + 1 < k; ++j) {
            correccion[j] = static_cast<std::uint8_t>(
                correccion[j + 1] ^ campo.Mul(g[static_cast<std::size_t>(j + 1)], factor));
        }
        correccion[k - 1] = campo.Mul(g[static_cast<std::size_t>(k)], factor);
    }
}

}  // namespace qv
