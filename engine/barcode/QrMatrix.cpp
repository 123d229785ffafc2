/*
 * Turns a byte string into the modules of a QR symbol. The public builders pick or check a version
 * and hand over to Construir, which packs the bytes into data codewords, adds Reed-Solomon
 * correction per block, interleaves the blocks, draws the fixed patterns and fills the remaining
 * modules with the bits. A second matrix of reserved flags ties these steps together: every fixed
 * pattern must be marked in it before data is placed, since both the placement and the masks skip
 * marked modules. The eight masks are then scored on the finished matrix and one is applied for
 * good.
 */
#include "engine/barcode/QrMatrix.h"

#include <algorithm>
#include <cstdlib>

#include "engine/barcode/FilasModulos.h"
#include "engine/barcode/ReedSolomon.h"

namespace qv {
namespace {

// The polynomial brings a doubled value back into one byte: 0x80 doubled is 0x100, which becomes
// 0x1D.
constexpr CampoGalois256 kCampoQr(0x11D);

// Level L, versions 1 to 10 (index version - 1).
constexpr std::array<int, kQrMaxVersion> kDatos{19, 34, 55, 80, 108, 136, 156, 194, 232, 274};
// Codewords per block, not per symbol: version 10 has 4 blocks of 18, 72 in all.
constexpr std::array<int, kQrMaxVersion> kCorreccionBloque{7, 10, 15, 20, 26, 18, 20, 24, 30, 18};
// The array of block starts in Construir has room for 4, the largest count here.
constexpr std::array<int, kQrMaxVersion> kBloques{1, 1, 1, 1, 1, 2, 2, 2, 2, 4};
// Alignment pattern centres per version (0 ends the list).
constexpr std::array<std::array<int, 3>, kQrMaxVersion> kAlineacion{{{0, 0, 0},
                                                                     {6, 18, 0},
                                                                     {6, 22, 0},
                                                                     {6, 26, 0},
                                                                     {6, 30, 0},
                                                                     {6, 34, 0},
                                                                     {6, 22, 38},
                                                                     {6, 24, 42},
                                                                     {6, 26, 46},
                                                                     {6, 28, 50}}};
// The total of version 10, the largest: 274 data codewords plus 4 * 18 of correction.
constexpr int kMaxCodewords = 346;

// Bits written most significant first into a zeroed buffer.
struct EscritorBits {
    std::uint8_t* buffer;
    int nBits = 0;

    // Only 1 bits touch the buffer; a 0 just advances nBits, which is why the buffer must start
    // zeroed. Writing 0100 in 4 bits and then 5 in 8 bits gives the bytes 0x40 0x50.
    void Escribir(unsigned valor, int n) noexcept {
        for (int i = n - 1; i >= 0; --i, ++nBits) {
            if ((valor >> i) & 1U)
                buffer[nBits >> 3] |= static_cast<std::uint8_t>(0x80U >> (nBits & 7));
        }
    }
};

// Sets the colour and reserves the module in one step, so a fixed pattern cannot be drawn without
// being protected from data and masks. It checks no bounds; callers clip or pass positions inside
// the symbol.
void Marcar(QrModulos& m, QrModulos& r, int fila, int col, bool oscuro) noexcept {
    m[static_cast<std::size_t>(fila)][static_cast<std::size_t>(col)] = oscuro ? 1 : 0;
    r[static_cast<std::size_t>(fila)][static_cast<std::size_t>(col)] = 1;
}

// Finder with its light separator, clipped to the symbol.
void Buscador(QrModulos& m, QrModulos& r, int size, int fila, int col) noexcept {
    for (int dy = -1; dy <= 7; ++dy) {
        for (int dx = -1; dx <= 7; ++dx) {
            const int y = fila + dy, x = col + dx;
            if (y < 0 || x < 0 || y >= size || x >= size) continue;
            const bool dentro = dy >= 0 && dy <= 6 && dx >= 0 && dx <= 6;
            const bool borde = dy == 0 || dy == 6 || dx == 0 || dx == 6;
            const bool centro = dy >= 2 && dy <= 4 && dx >= 2 && dx <= 4;
            // borde also holds at some separator positions, such as dy -1 with dx 0, so dentro is
            // needed to keep the separator light.
            Marcar(m, r, y, x, dentro && (borde || centro));
        }
    }
}

void Alineacion(QrModulos& m, QrModulos& r, int fila, int col) noexcept {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            // The larger of the two distances names the ring: 0 is the dark centre, 1 the light
            // ring, 2 the dark edge.
            Marcar(m, r, fila + dy, col + dx, std::max(std::abs(dy), std::abs(dx)) != 1);
        }
    }
}

