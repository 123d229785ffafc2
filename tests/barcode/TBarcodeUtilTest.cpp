/*
 * Checks TBarcodeUtil from two sides: against expected values written out in the tests, and
 * against the ZXing reader. A content and a type go through Crear, which gives back a record; a
 * refusal is compared whole as JSON, while a drawn symbol is checked for its text, quiet zones and
 * module patterns. For the EAN and Code 128 cases, LeerSimbolo then paints the record's bars with
 * the quiet zones it declares, and the decoded bytes must equal the text. Code 128 is also checked
 * one step earlier, on the symbol values before they become bars. No builder is kept between
 * cases, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/barcode/TBarcodeUtil.h"
#include "engine/core/Json.h"
#include "tests/barcode/LectorZxing.h"

namespace qv {
namespace {

using barcode_test::Lectura;
using barcode_test::LeerSimbolo;
using ZXing::BarcodeFormat;

// Comparing JSON text makes key order part of the expectation, and gives failure messages a
// readable form of any Value.
std::string J(const Value& v) {
    return JsonWrite(v);
}

// A new builder for each call, so one case cannot leave state behind for the next.
Hash Crear(const Value& content, const Value& type) {
    return TBarcodeUtil().Crear(content, type);
}

// Symbol values from the start character up to and including the check value.
std::vector<int> Valores(std::string_view s, bool gs1) {
    std::vector<int> v;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // after a failure the caller still gets whatever v holds and its own comparison reports that
    // too.
    EXPECT_TRUE(TBarcodeUtil::Code128Valores(s, gs1, v)) << s;
    return v;
}

// The ASCII group separator, which ends a variable-length field in GS1 data. It is a char, so the
// texts below wrap their first literal in std::string: a plain literal + GS would move a pointer
// instead of appending.
constexpr char GS = 29;

// ---- types and refusals ----

TEST(TBarcodeUtil, TypeNamesKeepOnlyAsciiLettersAndDigits) {
    // Matching is on the whole reduced name: "EAN 13 plus" becomes EAN13PLUS and fits no type. The
    // two bytes of the accented letter are dropped, not turned into E, which leaves AN13. That
    // literal is split because \x89A would be read as one longer hex escape. The number 13 gives
    // no type either.
    const std::vector<std::pair<Value, std::string>> cases = {
        {"ean 13", "EAN13"},
        {"EAN-13", "EAN13"},
        {"EAN13", "EAN13"},
        {"ean8", "EAN8"},
        {"Code 128", "CODE128"},
        {"code-128", "CODE128"},
        {"GS1-128", "EAN128"},
        {"ean_128", "EAN128"},
        {"Data Matrix", "DATAMATRIX"},
        {"QR Code", "QR"},
        {"qr", "QR"},
        {"UPC-A", ""},
        {"EAN 13 plus", ""},
        {"\xC3\x89"
         "AN13",
         ""},
        {"", ""},
        {Value(), ""},
        {13, ""},
    };
    for (const auto& [type, esperado] : cases)
        EXPECT_EQ(TBarcodeUtil::NormalizarTipo(type), esperado) << J(type);
}

TEST(TBarcodeUtil, ContentsASymbologyCannotCarryGiveTheirMessage) {
    const std::string tipo = "Tipo de codigo de barras no soportado.";
    const std::string vacio = "Contenido de codigo de barras vacio.";
    const std::string ean13 = "EAN-13 debe contener 12 o 13 digitos.";
    const std::string ean8 = "EAN-8 debe contener 7 u 8 digitos.";
    const std::string code128 = "CODE128 admite caracteres ASCII imprimibles.";
    const std::string gs1 = "EAN128 admite ASCII imprimible y separadores GS.";
    // An empty content gets the digit-count message for EAN and the empty-content one for the
    // other types; false counts as empty. Spaces are not trimmed, so " 12345670 " is refused. The
    // Data Matrix limit is in codewords, 144 at most: 289 digits pack into 144 pairs plus one, 145
    // in all, and a byte above 127 costs two.
    const struct Case {
        Value content;
        Value type;
        std::string error;
    } cases[] = {
        {"123456789012", "UPC-A", tipo},
        {"123456789012", Value(), tipo},
        {"5901234123458", "EAN13", "Digito de control EAN-13 no valido."},
        {"59012341234", "EAN13", ean13},
        {"59012341234a", "EAN13", ean13},
        {" 590123412345", "EAN13", ean13},
        {"59012341234570", "EAN13", ean13},
        {"", "EAN13", ean13},
        {Value(), "EAN-13", ean13},
        {"96385075", "EAN8", "Digito de control EAN-8 no valido."},
        {"123456", "EAN8", ean8},
        {" 12345670 ", "EAN8", ean8},
        {"", "EAN8", ean8},
        {"", "QR", vacio},
        {Value(), "QR Code", vacio},
        {false, "QR", vacio},
        {"", "DATAMATRIX", vacio},
        {"", "CODE128", vacio},
        {"", "GS1-128", vacio},
        {std::string("A") + GS + "B", "CODE128", code128},
        {"A\tB", "CODE128", code128},
        {"\x7F", "CODE128", code128},
        {"Ma\xC3\xB1"
         "ana",
         "CODE128", code128},
        {"A\tB", "EAN128", gs1},
        {"\xC3\xB1", "GS1-128", gs1},
        {std::string(272, 'a'), "QR", "QR admite hasta 271 bytes en esta version."},
        {std::string(145, 'a'), "DATAMATRIX", "Contenido Data Matrix demasiado largo."},
        {std::string(289, '7'), "DATAMATRIX", "Contenido Data Matrix demasiado largo."},
        {std::string(146, '\xC3'), "DATAMATRIX", "Contenido Data Matrix demasiado largo."},
    };
    for (const Case& c : cases) {
        const Hash h = Crear(c.content, c.type);
        // A refusal leaves barcodeTipo and texto empty even when the type was recognised, and
        // carries no module key at all.
        EXPECT_EQ(
            J(h),
            J(Hash{{"tipo", "barcode"}, {"barcodeTipo", ""}, {"texto", ""}, {"error", c.error}}))
            << J(c.content) << " as " << J(c.type);
    }
}

// Everything but the modules, in the record's key order.
TEST(TBarcodeUtil, SymbolRecordsCarryTheirTextAndQuietZones) {
    // Texts follow the Value's type: 12345670 held with 2 decimals still prints without them, 1.50
    // keeps both, and true becomes "1". For EAN, texto includes the check digit that was added.
    const struct Case {
        Value content;
        const char* type;
        std::string sinModulos;
    } cases[] = {
        {"590123412345", "ean 13",
         R"({"tipo":"barcode","barcodeTipo":"EAN13","texto":"5901234123457","margenIzquierdoModulos":11,)"
         R"("margenDerechoModulos":7,"mostrarTexto":true})"},
        {"9638507", "EAN-8",
         R"({"tipo":"barcode","barcodeTipo":"EAN8","texto":"96385074","margenIzquierdoModulos":7,)"
         R"("margenDerechoModulos":7,"mostrarTexto":true})"},
        // A number is written without decimals when it is integral.
        {12345670, "EAN8",
         R"({"tipo":"barcode","barcodeTipo":"EAN8","texto":"12345670","margenIzquierdoModulos":7,)"
         R"("margenDerechoModulos":7,"mostrarTexto":true})"},
        {Value::Num(12345670.0, 2), "EAN8",
         R"({"tipo":"barcode","barcodeTipo":"EAN8","texto":"12345670","margenIzquierdoModulos":7,)"
         R"("margenDerechoModulos":7,"mostrarTexto":true})"},
        {Value::Num(1.50, 2), "Code 128",
         R"({"tipo":"barcode","barcodeTipo":"CODE128","texto":"1.50","margenIzquierdoModulos":10,)"
         R"("margenDerechoModulos":10,"mostrarTexto":true})"},
        {true, "GS1-128",
         R"({"tipo":"barcode","barcodeTipo":"EAN128","texto":"1","margenIzquierdoModulos":10,)"
         R"("margenDerechoModulos":10,"mostrarTexto":true})"},
        {"Hola", "QR Code",
         R"({"tipo":"barcode","barcodeTipo":"QR","texto":"Hola","margenModulos":4,"mostrarTexto":true})"},
        {"Hola", "Data Matrix",
         R"({"tipo":"barcode","barcodeTipo":"DATAMATRIX","texto":"Hola","margenModulos":1,"mostrarTexto":true})"},
    };
    for (const Case& c : cases) {
        Hash h = Crear(c.content, c.type);
        const bool lineal = h.Has("bits");
        // Index 3 puts the modules right after tipo, barcodeTipo and texto. Position is checked
        // here because the key is removed next, to keep the long module data out of the expected
        // JSON.
        EXPECT_EQ(h.IndexOf(lineal ? "bits" : "matriz"), 3) << c.type;
        h.Remove(lineal ? "bits" : "matriz");
        EXPECT_EQ(J(h), c.sinModulos) << J(c.content);
    }
}

// ---- EAN ----

TEST(TBarcodeUtil, EanCheckDigitsAndTheReaderAgree) {
    // Weights alternate 1 and 3 so that the digit beside the check digit weighs 3; EAN-8 therefore
    // starts with 3. For 590123412345 the sum is 83, so the check digit is 7, which brings it to
    // 90; for 9638507 it is 86, giving 4. A sum already a multiple of ten gives 0, as with 1234567
    // (60). Contents that already carry a correct check digit come back unchanged.
    const struct Case {
        const char* type;
        const char* content;
        const char* texto;
    } cases[] = {
        {"EAN13", "590123412345", "5901234123457"},
        {"EAN13", "400638133393", "4006381333931"},
        {"EAN13", "978030640615", "9780306406157"},
        {"EAN13", "123456789012", "1234567890128"},
        {"EAN13", "000000000000", "0000000000000"},
        {"EAN13", "999999999999", "9999999999994"},
        {"EAN13", "5901234123457", "5901234123457"},
        {"EAN8", "9638507", "96385074"},
        {"EAN8", "5512345", "55123457"},
        {"EAN8", "1234567", "12345670"},
        {"EAN8", "0000000", "00000000"},
        {"EAN8", "96385074", "96385074"},
    };
    for (const Case& c : cases) {
        const Hash h = Crear(c.content, c.type);
        ASSERT_EQ(h.Get("texto").AsStringView(), c.texto) << c.content;
        // The type is wrapped in a string_view so that == compares characters, not the addresses
        // of two literals.
        const Lectura l = LeerSimbolo(
            h, std::string_view(c.type) == "EAN8" ? BarcodeFormat::EAN8 : BarcodeFormat::EAN13);
        EXPECT_TRUE(l.ok) << c.content;
        EXPECT_EQ(l.bytes, c.texto);
    }
}

// The parity of each left-hand digit (A odd, B even) spells the first digit; guards
// and the right-hand set C (even) are fixed.
std::string Paridades(std::string_view bits, std::size_t desde, int n) {
    std::string out;
    // The caller must make sure that desde + 7 * n stays within bits, as indexing a string_view is
    // not checked.
    for (int d = 0; d < n; ++d) {
        int unos = 0;
        for (std::size_t i = 0; i < 7; ++i)
            unos += bits[desde + static_cast<std::size_t>(d) * 7 + i] == '1';
        // Set C digits also have an even count of dark modules, so they come out as B: 0001011 has
        // three and gives A, 1011100 has four and gives B.
        out += unos % 2 ? 'A' : 'B';
    }
    return out;
}

TEST(TBarcodeUtil, EanGuardBarsAndParityPatterns) {
    // Indexed by the first digit, which has no bars of its own: only the parity of the six left
    // digits carries it.
    const char* kParidad[] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                              "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    for (int d = 0; d < 10; ++d) {
        const Hash h = Crear(std::to_string(d) + "12345678901", "EAN13");
        const std::string_view bits = h.Get("bits").AsStringView();
        // 3 guard + 6 x 7 digits + 5 centre + 6 x 7 digits + 3 guard = 95, which puts the centre
        // at 45, the right half at 50 and the last guard at 92. It has to be an ASSERT: substr
        // throws when its start lies past the end.
        ASSERT_EQ(bits.size(), 95u);
        EXPECT_EQ(bits.substr(0, 3), "101");
        EXPECT_EQ(bits.substr(45, 5), "01010");
        EXPECT_EQ(bits.substr(92), "101");
        EXPECT_EQ(Paridades(bits, 3, 6), kParidad[d]) << d;
        EXPECT_EQ(Paridades(bits, 50, 6), "BBBBBB");
        EXPECT_TRUE(LeerSimbolo(h, BarcodeFormat::EAN13).ok) << d;
    }
    const Hash h = Crear("9638507", "EAN8");
    const std::string_view bits = h.Get("bits").AsStringView();
    // The same layout with four digits a side: 3 + 28 + 5 + 28 + 3 = 67. EAN-8 draws all of its
    // digits, so the left half is always set A.
    ASSERT_EQ(bits.size(), 67u);
    EXPECT_EQ(bits.substr(0, 3), "101");
    EXPECT_EQ(bits.substr(31, 5), "01010");
    EXPECT_EQ(bits.substr(64), "101");
    EXPECT_EQ(Paridades(bits, 3, 4), "AAAA");
    EXPECT_EQ(Paridades(bits, 36, 4), "BBBB");
    // Digit 9 in set A and digit 4 in set C, as the tables give them.
    EXPECT_EQ(bits.substr(3, 7), "0001011");
    // The 4 is the check digit, last of the right half: 36 + 3 x 7 = 57.
    EXPECT_EQ(bits.substr(57, 7), "1011100");
}

// ---- Code 128 ----

TEST(TBarcodeUtil, Code128ChoosesCodeSetsAsTheRulesSay) {
    // In Code B a value is the ASCII code less 32; in Code C it is a digit pair. 100 switches from
    // C to B, 99 from B to C, and 102 is FNC1. The check value is the start plus each value times
    // its position, modulo 103: for 1234ABC, 105 + 12 + 68 + 300 + 132 + 170 + 210 = 997, which
    // leaves 70. Three digits alone stay in B, while four are enough for C.
    const struct Case {
        std::string texto;
        bool gs1;
        std::vector<int> valores;  // start .. check value
    } cases[] = {
        // Start C for 12 and 34, Code B for A B C.
        {"1234ABC", false, {105, 12, 34, 100, 33, 34, 35, 70}},
        // B for A, B and 1 (an odd run keeps its first digit), then C for 23 and 45.
        {"AB12345", false, {104, 33, 34, 17, 99, 23, 45, 7}},
        {"12345", false, {105, 12, 34, 100, 21, 54}},
        {"123", false, {104, 17, 18, 19, 8}},
        {"A1234", false, {104, 33, 99, 12, 34, 95}},
        // FNC1 after the start and in place of every GS, in either set.
        {std::string("0101234567890128") + GS + "10ABC",
         true,
         {105, 102, 1, 1, 23, 45, 67, 89, 1, 28, 102, 10, 100, 33, 34, 35, 12}},
        {std::string("A") + GS, true, {104, 102, 33, 102, 63}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Valores(c.texto, c.gs1), c.valores) << c.texto;
        const Hash h = Crear(c.texto, c.gs1 ? "GS1-128" : "CODE128");
        const std::string_view bits = h.Get("bits").AsStringView();
        // Each value takes 11 modules and the stop pattern, which is not in the list, takes 13:
        // eight values make 101.
        EXPECT_EQ(bits.size(), c.valores.size() * 11 + 13) << c.texto;
        EXPECT_EQ(bits.substr(0, 11), c.valores[0] == 105 ? "11010011100" : "11010010000");
        EXPECT_EQ(bits.substr(bits.size() - 13), "1100011101011");
    }
}

TEST(TBarcodeUtil, Code128AndGs1TextsReadBackExactly) {
    std::string imprimibles;
    // Stops at 126, the last printable character; c ends at 127, which still fits a signed char.
    for (char c = 32; c < 127; ++c) imprimibles += c;
    const std::string code128[] = {"1234ABC",
                                   "AB12345",
                                   "12345",
                                   "A",
                                   "0",
                                   "Hello, World!",
                                   imprimibles,
                                   "x1234y5678z90",
                                   std::string(40, '8'),
                                   "~{}|`",
                                   "  espacios  "};
    for (const std::string& s : code128) {
        const Lectura l = LeerSimbolo(Crear(s, "CODE128"), BarcodeFormat::Code128);
        EXPECT_TRUE(l.ok) << s;
        EXPECT_EQ(l.bytes, s);
        // "]C0" is plain Code 128, with no FNC1 in first place, so a reader does not take the text
        // for GS1 data.
        EXPECT_EQ(l.simbologia, "]C0") << s;
    }
    // GS1 element strings: FNC1 first marks GS1 ("]C1"); later ones read back as GS.
    const std::string gs1[] = {
        "0109501101020917", std::string("0109501101020917") + "1719050810ABCD1234" + GS + "21XYZ",
        std::string("10ABC") + GS + "3103000123", "00012345678905555555",
        std::string("8020") + "A1b2" + GS + "91X"};
    for (const std::string& s : gs1) {
        const Hash h = Crear(s, "EAN128");
        // texto keeps its GS bytes and shows nothing of the leading FNC1, which comes back only
        // through the symbology identifier and not in the decoded bytes.
        EXPECT_EQ(h.Get("texto").AsStringView(), s);
        const Lectura l = LeerSimbolo(h, BarcodeFormat::Code128);
        EXPECT_TRUE(l.ok) << s;
        EXPECT_EQ(l.bytes, s);
        EXPECT_EQ(l.simbologia, "]C1") << s;
    }
}

}  // namespace
}  // namespace qv
