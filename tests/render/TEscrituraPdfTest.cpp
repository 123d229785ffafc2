#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/TDocumentoPdf.h"

namespace qv {
namespace {

// A number as PDF content takes it, worked out the plain way: rounded to four decimals
// half away from zero, trailing zeros dropped, no exponent.
std::string Esperado(double v) {
    if (!std::isfinite(v)) v = 0;
    char b[400];
    if (std::fabs(v) >= 1e12) {
        std::snprintf(b, 40, "%.0f", v);
        return b;
    }
    const long long q = std::llround(v * 10000);
    const unsigned long long u =
        q < 0 ? 0ull - static_cast<unsigned long long>(q) : static_cast<unsigned long long>(q);
    std::snprintf(b, sizeof b, "%s%llu.%04llu", q < 0 ? "-" : "", u / 10000, u % 10000);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Values of every size and sign, halves at the fourth decimal, zeros of both signs, the
// edges of the short form, and what is no number.
std::vector<double> Valores() {
    const double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0, -0.0, 0.00004, -0.00004, 0.00005, -0.00005, 0.5, 1, -1,
                             9.99995, 10, 99.99999, 100, 841.889764, 0.9529, 1e-9, -1e-9,
                             123456789.12345, 999999999999.99994, -999999999999.9999, 1e12, -1e12,
                             1e13, -4.5e15, std::nan(""), kInf, -kInf};
    std::mt19937_64 g(7);
    for (int i = 0; i < 20000; ++i) {
        const double escala = std::pow(10.0, static_cast<int>(g() % 16) - 4);
        const double x = std::uniform_real_distribution<double>(-1, 1)(g) * escala;
        v.push_back(x);
        v.push_back((std::floor(x * 10000) + 0.5) / 10000);  // a half, as near as a double gets
    }
    return v;
}

TEST(TEscrituraPdf, NumbersAsTheyRound) {
    for (double x : Valores()) {
        std::string s;
        render::TDocumentoPdf::Numero(s, x);
        ASSERT_EQ(s, Esperado(x)) << std::hexfloat << x;
    }
}

// Written through one writer, past the end of its buffer many times, each value twice and
// far more values than the numbers a thread keeps: the same bytes as one by one.
TEST(TEscrituraPdf, AStreamOfNumbersAndOperators) {
    const std::vector<double> valores = Valores();
    std::string escrito, esperado;
    {
        render::TEscrituraPdf w(escrito);
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            for (double x : valores) {
                w.NumeroYEspacio(x).Texto("m\n").Caracter('<').Texto(
                    std::string(vuelta ? 600 : 3, 'z'));
                esperado += Esperado(x) + " m\n<" + std::string(vuelta ? 600 : 3, 'z');
            }
        }
    }
    EXPECT_EQ(escrito, esperado);
}

// Threads writing numbers at once, each its own: none reads another's.
TEST(TEscrituraPdf, ThreadsWriteTheirOwnNumbers) {
    std::atomic<int> errores{0};
    std::vector<std::thread> hilos;
    for (int t = 0; t < 4; ++t) {
        hilos.emplace_back([t, &errores] {
            for (int i = 0; i < 20000; ++i) {
                const double x = (i % 500) * 0.25 + t;
                std::string s;
                render::TDocumentoPdf::Numero(s, x);
                if (s != Esperado(x)) ++errores;
            }
        });
    }
    for (std::thread& h : hilos) h.join();
    EXPECT_EQ(errores.load(), 0);
}

}  // namespace
}  // namespace qv
