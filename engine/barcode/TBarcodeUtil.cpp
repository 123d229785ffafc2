/*
 * Turns a content value and a type name into a record describing a barcode: a string of bars and
 * spaces for the linear types, an array of row strings for the matrix ones. Crear normalises the
 * type, converts the content to text and hands both to the matching encoder. Failures are not
 * thrown here but come back as a record with an error key. The encoders share no state beyond the
 * constant tables, whose digit and value indices are not range-checked, so validation has to come
 * before the bit builders.
 */
#include "engine/barcode/TBarcodeUtil.h"

#include <array>

#include "engine/barcode/DataMatrix.h"
#include "engine/barcode/QrMatrix.h"
#include "engine/core/Number.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"

namespace qv {
namespace {

// EAN code sets A (odd parity) and C, digit by digit; set B is C read backwards.
constexpr std::array<std::string_view, 10> kEanA{"0001101", "0011001", "0010011", "0111101",
                                                 "0100011", "0110001", "0101111", "0111011",
                                                 "0110111", "0001011"};
// Each entry is the complement of the one in set A: digit 0 is 0001101 there and 1110010 here.
constexpr std::array<std::string_view, 10> kEanC{"1110010", "1100110", "1101100", "1000010",
                                                 "1011100", "1001110", "1010000", "1000100",
                                                 "1001000", "1110100"};
// Sets of digits 2 to 7 of an EAN-13 by its first digit ('B' marks set B).
constexpr std::array<std::string_view, 10> kParidadEan13{"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                         "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                         "ABABBA", "ABBABA"};

// Bar and space widths of the Code 128 values 0 to 106, bar first.
constexpr std::array<std::string_view, 107> kCode128{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// These values index kCode128 directly. 99 means a switch to set C only while set B is active;
// inside set C the same value is the digit pair 99.
enum Code128 { kCodeC = 99, kCodeB = 100, kFnc1 = 102, kStartB = 104, kStartC = 105, kStop = 106 };

constexpr char kGS = 29;

}  // namespace

// ---- entry points ----

Hash TBarcodeUtil::Crear(const Value& content, const Value& type) const {
    const std::string t = NormalizarTipo(type);
    if (t.empty()) return Error("Tipo de codigo de barras no soportado.");
    const std::string s = ValorAString(content);
    if (t == "EAN13") return CrearEAN13(s);
    // Both EAN types come before the empty check because their own length test rejects empty
    // content with a more exact message.
    if (t == "EAN8") return CrearEAN8(s);
    if (s.empty()) return Error("Contenido de codigo de barras vacio.");
    if (t == "CODE128" || t == "EAN128") return CrearCode128(s, t == "EAN128");
    if (t == "DATAMATRIX") {
        const Array matriz = QVVELDATAMATRIX(s);
        // An empty matrix is the builder's only sign of failure, and empty content has already
        // been refused, so the length is the one cause left.
        if (matriz.empty()) return Error("Contenido Data Matrix demasiado largo.");
        return Matriz("DATAMATRIX", s, matriz, 1);
    }
    const Array matriz = QVVELQRMATRIX(s);
    if (matriz.empty()) return Error("QR admite hasta 271 bytes en esta version.");
    return Matriz("QR", s, matriz, 4);
}

std::string TBarcodeUtil::NormalizarTipo(const Value& type) {
    // Dropping punctuation and spaces before comparing lets "ean-13", "GS1-128" and "QR Code"
    // match the plain names below.
    std::string t = SoloLetrasNumerosAscii(ValorAString(type));
    for (char& c : t) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (t == "EAN13" || t == "EAN8" || t == "CODE128" || t == "DATAMATRIX") return t;
    if (t == "EAN128" || t == "GS1128") return "EAN128";
    if (t == "QR" || t == "QRCODE") return "QR";
    return "";
}

// ---- EAN ----

Hash TBarcodeUtil::CrearEAN13(const std::string& s) {
    // The control digit is computed before s is checked. For short or non-digit text it means
    // nothing, but ConDigitoControl then returns an empty string without using it.
    const std::string digitos = ConDigitoControl(s, 12, DigitoControlEAN13(s));
    if (digitos.empty())
        return Error(EsDigitos(s) && s.size() == 13 ? "Digito de control EAN-13 no valido."
                                                    : "EAN-13 debe contener 12 o 13 digitos.");
    return Lineal("EAN13", digitos, Ean13Bits(digitos), 11, 7);
}

// With n digits the control digit is appended; with n + 1 the last one must equal it. An empty
// result covers both a wrong form and a wrong digit, and the callers tell them apart for the
// message.
std::string TBarcodeUtil::ConDigitoControl(const std::string& s, std::size_t n, int control) {
    if (!EsDigitos(s) || (s.size() != n && s.size() != n + 1)) return "";
    if (s.size() == n) return s + static_cast<char>('0' + control);
    return s[n] - '0' == control ? s : "";
}

// Reads only the first 12 digits, so a 13-digit code gives the digit its last one is compared
// with. For 123456789012 the weighted sum is 92 and the result 8.
int TBarcodeUtil::DigitoControlEAN13(std::string_view digitos) {
    if (digitos.size() < 12) return -1;
    int suma = 0;
    for (std::size_t i = 0; i < 12; ++i) suma += (digitos[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - suma % 10) % 10;
}

Hash TBarcodeUtil::CrearEAN8(const std::string& s) {
    const std::string digitos = ConDigitoControl(s, 7, DigitoControlEAN8(s));
    if (digitos.empty())
        return Error(EsDigitos(s) && s.size() == 8 ? "Digito de control EAN-8 no valido."
                                                   : "EAN-8 debe contener 7 u 8 digitos.");
    return Lineal("EAN8", digitos, Ean8Bits(digitos), 7, 7);
}

// The weights start with 3 here, the reverse of EAN-13. For 1234567 the sum is 60; the outer % 10
// turns the resulting 10 into 0.
int TBarcodeUtil::DigitoControlEAN8(std::string_view digitos) {
    if (digitos.size() < 7) return -1;
    int suma = 0;
    for (std::size_t i = 0; i < 7; ++i) suma += (digitos[i] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - suma % 10) % 10;
}

// Needs 13 valid digits and gives 3 + 42 + 5 + 42 + 3 = 95 modules. The first digit has no bars of
// its own: it only selects the parity row, so a leading 4 draws the next six digits as ABAABB.
std::string TBarcodeUtil::Ean13Bits(std::string_view digitos) {
    std::string bits = "101";
    const std::string_view paridad = kParidadEan13[static_cast<std::size_t>(digitos[0] - '0')];
    for (std::size_t i = 1; i <= 6; ++i) {
        const auto d = static_cast<std::size_t>(digitos[i] - '0');
        if (paridad[i - 1] == 'A') {
            bits += kEanA[d];
        } else {
            // Reading backwards turns the set C pattern of 0, 1110010, into 0100111 of set B.
            bits.append(kEanC[d].rbegin(), kEanC[d].rend());
        }
    }
    bits += "01010";
    for (std::size_t i = 7; i <= 12; ++i) bits += kEanC[static_cast<std::size_t>(digitos[i] - '0')];
    return bits + "101";
}

// Needs 8 valid digits and gives 67 modules. All digits are drawn, so no parity row is involved.
std::string TBarcodeUtil::Ean8Bits(std::string_view digitos) {
    std::string bits = "101";
    for (std::size_t i = 0; i < 4; ++i) bits += kEanA[static_cast<std::size_t>(digitos[i] - '0')];
    bits += "01010";
    for (std::size_t i = 4; i < 8; ++i) bits += kEanC[static_cast<std::size_t>(digitos[i] - '0')];
    return bits + "101";
}

// ---- Code 128 ----

Hash TBarcodeUtil::CrearCode128(const std::string& s, bool gs1) {
    std::vector<int> valores;
    if (!Code128Valores(s, gs1, valores)) {
        return Error(gs1 ? "EAN128 admite ASCII imprimible y separadores GS."
                         : "CODE128 admite caracteres ASCII imprimibles.");
    }
    // The text kept in the record is the original content, without start, control or stop symbols.
    return Lineal(gs1 ? "EAN128" : "CODE128", s, Code128Bits(valores), 10, 10);
}

// Fills valores with the start symbol, the data and the control symbol; Code128Bits adds the stop.
// On false valores may be partly filled. "12345" gives 105, 12, 34, 100, 21 and the control value
// 54.
bool TBarcodeUtil::Code128Valores(std::string_view s, bool gs1, std::vector<int>& valores) {
    valores.clear();
    valores.reserve(s.size() + 4);
    // Set C packs two digits per symbol, so it is chosen from four digits on, where the saving
    // pays for a switch.
    bool setC = DigitRun(s, 0) >= 4;
    valores.push_back(setC ? kStartC : kStartB);
    if (gs1) valores.push_back(kFnc1);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Has to come before the range check, which would refuse the separator. FNC1 has the same
        // value in sets B and C, so the current set stays.
        if (gs1 && c == kGS) {
            valores.push_back(kFnc1);
            ++i;
            continue;
        }
        if (c < 32 || c > 126) return false;
        if (setC) {
            if (DigitRun(s, i) >= 2) {
                valores.push_back((s[i] - '0') * 10 + (s[i + 1] - '0'));
                i += 2;
            } else {
                // Nothing is consumed here: the next turn encodes the same character in set B. At
                // most one digit is left at this point, so it cannot switch straight back to set
                // C.
                valores.push_back(kCodeB);
                setC = false;
            }
            continue;
        }
        const std::size_t r = DigitRun(s, i);
        if (r >= 4) {
            // An odd run leaves its first digit in set B, so that set C takes pairs to its end.
            if (r % 2 == 1) valores.push_back(s[i++] - 32);
            valores.push_back(kCodeC);
            setC = true;
            continue;
        }
        valores.push_back(c - 32);
        ++i;
    }
    // The start symbol has weight 1, as does the symbol after it; later ones weigh their position.
    // Reducing at each step keeps the sum small for long texts.
    std::size_t suma = static_cast<std::size_t>(valores[0]);
    for (std::size_t p = 1; p < valores.size(); ++p)
        suma = (suma + p % 103 * static_cast<std::size_t>(valores[p])) % 103;
    valores.push_back(static_cast<int>(suma));
    return true;
}

// Each value takes 11 modules and the stop symbol 13, which is the reserved size: the six values
// of "12345" give 79.
std::string TBarcodeUtil::Code128Bits(const std::vector<int>& valores) {
    std::string bits;
    bits.reserve(valores.size() * 11 + 13);
    for (const int v : valores) PatternBits(bits, kCode128[static_cast<std::size_t>(v)]);
    PatternBits(bits, kCode128[kStop]);
    return bits;
}

std::size_t TBarcodeUtil::DigitRun(std::string_view s, std::size_t desde) {
    std::size_t n = 0;
    while (desde + n < s.size() && s[desde + n] >= '0' && s[desde + n] <= '9') ++n;
    return n;
}

// Each call starts with a bar. Symbols join correctly because the six-width patterns end in a
// space; only the stop, with seven widths, ends in a bar. "212222" becomes 11011001100.
void TBarcodeUtil::PatternBits(std::string& bits, std::string_view anchos) {
    bool barra = true;
    for (const char w : anchos) {
        bits.append(static_cast<std::size_t>(w - '0'), barra ? '1' : '0');
        barra = !barra;
    }
}

// ---- records ----

Hash TBarcodeUtil::Lineal(std::string_view tipo, const std::string& texto, std::string bits,
                          int izquierdo, int derecho) {
    return Hash{{"tipo", "barcode"},
                {"barcodeTipo", tipo},
                {"texto", texto},
                {"bits", std::move(bits)},
                {"margenIzquierdoModulos", izquierdo},
                {"margenDerechoModulos", derecho},
                {"mostrarTexto", true}};
}

Hash TBarcodeUtil::Matriz(std::string_view tipo, const std::string& texto, const Array& matriz,
                          int margen) {
    return Hash{{"tipo", "barcode"}, {"barcodeTipo", tipo},     {"texto", texto},
                {"matriz", matriz},  {"margenModulos", margen}, {"mostrarTexto", true}};
}

Hash TBarcodeUtil::Error(std::string_view mensaje) {
    // The empty barcodeTipo and the error key mark a failure; neither bits nor matriz is present.
    return Hash{{"tipo", "barcode"}, {"barcodeTipo", ""}, {"texto", ""}, {"error", mensaje}};
}

std::string TBarcodeUtil::ValorAString(const Value& value) {
    // Whole numbers are written without decimals so that they can pass the digit checks. A number
    // carries no leading zeros, so a code that begins with 0 must arrive as text to keep its
    // length.
    if (value.IsNumber()) {
        const Number n = value.AsNumber();
        return n.IsIntegral() ? NumberTextFixed(n, 0) : NumberText(n);
    }
    return ValueToText(value);
}

bool TBarcodeUtil::EsDigitos(std::string_view s) noexcept {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Works byte by byte, so the bytes of accented or other non-ASCII characters are dropped.
std::string TBarcodeUtil::SoloLetrasNumerosAscii(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    }
    return out;
}

}  // namespace qv