// valor followed by its BCH remainder over the generator (of degree grado).
int Bch(int valor, int grado, int generador) noexcept {
    // Long division over bits, where subtraction is XOR: each set bit from the top is cleared by a
    // shifted generator until the rest is shorter than grado bits. For version 7 with grado 12,
    // 0x7000 ^ (0x1F25 << 2) leaves 0xC94, so the result is 0x7C94. The shifted value must stay
    // within bit 30, where the loop starts.
    int resto = valor << grado;
    for (int b = 30; b >= grado; --b) {
        if ((resto >> b) & 1) resto ^= generador << (b - grado);
    }
    return (valor << grado) | resto;
}

void Version(QrModulos& m, QrModulos& r, int size, int version) noexcept {
    const int bits = Bch(version, 12, 0x1F25);
    for (int i = 0; i < 18; ++i) {
        const bool oscuro = (bits >> i) & 1;
        // Six rows by three columns just before the top-right finder, and the same block
        // transposed above the bottom-left one. In version 7, of size 45, bit 0 goes to row 0,
        // column 34.
        const int a = i / 3, b = size - 11 + i % 3;
        Marcar(m, r, a, b, oscuro);
        Marcar(m, r, b, a, oscuro);
    }
}

// i is the row and j the column, counted over the whole symbol. The default case is mask 7.
bool CondicionMascara(int mask, int i, int j) noexcept {
    switch (mask) {
        case 0:
            return (i + j) % 2 == 0;
        case 1:
            return i % 2 == 0;
        case 2:
            return j % 3 == 0;
        case 3:
            return (i + j) % 3 == 0;
        case 4:
            return (i / 2 + j / 3) % 2 == 0;
        case 5:
            return (i * j) % 2 + (i * j) % 3 == 0;
        case 6:
            return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default:
            return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// Penalties of one row (vertical false) or column: runs and finder-like sequences.
int PenalizacionLinea(const QrModulos& m, int size, int k, bool vertical) noexcept {
    auto at = [&](int i) {
        return vertical ? m[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]
                        : m[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
    };
    int puntos = 0;
    int racha = 1;
    // Runs one step past the end so that a run touching the edge is closed and scored too. A run
    // of 5 costs 3 points and one of 7 costs 5.
    for (int i = 1; i <= size; ++i) {
        if (i < size && at(i) == at(i - 1)) {
            ++racha;
            continue;
        }
        if (racha >= 5) puntos += 3 + (racha - 5);
        racha = 1;
    }
    static constexpr std::array<std::uint8_t, 7> kPatron{1, 0, 1, 1, 1, 0, 1};
    // A window that leaves the symbol does not count as light, so a sequence at the edge can score
    // only through its inner side.
    auto claros = [&](int desde) {
        if (desde < 0 || desde + 4 > size) return false;
        for (int i = desde; i < desde + 4; ++i) {
            if (at(i)) return false;
        }
        return true;
    };
    for (int i = 0; i + 7 <= size; ++i) {
        bool igual = true;
        for (int p = 0; p < 7 && igual; ++p)
            igual = at(i + p) == kPatron[static_cast<std::size_t>(p)];
        // Light modules on both sides still cost 40 once.
        if (igual && (claros(i - 4) || claros(i + 7))) puntos += 40;
    }
    return puntos;
}

}  // namespace

// The five data bits are the level and the mask; ten BCH bits follow and the whole is XORed with a
// constant. Mask 0 gives 8, then 0x23D6, then 0x77C4.
void qvvel_qr_format(QrModulos& matrix, QrModulos& reservado, int size, int mask) noexcept {
    // Level L is 01.
    const int bits = Bch((1 << 3) | mask, 10, 0x537) ^ 0x5412;
    for (int i = 0; i < 15; ++i) {
        const bool oscuro = (bits >> i) & 1;
        // Around the top-left finder.
        if (i < 6) {
            Marcar(matrix, reservado, i, 8, oscuro);
        } else if (i < 8) {
            // The extra 1 jumps over row 6, which belongs to the timing pattern; the last branch
            // jumps over column 6 in the same way.
            Marcar(matrix, reservado, i + 1, 8, oscuro);
        } else if (i == 8) {
            Marcar(matrix, reservado, 8, 7, oscuro);
        } else {
            Marcar(matrix, reservado, 8, 14 - i, oscuro);
        }
        // Split between the other two finders.
        if (i < 8) {
            Marcar(matrix, reservado, 8, size - 1 - i, oscuro);
        } else {
            // Bits 8 to 14 take rows size - 7 to size - 1, which leaves row size - 8 free for the
            // dark module set below.
            Marcar(matrix, reservado, size - 15 + i, 8, oscuro);
        }
    }
    Marcar(matrix, reservado, size - 8, 8, true);
}

void qvvel_qr_mask(QrModulos& matrix, const QrModulos& reservado, int size, int mask) noexcept {
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            auto& modulo = matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            if (!reservado[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] &&
                CondicionMascara(mask, i, j)) {
                // XOR undoes itself, so a second call with the same mask restores the matrix;
                // Construir relies on this while it tries masks.
                modulo ^= 1;
            }
        }
    }
}

