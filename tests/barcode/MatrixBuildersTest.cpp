#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/barcode/DataMatrix.h"
#include "engine/barcode/QrMatrix.h"
#include "engine/barcode/TBarcodeUtil.h"
#include "engine/core/Json.h"
#include "tests/barcode/LectorZxing.h"

namespace qv {
namespace {

using barcode_test::Lectura;
using barcode_test::LeerMatriz;
using ZXing::BarcodeFormat;

// A text of n bytes cycling through a pattern (so that every byte value may appear).
std::string Texto(std::size_t n, std::string_view patron) {
    std::string s;
    while (s.size() < n) s += patron;
    s.resize(n);
    return s;
}

std::string Celda(const Array& filas, int fila, int col) {
    return std::string(
        1, filas[static_cast<std::size_t>(fila)].AsStringView()[static_cast<std::size_t>(col)]);
}

// ---- QR Code ----

// Format information of level L per mask, bit 14 first (ISO/IEC 18004, table C.1).
constexpr const char* kFormatoL[] = {"111011111000100", "111001011110011", "111110110101010",
                                     "111100010011101", "110011000101111", "110001100011000",
                                     "110110001000001", "110100101110110"};

// Both copies of the format information, bit 14 first.
std::pair<std::string, std::string> Formato(const Array& f) {
    const int n = static_cast<int>(f.size());
    std::string a, b;
    for (int c = 0; c <= 5; ++c) a += Celda(f, 8, c);
    a += Celda(f, 8, 7) + Celda(f, 8, 8) + Celda(f, 7, 8);
    for (int r = 5; r >= 0; --r) a += Celda(f, r, 8);
    for (int r = n - 1; r >= n - 7; --r) b += Celda(f, r, 8);
    for (int c = n - 8; c < n; ++c) b += Celda(f, 8, c);
    return {a, b};
}

Array Filas(const QrModulos& m, int n) {
    Array out;
    for (int i = 0; i < n; ++i) {
        std::string fila;
        for (int j = 0; j < n; ++j)
            fila += m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] ? '1' : '0';
        out.Add(fila);
    }
    return out;
}

TEST(QrMatrix, FormatInformationOfEachMask) {
    for (int mask = 0; mask < 8; ++mask) {
        QrModulos m{}, r{};
        qvvel_qr_format(m, r, 25, mask);
        const Array f = Filas(m, 25);
        EXPECT_EQ(Formato(f),
                  std::make_pair(std::string(kFormatoL[mask]), std::string(kFormatoL[mask])))
            << mask;
        EXPECT_EQ(Celda(f, 25 - 8, 8), "1");  // the dark module
        EXPECT_EQ(r[8][8] + r[0][8] + r[8][24] + r[24][8] + r[17][8], 5);
    }
}

TEST(QrMatrix, MaskingTwiceRestoresAndSkipsReservedModules) {
    QrModulos m{}, r{};
    r[0][1] = 1;
    for (int mask = 0; mask < 8; ++mask) {
        qvvel_qr_mask(m, r, 21, mask);
        EXPECT_EQ(m[0][0], 1) << mask;  // row 0, column 0 meets every condition
        EXPECT_EQ(m[0][1], 0) << mask;  // reserved
        qvvel_qr_mask(m, r, 21, mask);
        EXPECT_EQ(JsonWrite(Filas(m, 21)), JsonWrite(Filas(QrModulos{}, 21))) << mask;
    }
    // Mask 1 darkens the even rows, mask 2 every third column.
    qvvel_qr_mask(m, r, 21, 1);
    EXPECT_EQ(Filas(m, 21)[2].AsStringView(), std::string(21, '1'));
    EXPECT_EQ(Filas(m, 21)[3].AsStringView(), std::string(21, '0'));
    qvvel_qr_mask(m, r, 21, 1);
    qvvel_qr_mask(m, r, 21, 2);
    EXPECT_EQ(Filas(m, 21)[5].AsStringView(), "100100100100100100100");
}

// Scores worked out by hand from the four rules.
TEST(QrMatrix, PenaltyRules) {
    QrModulos claro{};
    // 42 runs of 21 (3 + 16 each), 400 blocks of 2 x 2, no dark module (10 x 10).
    EXPECT_EQ(qvvel_qr_penalty(claro, 21), 42 * 19 + 400 * 3 + 100);
    QrModulos ajedrez{};
    for (std::size_t i = 0; i < 21; ++i) {
        for (std::size_t j = 0; j < 21; ++j) ajedrez[i][j] = static_cast<std::uint8_t>((i + j) % 2);
    }
    // 220 dark of 441: no run, no block, less than 5 % off half.
    EXPECT_EQ(qvvel_qr_penalty(ajedrez, 21), 0);
    // Light but for 1011101 at the start of row 10, followed by light modules.
    // Runs: 20 light rows (380), row 10 (a run of 14: 12), 5 columns split in two runs
    // of 10 (80), 16 light columns (304). Blocks: 360 away from row 10 and 26 beside
    // it. One finder-like sequence. 5 dark modules: 9 steps of 5 %.
    QrModulos finder{};
    for (const std::size_t j : {0, 2, 3, 4, 6}) finder[10][j] = 1;
    EXPECT_EQ(qvvel_qr_penalty(finder, 21), 776 + 386 * 3 + 40 + 90);
}

TEST(QrMatrix, VersionFollowsTheByteCount) {
    // The longest text of each version, and one byte more.
    const int capacidad[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};
    for (int v = 1; v <= 10; ++v) {
        const auto n = static_cast<std::size_t>(capacidad[v - 1]);
        QrSimbolo s;
        ASSERT_TRUE(qvvel_qr_construir(Texto(n, "x"), s)) << v;
        EXPECT_EQ(s.nVersion, v);
        EXPECT_EQ(s.nSize, 17 + 4 * v);
        const bool cabe = qvvel_qr_construir(Texto(n + 1, "x"), s);
        EXPECT_EQ(cabe, v < 10);
        if (cabe) {
            EXPECT_EQ(s.nVersion, v + 1);
        }
    }
    EXPECT_EQ(QVVELQRMATRIX(std::string(17, 'a')).size(), 21u);
    EXPECT_EQ(QVVELQRMATRIX(std::string(18, 'a')).size(), 25u);
    EXPECT_EQ(QVVELQRMATRIX(std::string(271, 'a')).size(), 57u);
    EXPECT_TRUE(QVVELQRMATRIX(std::string(272, 'a')).empty());
}

TEST(QrMatrix, VersionInformationFromVersionSeven) {
    // 18-bit version information, bit 17 first (ISO/IEC 18004, table D.1).
    const std::pair<int, const char*> cases[] = {{7, "000111110010010100"},
                                                 {8, "001000010110111100"},
                                                 {9, "001001101010011001"},
                                                 {10, "001010010011010011"}};
    const int capacidad[] = {154, 192, 230, 271};
    for (const auto& [v, esperado] : cases) {
        const Array f = QVVELQRMATRIX(Texto(static_cast<std::size_t>(capacidad[v - 7]), "abc"));
        const int n = static_cast<int>(f.size());
        ASSERT_EQ(n, 17 + 4 * v);
        std::string arriba, abajo;
        for (int i = 17; i >= 0; --i) {
            arriba += Celda(f, i / 3, n - 11 + i % 3);
            abajo += Celda(f, n - 11 + i % 3, i / 3);
        }
        EXPECT_EQ(arriba, esperado) << v;
        EXPECT_EQ(abajo, esperado) << v;
    }
}

// Every symbol reads back; its format information names the mask of lowest penalty
// (the first one on a tie), and the symbol as built scores that penalty.
TEST(QrMatrix, SymbolsReadBackWithTheMaskOfLowestPenalty) {
    std::vector<std::string> textos = {"Hola", "https://example.com/factura?id=12345", "",
                                       "Ma\xC3\xB1"
                                       "ana, \xE2\x82\xAC 12,50 \xE2\x80\x94 \xC3\x91"
                                       "and\xC3\xBA",
                                       std::string(1, '\0') + "\x01\xFF\x80 binario"};
    const int capacidad[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};
    for (int v = 0; v < 10; ++v) {
        textos.push_back(Texto(static_cast<std::size_t>(capacidad[v]),
                               "0123456789ABCDEFabcdef\xC3\xA9\xE2\x82\xAC"));
        textos.push_back(Texto(static_cast<std::size_t>(capacidad[v]) - 1, "Pedido 7/"));
    }
    for (const std::string& t : textos) {
        QrSimbolo s;
        ASSERT_TRUE(qvvel_qr_construir(t, s));
        const Array f = QVVELQRMATRIX(t);
        ASSERT_EQ(JsonWrite(f), JsonWrite(Filas(s.aModulos, s.nSize)));
        const auto [a, b] = Formato(f);
        EXPECT_EQ(a, kFormatoL[s.nMask]) << t;
        EXPECT_EQ(b, kFormatoL[s.nMask]) << t;
        const auto mejor = std::min_element(s.aPenalizacion.begin(), s.aPenalizacion.end());
        EXPECT_EQ(mejor - s.aPenalizacion.begin(), s.nMask) << t;
        EXPECT_EQ(qvvel_qr_penalty(s.aModulos, s.nSize), *mejor) << t;
        if (t.empty()) continue;  // an empty text is refused before the builder
        const Lectura l = LeerMatriz(f, 4, BarcodeFormat::QRCode);
        EXPECT_TRUE(l.ok) << t.size() << " bytes: " << t;
        EXPECT_EQ(l.bytes, t);
        EXPECT_EQ(l.nivelEc, "L");
    }
}

// ---- DataMatrix ----

TEST(DataMatrix, SizeFollowsTheCodewordCount) {
    const struct Case {
        std::string texto;
        int lado;  // 0: does not fit
        int codewords;
    } cases[] = {
        {"123456", 10, 3},
        {"ABC", 10, 3},
        {"ABCD", 12, 4},
        {"\xC3\xA9", 12, 4},  // a byte above 127 costs two
        {"1", 10, 1},
        {"12a", 10, 2},
        {"1a2", 10, 3},
        {std::string(288, '9'), 44, 144},
        {std::string(287, '9'), 44, 144},
        {std::string(289, '9'), 0, 0},
        {std::string(144, 'a'), 44, 144},
        {std::string(145, 'a'), 0, 0},
        {std::string(72, '\xF0'), 44, 144},
        {std::string(73, '\xF0'), 0, 0},
    };
    for (const Case& c : cases) {
        DmSimbolo s;
        EXPECT_EQ(qvvel_dm_construir(c.texto, s), c.lado > 0) << c.texto;
        EXPECT_EQ(s.nSize, c.lado) << c.texto;
        EXPECT_EQ(s.nCodewords, c.codewords) << c.texto;
        EXPECT_EQ(QVVELDATAMATRIX(c.texto).size(), static_cast<std::size_t>(c.lado));
    }
    // The longest text of each size, and one codeword more.
    const int lados[] = {10, 12, 14, 16, 18, 20, 22, 24, 26, 32, 36, 40, 44};
    const int capacidad[] = {3, 5, 8, 12, 18, 22, 30, 36, 44, 62, 86, 114, 144};
    for (int i = 0; i < 13; ++i) {
        DmSimbolo s;
        ASSERT_TRUE(
            qvvel_dm_construir(std::string(static_cast<std::size_t>(capacidad[i]), 'Q'), s));
        EXPECT_EQ(s.nSize, lados[i]);
        ASSERT_TRUE(
            qvvel_dm_construir(std::string(2 * static_cast<std::size_t>(capacidad[i]), '5'), s));
        EXPECT_EQ(s.nSize, lados[i]);
        if (i < 12) {
            ASSERT_TRUE(qvvel_dm_construir(
                std::string(static_cast<std::size_t>(capacidad[i]) + 1, 'Q'), s));
            EXPECT_EQ(s.nSize, lados[i + 1]);
        }
    }
}

TEST(DataMatrix, FinderAndClockTracksOfEveryRegion) {
    const Array diez = QVVELDATAMATRIX("123456");
    ASSERT_EQ(diez.size(), 10u);
    EXPECT_EQ(diez[0].AsStringView(), "1010101010");
    EXPECT_EQ(diez[9].AsStringView(), "1111111111");
    for (int r = 0; r < 10; ++r) {
        EXPECT_EQ(Celda(diez, r, 0), "1");
        EXPECT_EQ(Celda(diez, r, 9), r % 2 ? "1" : "0");
    }
    // From 32 modules on, 2 x 2 regions each with their own finder and clocks.
    const Array f = QVVELDATAMATRIX(std::string(80, 'z'));
    ASSERT_EQ(f.size(), 36u);
    for (int k = 0; k < 36; ++k) {
        for (const int borde : {0, 18}) {
            EXPECT_EQ(Celda(f, k, borde), "1");                          // finder, left
            EXPECT_EQ(Celda(f, borde + 17, k), "1");                     // finder, bottom
            EXPECT_EQ(Celda(f, borde, k), k % 18 % 2 ? "0" : "1");       // clock, top
            EXPECT_EQ(Celda(f, k, borde + 17), k % 18 % 2 ? "1" : "0");  // clock, right
        }
    }
}

TEST(DataMatrix, SymbolsReadBack) {
    std::vector<std::string> textos = {"123456",
                                       "ABCD",
                                       "A",
                                       "Factura 2026/0042",
                                       "\xC3\xA9t\xC3\xA9",
                                       std::string(1, '\0') + "\x7F\x80\xFF",
                                       "1a2b3c4d5e6f"};
    const int capacidad[] = {3, 5, 8, 12, 18, 22, 30, 36, 44, 62, 86, 114, 144};
    for (const int c : capacidad) {
        const auto n = static_cast<std::size_t>(c);
        textos.push_back(Texto(n, "Lote-"));
        textos.push_back(Texto(2 * n, "0123456789"));
        textos.push_back(Texto(n / 2, "\xC3\xB1"));
        textos.push_back(Texto(n, "07x"));
    }
    for (const std::string& t : textos) {
        const Array f = QVVELDATAMATRIX(t);
        ASSERT_FALSE(f.empty()) << t;
        const Lectura l = LeerMatriz(f, 1, BarcodeFormat::DataMatrix);
        EXPECT_TRUE(l.ok) << f.size() << " modules: " << t;
        EXPECT_EQ(l.bytes, t);
    }
}

// The builder's records read back too, through the quiet zone they declare.
TEST(TBarcodeUtil, MatrixRecordsReadBack) {
    TBarcodeUtil builder;
    for (const char* t : {"590123412345", "Pedido \xC3\xB1", "https://example.com"}) {
        EXPECT_EQ(barcode_test::LeerSimbolo(builder.Crear(t, "QR"), BarcodeFormat::QRCode).bytes,
                  t);
        EXPECT_EQ(
            barcode_test::LeerSimbolo(builder.Crear(t, "DataMatrix"), BarcodeFormat::DataMatrix)
                .bytes,
            t);
    }
}

}  // namespace
}  // namespace qv
