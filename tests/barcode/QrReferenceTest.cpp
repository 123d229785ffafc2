#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/barcode/QrMatrix.h"

namespace qv {
namespace {

// Every version and mask of the engine's QR Code, module for module against the symbols
// of python3-qrcode, an encoder written independently of this one.

constexpr int kCapacidad[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};

// Builds one symbol per input line "version mask hex" and prints its rows, space separated,
// on one line. Exits 3 when no python3 has the qrcode module.
constexpr const char* kGuion = R"(
p=
for c in python3 /usr/bin/python3; do
  "$c" -c 'import qrcode' 2>/dev/null && { p=$c; break; }
done
[ -n "$p" ] || exit 3
exec "$p" -c '
import sys
import qrcode, qrcode.constants, qrcode.util
for linea in sys.stdin:
    v, m, h = linea.split()
    q = qrcode.QRCode(version=int(v), error_correction=qrcode.constants.ERROR_CORRECT_L,
                      mask_pattern=int(m), border=0)
    q.add_data(qrcode.util.QRData(bytes.fromhex(h), mode=qrcode.util.MODE_8BIT_BYTE))
    q.make(fit=False)
    print(" ".join("".join("1" if c else "0" for c in fila) for fila in q.modules))
' <<'QV_FIN'
)";

struct Caso {
    int version;
    int mask;
    std::string texto;
};

// n bytes running through every value from a start that differs per version.
std::string Bytes(int n, int version) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((i * 37 + version * 11) & 0xFF);
    return s;
}

std::string Hex(const std::string& s) {
    static constexpr char kDigitos[] = "0123456789abcdef";
    std::string h;
    for (const unsigned char c : s) {
        h += kDigitos[c >> 4];
        h += kDigitos[c & 15];
    }
    return h;
}

std::vector<std::string> Filas(const QrSimbolo& s) {
    std::vector<std::string> filas;
    for (int i = 0; i < s.nSize; ++i) {
        std::string fila;
        for (int j = 0; j < s.nSize; ++j)
            fila +=
                s.aModulos[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] ? '1' : '0';
        filas.push_back(fila);
    }
    return filas;
}

// The reference symbols of the cases, in order; code 3 when there is no encoder to ask.
std::vector<std::vector<std::string>> Referencia(const std::vector<Caso>& casos, int& code) {
    std::string cmd = kGuion;
    for (const Caso& c : casos)
        cmd += std::to_string(c.version) + " " + std::to_string(c.mask) + " " + Hex(c.texto) + "\n";
    cmd += "QV_FIN\n";
    std::string out;
    code = -1;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<std::vector<std::string>> simbolos;
    std::istringstream lineas(out);
    for (std::string linea; std::getline(lineas, linea);) {
        std::istringstream filas(linea);
        simbolos.emplace_back();
        for (std::string fila; filas >> fila;) simbolos.back().push_back(fila);
    }
    return simbolos;
}

// The modules where two symbols differ, as "(row,col)", the first few only.
std::string Diferencias(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string d;
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (std::size_t j = 0; j < a[i].size() && j < b[i].size(); ++j) {
            if (a[i][j] == b[i][j]) continue;
            if (++n <= 12) d += "(" + std::to_string(i) + "," + std::to_string(j) + ")";
        }
    }
    if (n > 12) d += " and " + std::to_string(n - 12) + " more";
    return d;
}

// Per version: a few bytes (mostly pad codewords), half full, one byte short of full
// (one pad codeword), full (the terminator only).
TEST(QrReference, EveryVersionAndMaskMatchesAnIndependentEncoder) {
    std::vector<Caso> casos;
    for (int v = 1; v <= kQrMaxVersion; ++v) {
        const int cap = kCapacidad[v - 1];
        for (const int n : {v, cap / 2, cap - 1, cap}) {
            for (int mask = 0; mask < 8; ++mask) casos.push_back({v, mask, Bytes(n, v)});
        }
    }
    int code = 0;
    const auto referencia = Referencia(casos, code);
    if (code == 3) GTEST_SKIP() << "python3 with the qrcode module (python3-qrcode) not found";
    ASSERT_EQ(code, 0);
    ASSERT_EQ(referencia.size(), casos.size());
    for (std::size_t k = 0; k < casos.size(); ++k) {
        const Caso& c = casos[k];
        QrSimbolo s;
        ASSERT_TRUE(qvvel_qr_construir(c.texto, c.version, c.mask, s));
        ASSERT_EQ(s.nSize, 17 + 4 * c.version);
        const std::vector<std::string> filas = Filas(s);
        ASSERT_EQ(referencia[k].size(), filas.size());
        EXPECT_EQ(filas, referencia[k])
            << "version " << c.version << ", mask " << c.mask << ", " << c.texto.size()
            << " bytes; modules that differ: " << Diferencias(filas, referencia[k]);
    }
}

// The engine's own choice is the symbol of that version and mask, so the comparison above
// covers what it ships.
TEST(QrReference, ChosenSymbolIsTheOneOfItsVersionAndMask) {
    for (int v = 1; v <= kQrMaxVersion; ++v) {
        for (const int n : {1, kCapacidad[v - 1]}) {
            const std::string t = Bytes(n, v);
            QrSimbolo elegido, fijo;
            ASSERT_TRUE(qvvel_qr_construir(t, elegido));
            ASSERT_TRUE(qvvel_qr_construir(t, elegido.nVersion, elegido.nMask, fijo));
            EXPECT_EQ(Filas(fijo), Filas(elegido)) << n << " bytes";
            EXPECT_EQ(fijo.aPenalizacion, elegido.aPenalizacion) << n << " bytes";
        }
    }
}

TEST(QrReference, ChosenVersionAndMaskOutOfRangeOrTooSmall) {
    const struct {
        int version, mask, bytes;
        bool ok;
    } casos[] = {
        {0, 0, 1, false},   {11, 0, 1, false},   {1, -1, 1, false}, {1, 8, 1, false},
        {1, 7, 17, true},   {1, 0, 18, false},   {9, 3, 230, true}, {9, 3, 231, false},
        {10, 5, 271, true}, {10, 5, 272, false}, {10, 0, 1, true},
    };
    for (const auto& c : casos) {
        QrSimbolo s;
        s.nSize = 99;
        EXPECT_EQ(qvvel_qr_construir(std::string(static_cast<std::size_t>(c.bytes), 'q'), c.version,
                                     c.mask, s),
                  c.ok)
            << c.version << " " << c.mask << " " << c.bytes;
        EXPECT_EQ(s.nSize, c.ok ? 17 + 4 * c.version : 0);
        EXPECT_EQ(s.nMask, c.ok ? c.mask : -1);
    }
}

}  // namespace
}  // namespace qv