int qvvel_qr_penalty(const QrModulos& matrix, int size) noexcept {
    int puntos = 0;
    for (int k = 0; k < size; ++k)
        puntos +=
            PenalizacionLinea(matrix, size, k, false) + PenalizacionLinea(matrix, size, k, true);
    int oscuros = 0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            const auto c = matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            oscuros += c;
            // Squares may overlap: a uniform area of 3 by 3 holds four of them and costs 12.
            if (i + 1 < size && j + 1 < size &&
                c == matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j + 1)] &&
                c == matrix[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j)] &&
                c == matrix[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)]) {
                puntos += 3;
            }
        }
    }
    const int total = size * size;
    // Ten points for each full 5% that the dark share is away from half. With 265 dark modules of
    // 441, |5300 - 4410| / 441 is 2, so 20 points.
    puntos += 10 * (std::abs(20 * oscuros - 10 * total) / total);
    return puntos;
}

namespace {

// Whether n bytes fit the version: mode, count (16 bits from version 10), the bytes.
bool Cabe(int n, int v) noexcept {
    // The header takes 4 bits of mode plus 8 or 16 of count. Version 1 has 152 bits, so 17 bytes
    // fit with 148 and 18 do not, as they need 156.
    return 8 * kDatos[static_cast<std::size_t>(v - 1)] >= 8 * n + (v < 10 ? 12 : 20);
}

// The symbol of texto (which fits version v) with the mask, or, when mascaraFija is -1,
// the mask of lowest penalty.
void Construir(std::string_view texto, int v, int mascaraFija, QrSimbolo& simbolo) noexcept {
    const int n = static_cast<int>(texto.size());
    const auto iv = static_cast<std::size_t>(v - 1);
    const int nDatos = kDatos[iv];

    // Data codewords: mode, count, bytes, terminator, byte boundary, pad codewords.
    std::array<std::uint8_t, kMaxCodewords> datos{};
    EscritorBits w{datos.data()};
    w.Escribir(0b0100, 4);
    w.Escribir(static_cast<unsigned>(n), v < 10 ? 8 : 16);
    for (int i = 0; i < n; ++i)
        w.Escribir(static_cast<unsigned char>(texto[static_cast<std::size_t>(i)]), 8);
    // The terminator shrinks if fewer than 4 bits are left. In version 1, 17 bytes leave exactly
    // 4.
    w.Escribir(0, std::min(4, 8 * nDatos - w.nBits));
    w.nBits = (w.nBits + 7) / 8 * 8;
    for (int i = w.nBits / 8, par = 0; i < nDatos; ++i, par ^= 1)
        datos[static_cast<std::size_t>(i)] = par ? 17 : 236;

    // Blocks (shorter ones first), their correction codewords, then interleaving.
    const int nBloques = kBloques[iv], nEc = kCorreccionBloque[iv];
    // Version 10 splits 274 codewords into 68 with 2 left over, so its blocks hold 68, 68, 69 and
    // 69.
    const int corto = nDatos / nBloques, largos = nDatos % nBloques;
    std::array<std::uint8_t, kMaxCodewords> ec{};
    std::array<int, 4> inicio{};
    for (int b = 0, pos = 0; b < nBloques; ++b) {
        const int largo = corto + (b >= nBloques - largos ? 1 : 0);
        inicio[static_cast<std::size_t>(b)] = pos;
        CalcularCorreccion(kCampoQr, datos.data() + pos, largo, nEc, 0, ec.data() + b * nEc);
        pos += largo;
    }
    std::array<std::uint8_t, kMaxCodewords> secuencia{};
    int total = 0;
    // Goes up to corto inclusive to reach the additional codeword of the longer blocks; the test
    // on largo skips the shorter ones in that round.
    for (int i = 0; i <= corto; ++i) {
        for (int b = 0; b < nBloques; ++b) {
            const int largo = corto + (b >= nBloques - largos ? 1 : 0);
            if (i < largo)
                secuencia[static_cast<std::size_t>(total++)] =
                    datos[static_cast<std::size_t>(inicio[static_cast<std::size_t>(b)] + i)];
        }
    }
    for (int i = 0; i < nEc; ++i) {
        for (int b = 0; b < nBloques; ++b)
            secuencia[static_cast<std::size_t>(total++)] =
                ec[static_cast<std::size_t>(b * nEc + i)];
    }

    // Function patterns.
    const int size = 17 + 4 * v;
    QrModulos& m = simbolo.aModulos;
    QrModulos r{};
    Buscador(m, r, size, 0, 0);
    Buscador(m, r, size, 0, size - 7);
    Buscador(m, r, size, size - 7, 0);
    // The timing lines run between the separators of the finders, dark on even positions.
    for (int i = 8; i < size - 8; ++i) {
        Marcar(m, r, 6, i, i % 2 == 0);
        Marcar(m, r, i, 6, i % 2 == 0);
    }
    const auto& centros = kAlineacion[iv];
    int nCentros = 0;
    while (nCentros < 3 && centros[static_cast<std::size_t>(nCentros)] != 0) ++nCentros;
    for (int a = 0; a < nCentros; ++a) {
        for (int b = 0; b < nCentros; ++b) {
            // The three corners are taken by finders, so version 2 draws one pattern, version 7
            // draws six and version 1 none. Patterns centred on a timing line repeat its colours,
            // because every centre is even.
            const bool esquina = (a == 0 && b == 0) || (a == 0 && b == nCentros - 1) ||
                                 (a == nCentros - 1 && b == 0);
            if (!esquina)
                Alineacion(m, r, centros[static_cast<std::size_t>(a)],
                           centros[static_cast<std::size_t>(b)]);
        }
    }
    qvvel_qr_format(m, r, size, 0);  // reserves the format areas and the dark module
    // Must come before the zigzag, or data would be placed in these areas and then overwritten.
    if (v >= 7) Version(m, r, size, v);

    // Two-column zigzag from the bottom-right corner, skipping the vertical timing column.
    int bit = 0;
    const int nBits = total * 8;
    bool arriba = true;
    for (int col = size - 1; col > 0; col -= 2) {
        // The pairs go from columns 8 and 7 straight to 5 and 4, and end at 1 and 0.
        if (col == 6) col = 5;
        for (int k = 0; k < size; ++k) {
            const int fila = arriba ? size - 1 - k : k;
            for (int c = col; c >= col - 1; --c) {
                // A reserved module does not consume a bit. Version 2 has 7 more free modules than
                // bits; they keep the 0 of the fresh symbol, and masks still apply to them.
                if (r[static_cast<std::size_t>(fila)][static_cast<std::size_t>(c)] || bit >= nBits)
                    continue;
                m[static_cast<std::size_t>(fila)][static_cast<std::size_t>(c)] =
                    (secuencia[static_cast<std::size_t>(bit >> 3)] >> (7 - (bit & 7))) & 1;
                ++bit;
            }
        }
        arriba = !arriba;
    }

    int mejor = 0, mejorPuntos = 0;
    for (int mask = 0; mask < 8; ++mask) {
        qvvel_qr_mask(m, r, size, mask);
        // The format modules count in the penalty, so they are written for this mask before
        // scoring.
        qvvel_qr_format(m, r, size, mask);
        const int puntos = qvvel_qr_penalty(m, size);
        simbolo.aPenalizacion[static_cast<std::size_t>(mask)] = puntos;
        // The strict comparison keeps the lowest mask number on a tie.
        if (mask == 0 || puntos < mejorPuntos) {
            mejor = mask;
            mejorPuntos = puntos;
        }
        qvvel_qr_mask(m, r, size, mask);
    }
    if (mascaraFija >= 0) mejor = mascaraFija;
    // The loop leaves the data unmasked and the format of mask 7 in place, so both calls are
    // needed even when 7 wins.
    qvvel_qr_mask(m, r, size, mejor);
    qvvel_qr_format(m, r, size, mejor);
    simbolo.nVersion = v;
    simbolo.nSize = size;
    simbolo.nMask = mejor;
}

}  // namespace

