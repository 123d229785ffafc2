/*
 * Turns a text into a square Data Matrix symbol, working in fixed buffers. The steps depend on
 * each other in this order: encode the bytes as codewords, choose the smallest size that holds
 * them, pad, append the Reed-Solomon correction, place the bits in a grid without borders, and
 * draw the borders while copying that grid out. Placement works on a DmColocacion whose cells are
 * 0 while free, 1 when light and 2 when dark, and it relies on the zeros to know what is still
 * open. A text that doesn't fit is refused before any drawing.
 */
#include "engine/barcode/DataMatrix.h"

#include "engine/barcode/FilasModulos.h"
#include "engine/barcode/ReedSolomon.h"

namespace qv {
namespace {

constexpr CampoGalois256 kCampoDm(0x12D);

// One symbol size: the full side with borders, the data and correction codewords, and how many
// regions the side is split into.
struct TamanoDm {
    int lado;
    int datos;
    int correccion;
    int regiones;  // per side
};
// Must stay sorted by capacity, because the search takes the first row that fits. That search has
// no end test, so kDmMaxDatos must not exceed the 144 of the last row.
constexpr std::array<TamanoDm, 13> kTamanos{{{10, 3, 5, 1},
                                             {12, 5, 7, 1},
                                             {14, 8, 10, 1},
                                             {16, 12, 12, 1},
                                             {18, 18, 14, 1},
                                             {20, 22, 18, 1},
                                             {22, 30, 20, 1},
                                             {24, 36, 24, 1},
                                             {26, 44, 28, 1},
                                             {32, 62, 36, 2},
                                             {36, 86, 42, 2},
                                             {40, 114, 48, 2},
                                             {44, 144, 56, 2}}};
// Data plus correction of the largest size, since both lie in one buffer.
constexpr int kMaxCodewords = 144 + 56;

bool EsDigito(unsigned char c) noexcept {
    return c >= '0' && c <= '9';
}

// One module of codeword chr, bit 1 being the most significant.
void Modulo(DmColocacion& p, int row, int col, int chr, int bit) noexcept {
    // A position off the top or left edge re-enters at the opposite side with a shift that depends
    // on the size: with n = 10 the shift is 4 - 6 = -2, so (-1, 3) becomes (9, 1). The row goes
    // first, because its shift can make the column negative, which the next step then repairs.
    if (row < 0) {
        row += p.n;
        col += 4 - ((p.n + 4) % 8);
    }
    if (col < 0) {
        col += p.n;
        row += 4 - ((p.n + 4) % 8);
    }
    const bool oscuro = (p.codewords[chr] >> (8 - bit)) & 1;
    p.m[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = oscuro ? 2 : 1;
}

// The four corner shapes: {row, col} of bits 1 to 8, negative counting from the far edge.
using Esquina = std::array<std::array<int, 2>, 8>;
constexpr Esquina kEsquina1{
    {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}};
constexpr Esquina kEsquina2{
    {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}}};
constexpr Esquina kEsquina3{
    {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}};
constexpr Esquina kEsquina4{
    {{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}}};

// Resolves the negative offsets against the grid size, so -1 is row 9 when n is 10; the entry's
// index plus one is the bit number.
void ColocarEsquina(DmColocacion& p, const Esquina& e, int chr) noexcept {
    for (int b = 0; b < 8; ++b) {
        const auto [f, c] = e[static_cast<std::size_t>(b)];
        Modulo(p, f < 0 ? p.n + f : f, c < 0 ? p.n + c : c, chr, b + 1);
    }
}

// Does no range check; callers test the bounds first.
bool Libre(const DmColocacion& p, int row, int col) noexcept {
    return p.m[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == 0;
}

// Walks the grid in diagonal sweeps, giving each free anchor the next codeword. It needs a grid of
// zeros, and chr must advance in exactly this order for a reader to find the codewords again.
void Colocar(DmColocacion& p) noexcept {
    const int n = p.n;
    int chr = 0, row = 4, col = 0;
    do {
        // Corner shapes come before the sweep so that it finds their cells taken. The first sweep
        // pair ends at row 12, column 0: that is n in a 12 grid, which gets kEsquina1, and n - 2
        // in a 14 grid, which gets kEsquina2.
        if (row == n && col == 0) ColocarEsquina(p, kEsquina1, chr++);
        if (row == n - 2 && col == 0 && n % 4 != 0) ColocarEsquina(p, kEsquina2, chr++);
        if (row == n - 2 && col == 0 && n % 8 == 4) ColocarEsquina(p, kEsquina3, chr++);
        if (row == n + 4 && col == 2 && n % 8 == 0) ColocarEsquina(p, kEsquina4, chr++);
        // Up and to the right...
        do {
            // The sweep also passes through positions outside the grid, so the bounds are tested
            // before Libre indexes the array.
            if (row < n && col >= 0 && Libre(p, row, col)) qvvel_dm_utah(p, row, col, chr++);
            row -= 2;
            col += 2;
        } while (row >= 0 && col < n);
        row += 1;
        col += 3;
        // ...then down and to the left.
        do {
            if (row >= 0 && col < n && Libre(p, row, col)) qvvel_dm_utah(p, row, col, chr++);
            row += 2;
            col -= 2;
        } while (row < n && col >= 0);
        row += 3;
        col += 1;
    } while (row < n || col < n);
    // Some sizes have four modules more than the codewords fill: a 10 by 10 grid has 100, and its
    // 12 codewords use 96. The last 2 by 2 corner then gets a fixed pattern, dark on the diagonal.
    if (Libre(p, n - 1, n - 1)) {
        const auto u = static_cast<std::size_t>(n - 1), d = static_cast<std::size_t>(n - 2);
        p.m[u][u] = p.m[d][d] = 2;
        p.m[u][d] = p.m[d][u] = 1;
    }
}

}  // namespace

// The anchor (row, col) is bit 8, the lower right module; the others lie up to two rows above and
// two columns to the left. Near the top and left edges these go negative, and Modulo wraps them.
void qvvel_dm_utah(DmColocacion& p, int row, int col, int chr) noexcept {
    Modulo(p, row - 2, col - 2, chr, 1);
    Modulo(p, row - 2, col - 1, chr, 2);
    Modulo(p, row - 1, col - 2, chr, 3);
    Modulo(p, row - 1, col - 1, chr, 4);
    Modulo(p, row - 1, col, chr, 5);
    Modulo(p, row, col - 2, chr, 6);
    Modulo(p, row, col - 1, chr, 7);
    Modulo(p, row, col, chr, 8);
}

bool qvvel_dm_construir(std::string_view texto, DmSimbolo& simbolo) noexcept {
    // Cleared first, so a refused text leaves an empty symbol and not the previous one.
    simbolo = DmSimbolo{};
    std::array<std::uint8_t, kMaxCodewords> cw{};
    int n = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // Digits are paired greedily from the left: "123" becomes the pair 12 (142) and a single
        // "3" (52).
        const bool par = i + 1 < texto.size() && EsDigito(c) &&
                         EsDigito(static_cast<unsigned char>(texto[i + 1]));
        const int coste = par || c < 128 ? 1 : 2;
        // Checked before writing, so n never passes the limit and the buffer can't overflow.
        if (n + coste > kDmMaxDatos) return false;
        if (par) {
            cw[static_cast<std::size_t>(n++)] =
                static_cast<std::uint8_t>(130 + (c - '0') * 10 + (texto[i + 1] - '0'));
            ++i;
        } else if (c < 128) {
            cw[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(c + 1);
        } else {
            // Bytes from 128 up cost two codewords: 233 is written as 235, 106. The text is taken
            // byte by byte, so a two-byte UTF-8 character takes four.
            cw[static_cast<std::size_t>(n++)] = 235;  // Upper Shift
            cw[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(c - 127);
        }
    }
    // An empty text has n = 0 and takes the smallest size; 9 codewords need the row with 10, side
    // 14.
    std::size_t t = 0;
    while (kTamanos[t].datos < n) ++t;
    const TamanoDm& tam = kTamanos[t];

    // The first pad is 129, the others scrambled by their 1-based position.
    for (int p = n + 1; p <= tam.datos; ++p) {
        // For "A" in the smallest size the codewords are 66, 129 and 70: at position 3, 447 % 253
        // is 194, 129 + 194 + 1 is 324, and 324 - 254 is 70.
        int pad = 129;
        if (p > n + 1) {
            pad = 129 + (149 * p) % 253 + 1;
            if (pad > 254) pad -= 254;
        }
        cw[static_cast<std::size_t>(p - 1)] = static_cast<std::uint8_t>(pad);
    }
    // Runs after padding because the correction covers the pads too; its codewords are written
    // right behind the data, where placement reads on without a break.
    CalcularCorreccion(kCampoDm, cw.data(), tam.datos, tam.correccion, 1, cw.data() + tam.datos);

    DmColocacion p;
    // Each region loses two modules per direction to its borders: side 32 with two regions leaves
    // 28.
    p.n = tam.lado - 2 * tam.regiones;
    p.codewords = cw.data();
    Colocar(p);

    // Each region: solid finder left and bottom, clock track top and right.
    const int region = p.n / tam.regiones;
    // A region with its borders: 14 + 2 = 16 for side 32.
    const int paso = region + 2;
    for (int fila = 0; fila < tam.lado; ++fila) {
        for (int col = 0; col < tam.lado; ++col) {
            const int f = fila % paso, c = col % paso;
            bool oscuro;
            // The order of the tests settles the corners: the solid left and bottom edges win over
            // the clock tracks. The top right corner falls to the top track and is light, because
            // paso is even and its column is therefore odd.
            if (c == 0 || f == paso - 1) {
                oscuro = true;
            } else if (f == 0) {
                oscuro = c % 2 == 0;
            } else if (c == paso - 1) {
                oscuro = f % 2 == 1;
            } else {
                // Removes the borders from the coordinates: in side 32, row 17 is the first data
                // row of the second region, 1 * 14 + 1 - 1 = 14.
                const int fm = (fila / paso) * region + f - 1, cm = (col / paso) * region + c - 1;
                oscuro = p.m[static_cast<std::size_t>(fm)][static_cast<std::size_t>(cm)] == 2;
            }
            simbolo.aModulos[static_cast<std::size_t>(fila)][static_cast<std::size_t>(col)] =
                oscuro ? 1 : 0;
        }
    }
    simbolo.nSize = tam.lado;
    // Counts the encoded codewords only, without pads or correction.
    simbolo.nCodewords = n;
    return true;
}

// An empty Array tells the caller that the text didn't fit; an empty text still gives a symbol.
Array QVVELDATAMATRIX(std::string_view texto) {
    DmSimbolo simbolo;
    if (!qvvel_dm_construir(texto, simbolo)) return Array();
    return FilasModulos(simbolo.aModulos, simbolo.nSize);
}

}  // namespace qv
