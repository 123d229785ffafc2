#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/CodePage.h"

namespace qv {
namespace {

TEST(CodePage, EveryWindows1252ByteBecomesValidUtf8AndBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        const std::string utf8 = Win1252ToUtf8(in);
        EXPECT_TRUE(IsValidUtf8(utf8)) << b;
        EXPECT_EQ(Utf8ToWin1252(utf8), in) << b;
    }
    EXPECT_EQ(Win1252ToUtf8("\x80"), "\u20AC");
    EXPECT_EQ(Win1252ToUtf8("Espa\xF1" "a"), "Espa\u00F1a");
    EXPECT_EQ(Win1252ToUtf8("\x81"), "\u0081");  // unassigned bytes keep their C1 code point
    EXPECT_EQ(Win1252ToUtf8("\x9F"), "\u0178");
}

TEST(CodePage, Utf8ToWin1252ReplacesWhatItCannotHold) {
    EXPECT_EQ(Utf8ToWin1252("a\u4E2Db"), "a?b");
    EXPECT_EQ(Utf8ToWin1252("\xC3"), "?");  // a broken sequence
}

// Long ASCII runs are checked eight bytes at a time: a fault just after one, inside one's
// last eight bytes or at either end is still found.
TEST(CodePage, ValidationFindsFaultsAroundLongAsciiRuns) {
    const std::string ascii(37, 'a');
    const struct {
        std::string texto;
        bool valido;
    } cases[] = {
        {ascii, true},
        {ascii + "\xC3\xB1" + ascii, true},
        {ascii + "\xFF", false},
        {"\xFF" + ascii, false},
        {ascii.substr(0, 16) + "\xC3" + ascii.substr(0, 3), false},
        {ascii.substr(0, 8) + "\xE2\x82\xAC", true},
        {ascii.substr(0, 8) + "\xE2\x82", false},
        {std::string(8, 'b') + "\xED\xA0\x80" + ascii, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.texto), c.valido) << c.texto.size();
}

TEST(CodePage, RepairReplacesEveryByteThatIsNotUtf8) {
    const struct {
        std::string in, out;
        std::int64_t replaced;
    } cases[] = {
        {"a\xC3\xB1o", "a\xC3\xB1o", 0},                        // valid stays
        {"a\xFFz", "a\xEF\xBF\xBDz", 1},                         // a byte never in UTF-8
        {"\xC3", "\xEF\xBF\xBD", 1},                              // a cut sequence
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},              // each lost byte
        {"x\xC0\xAFy", "x\xEF\xBF\xBD\xEF\xBF\xBDy", 2},          // an overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // a surrogate
    };
    for (const auto& c : cases) {
        std::int64_t n = 0;
        EXPECT_EQ(RepararUtf8(c.in, &n), c.out);
        EXPECT_EQ(n, c.replaced);
        EXPECT_TRUE(IsValidUtf8(RepararUtf8(c.in)));
    }
}

TEST(CodePage, UpperCaseKeepsUtf8Intact) {
    EXPECT_EQ(UpperCase("áñ€x"), "ÁÑ€X");
    EXPECT_TRUE(IsValidUtf8(UpperCase("áñ€x")));
    EXPECT_EQ(UpperCase("àäçéèëíìïóòöúùü"), "ÀÄÇÉÈËÍÌÏÓÒÖÚÙÜ");
    // Letters outside the table stay as they are, and so do bytes of other characters.
    EXPECT_EQ(UpperCase("âß€ÿ"), "âß€ÿ");
    EXPECT_EQ(UpperCase("linea.importe"), "LINEA.IMPORTE");
    EXPECT_EQ(LowerCase("ÁÑ€X Ü"), "áñ€x ü");
    // Invalid UTF-8 passes through unchanged.
    EXPECT_EQ(UpperCase(std::string("a\xC3") ), std::string("A\xC3"));
}

TEST(CodePage, UpperCaseNeverBreaksAnyTwoByteSequence) {
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
        std::string s;
        AppendUtf8(s, cp);
        EXPECT_TRUE(IsValidUtf8(UpperCase(s))) << static_cast<unsigned>(cp);
        EXPECT_TRUE(IsValidUtf8(LowerCase(s))) << static_cast<unsigned>(cp);
    }
}

TEST(CodePage, SpanishCollation) {
    std::vector<std::string> words = {"ñu", "nube", "oso", "árbol", "abeja", "Zorro", "azul", "nada", "éxito", "ester"};
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) { return CollateCompare(a, b) < 0; });
    const std::vector<std::string> expected = {"Zorro", "abeja", "árbol", "azul", "ester", "éxito", "nada", "nube", "ñu", "oso"};
    EXPECT_EQ(words, expected);
    EXPECT_LT(CollateCompare("a", "á"), 0);  // alike letters fall back to bytes
    EXPECT_EQ(CollateCompare("mañana", "mañana"), 0);
    EXPECT_LT(CollateCompare("ab", "abc"), 0);
    EXPECT_LT(CollateCompare("B", "a"), 0);  // ASCII order otherwise
}

}  // namespace
}  // namespace qv