bool qvvel_qr_construir(std::string_view texto, QrSimbolo& simbolo) noexcept {
    simbolo = QrSimbolo{};
    // Clamped to one byte over the limit before the cast, so a huge text cannot overflow int and
    // is still refused by Cabe.
    const int n = static_cast<int>(std::min<std::size_t>(texto.size(), kQrMaxBytes + 1));
    int v = 1;
    while (v < kQrMaxVersion && !Cabe(n, v)) ++v;
    // The search stops at version 10 without having tested it, hence this check. An empty text
    // fits version 1 and gives a symbol.
    if (!Cabe(n, v)) return false;
    Construir(texto, v, -1, simbolo);
    return true;
}

bool qvvel_qr_construir(std::string_view texto, int version, int mask,
                        QrSimbolo& simbolo) noexcept {
    simbolo = QrSimbolo{};
    const int n = static_cast<int>(std::min<std::size_t>(texto.size(), kQrMaxBytes + 1));
    // The range test on version must precede Cabe, which uses it as an index.
    if (version < 1 || version > kQrMaxVersion || mask < 0 || mask > 7 || !Cabe(n, version))
        return false;
    Construir(texto, version, mask, simbolo);
    return true;
}

Array QVVELQRMATRIX(std::string_view texto) {
    QrSimbolo simbolo;
    if (!qvvel_qr_construir(texto, simbolo)) return Array();
    return FilasModulos(simbolo.aModulos, simbolo.nSize);
}

}  // namespace qv
