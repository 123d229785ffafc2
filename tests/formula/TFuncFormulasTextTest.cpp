/*
 * Checks cutting, searching, replacing, trimming, case and character codes on texts, with accented
 * and broken UTF-8 among the inputs. Two ways of counting live side by side: LEFT, RIGHT, LEN,
 * SUBSTR and the start of STRTRAN count characters, while AT, RAT and STRPOS count bytes. A search
 * result therefore cannot simply be passed to SUBSTR: RAT finds the last "n" of "canción" at 8,
 * though it is the seventh character. Arguments that are not texts take part through their text
 * form.
 */
#include <gtest/gtest.h>

#include "tests/formula/TFuncFormulasTestUtil.h"

namespace qv {
namespace {

using testing_funcs::N;
using testing_funcs::RunCalls;

// A null that is passed explicitly: SUBSTR reads a nil length as "to the end", and CONTAINS
// answers false when either side is nil.
const Value nil;

// Counts may be numeric texts and are truncated, so 2.9 takes two characters; zero or less gives
// an empty text and too many give the whole one. A number is cut in its text form with its
// decimals: 12.50 is five characters long, and LEFT 4 leaves '12.5'. LEN accepts a missing
// argument as length 0, but LEFT and RIGHT report an error.
TEST(TFuncFormulasText, LeftRightLenCountCharactersOfUtf8) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"LEFT", {"abc", 0}, "''"},
                    {"LEFT", {"abc", -1}, "''"},
                    {"LEFT", {"abc", 2}, "'ab'"},
                    {"LEFT", {"abc", "2"}, "'ab'"},
                    {"LEFT", {"abc", N("2.9")}, "'ab'"},
                    {"LEFT", {"abc", 10}, "'abc'"},
                    {"LEFT", {"ñandú", 2}, "'ña'"},
                    {"LEFT", {"€10", 1}, "'€'"},
                    {"LEFT", {123, 2}, "'12'"},
                    {"LEFT", {N("12.50"), 4}, "'12.5'"},
                    {"LEFT", {"abc", "x"}, "'[Funcion Left no valida]'"},
                    {"LEFT", {"abc"}, "'[Funcion Left no valida]'"},
                    {"LEFT", {}, "'[Funcion Left no valida]'"},
                    {"RIGHT", {"abc", 5}, "'abc'"},
                    {"RIGHT", {"abc", 3}, "'abc'"},
                    {"RIGHT", {"abc", 2}, "'bc'"},
                    {"RIGHT", {"abc", 0}, "''"},
                    {"RIGHT", {"ñandú", 2}, "'dú'"},
                    {"RIGHT", {"canción", 4}, "'ción'"},
                    {"RIGHT", {"abc", "x"}, "'[Funcion Right no valida]'"},
                    {"LEN", {"abc"}, "n:3"},
                    {"LEN", {"ñandú"}, "n:5"},
                    {"LEN", {"€"}, "n:1"},
                    {"LEN", {}, "n:0"},
                    {"LEN", {nil}, "n:0"},
                    {"LEN", {N("12.50")}, "n:5"},
                    {"LEN", {true}, "n:1"},
                    {"LEN", {"\xff\xfe"}, "n:2"},  // each invalid byte is one character
                });
}

// The start is 1-based and 0 acts as 1. A negative start counts from the end: -3 in the seven
// characters of "canción" begins at the fifth and gives 'ión', and one that reaches too far back
// stops at the first character. A length of zero or less gives an empty text, which differs from
// leaving the length out. A start or length that is not numeric is an error.
TEST(TFuncFormulasText, SubStrPositionsAndLengths) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"SUBSTR", {"abcdef", -2}, "'ef'"},
                    {"SUBSTR", {"abcdef", 2, 3}, "'bcd'"},
                    {"SUBSTR", {"abcdef", 5, 10}, "'ef'"},
                    {"SUBSTR", {"abc", 4}, "''"},
                    {"SUBSTR", {"abc", 0}, "'abc'"},
                    {"SUBSTR", {"abc", 1}, "'abc'"},
                    {"SUBSTR", {"abc", -10}, "'abc'"},
                    {"SUBSTR", {"abc", 2, 0}, "''"},
                    {"SUBSTR", {"abc", 2, -1}, "''"},
                    {"SUBSTR", {"abc", 2, nil}, "'bc'"},
                    {"SUBSTR", {"canción", 5, 2}, "'ió'"},
                    {"SUBSTR", {"canción", -3}, "'ión'"},
                    {"SUBSTR", {"canción", 6}, "'ón'"},
                    {"SUBSTR", {"abc", "x"}, "'[Funcion SubStr no valida]'"},
                    {"SUBSTR", {"abc", 1, "x"}, "'[Funcion SubStr no valida]'"},
                    {"SUBSTR", {"abc"}, "'[Funcion SubStr no valida]'"},
                    {"SUBSTR", {}, "'[Funcion SubStr no valida]'"},
                });
}

// The results use different bases. AT and RAT are 1-based and answer 0 for no match; STRPOS is
// 0-based and answers -1, so a 0 from STRPOS would be a match at the very start. Its third
// argument picks the occurrence, counted from 1. An empty search text is never found by these
// three, yet CONTAINS holds it to be part of "abc".
TEST(TFuncFormulasText, SearchesCountBytes) {
    TFuncFormulas f;
    // In "aaaa" the first "aa" is at 0 and the search resumes at 2, so the second occurrence is 2
    // and there is no third. Overlapping matches would put the second at 1.
    RunCalls(f, {
                    {"AT", {"b", "abcb"}, "n:2"},
                    {"AT", {"x", "abc"}, "n:0"},
                    {"AT", {"", "abc"}, "n:0"},
                    {"AT", {}, "n:0"},
                    {"AT", {"n", "canción"}, "n:3"},
                    {"AT", {"ó", "canción"}, "n:6"},  // bytes, not characters
                    {"AT", {1, "a1"}, "n:2"},
                    {"RAT", {"b", "abcb"}, "n:4"},
                    {"RAT", {"n", "canción"}, "n:8"},
                    {"RAT", {"x", "abc"}, "n:0"},
                    {"RAT", {"", "abc"}, "n:0"},
                    {"STRPOS", {"a-b-c", "-", 2}, "n:3"},
                    {"STRPOS", {"a-b-c", "-"}, "n:1"},
                    {"STRPOS", {"a-b-c", "-", 3}, "n:-1"},
                    {"STRPOS", {"abc", "x"}, "n:-1"},
                    {"STRPOS", {"aaaa", "aa", 2}, "n:2"},  // occurrences do not overlap
                    {"STRPOS", {"aaaa", "aa", 3}, "n:-1"},
                    {"STRPOS", {"canción", "n", 2}, "n:7"},
                    {"STRPOS", {"abc", ""}, "n:-1"},
                    {"STRPOS", {"abc"}, "n:-1"},
                    {"STRPOS", {"a-b", "-", "x"}, "n:-1"},
                    {"STRPOS", {"a-b", "-", 0}, "n:-1"},
                    {"STRPOS", {"a-b", "-", N("1.9")}, "n:1"},
                    {"CONTAINS", {"abc", ""}, "true"},
                    {"CONTAINS", {"abc", "bc"}, "true"},
                    {"CONTAINS", {"abc", "x"}, "false"},
                    {"CONTAINS", {nil, "a"}, "false"},
                    {"CONTAINS", {"abc", nil}, "false"},
                    {"CONTAINS", {"abc"}, "false"},
                    {"CONTAINS", {}, "false"},
                    {"CONTAINS", {123, 2}, "true"},
                });
}

// The fourth argument is the character where replacing begins and the fifth the largest number of
// replacements. What lies before the start is kept in the answer: start 3 in "a-b-c" passes over
// the first dash and changes the second. A start beyond the end, a count of zero or less, or an
// empty search text leaves the text as it was, while a missing replacement deletes the matches.
TEST(TFuncFormulasText, StrTranStartIsACharacterAndCountLimits) {
    TFuncFormulas f;
    // Inserted text is not searched again: with a limit of 2, "aaa" becomes aa + aa + a, five
    // letters. In "ñ-ñ-ñ" the third character begins at byte 4, after the first dash; were 3 taken
    // as a byte, it would point at that dash and both would change.
    RunCalls(f, {
                    {"STRTRAN", {"a-b-c", "-", "+"}, "'a+b+c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 3}, "'a-b+c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 1, 1}, "'a+b-c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 1, 0}, "'a-b-c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 1, -3}, "'a-b-c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 1, 5}, "'a+b+c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 0}, "'a+b+c'"},
                    {"STRTRAN", {"a-b-c", "-", "+", 10}, "'a-b-c'"},
                    {"STRTRAN", {"a-b-c", "-"}, "'abc'"},
                    {"STRTRAN", {"a-b-c", "", "+"}, "'a-b-c'"},
                    {"STRTRAN", {"a-b-c"}, "'a-b-c'"},
                    {"STRTRAN", {"aaa", "a", "aa", 1, 2}, "'aaaaa'"},  // goes on after the insert
                    {"STRTRAN", {"ñ-ñ-ñ", "-", "+", 3}, "'ñ-ñ+ñ'"},    // the third character
                    {"STRTRAN", {"x1x1", 1, 2}, "'x2x2'"},
                    {"STRTRAN", {}, "''"},
                });
}

// Trimming removes blanks, tabs and line ends at the edges and keeps inner spaces. Case conversion
// must reach accented letters such as ñ, ü and ç, which a plain ASCII conversion would miss, and
// pass other characters such as € through unchanged. The last row shows that the text form of true
// is "1".
TEST(TFuncFormulasText, TrimmingAndCase) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"ALLTRIM", {"  a b  "}, "'a b'"},
                    {"ALLTRIM", {"\t x\r\n"}, "'x'"},
                    {"ALLTRIM", {}, "''"},
                    {"ALLTRIM", {N("5.50")}, "'5.50'"},
                    {"LTRIM", {"  a b  "}, "'a b  '"},
                    {"RTRIM", {"  a b  "}, "'  a b'"},
                    {"RTRIM", {}, "''"},
                    {"UPPER", {"ñandú über"}, "'ÑANDÚ ÜBER'"},
                    {"UPPER", {"€uro ça"}, "'€URO ÇA'"},
                    {"UPPER", {"âx"}, "'âX'"},  // not a letter of the code page's table
                    {"UPPER", {}, "''"},
                    {"LOWER", {"ÁRBOL Ç Ñ"}, "'árbol ç ñ'"},
                    {"LOWER", {"ABC€"}, "'abc€'"},
                    {"LOWER", {true}, "'1'"},
                });
}

// Reading skips leading blanks, takes an optional sign, digits and one decimal point, and stops at
// the first character that does not fit: "1.5.2" gives 1.5 and "1,5" gives 1. The sign must touch
// the digits, so "- 3" gives 0. A text without a number is 0, not an error, and the decimals
// written are kept, as in 12.50.
TEST(TFuncFormulasText, ValReadsTheLeadingNumber) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"VAL", {"  12.50 EUR"}, "n:12.50"},
                    {"VAL", {""}, "n:0"},
                    {"VAL", {}, "n:0"},
                    {"VAL", {"12abc"}, "n:12"},
                    {"VAL", {"-3.5"}, "n:-3.5"},
                    {"VAL", {"+7"}, "n:7"},
                    {"VAL", {"1,5"}, "n:1"},
                    {"VAL", {"1.5.2"}, "n:1.5"},
                    {"VAL", {"abc"}, "n:0"},
                    {"VAL", {"- 3"}, "n:0"},
                    {"VAL", {N("2.50")}, "n:2.50"},
                });
}

// A code is truncated and wrapped, so 65.9 gives 'A' and so does 321, being 256 + 65. The sign has
// to be tested before truncation: -0.5 would otherwise become 0 and pass as a valid code.
TEST(TFuncFormulasText, ChrIsOneByte) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"CHR", {65}, "'A'"},
                    {"CHR", {"66"}, "'B'"},
                    {"CHR", {N("65.9")}, "'A'"},
                    {"CHR", {321}, "'A'"},  // modulo 256
                    {"CHR", {-1}, "'[Funcion Chr no valida]'"},
                    {"CHR", {N("-0.5")}, "'[Funcion Chr no valida]'"},
                    {"CHR", {"x"}, "'[Funcion Chr no valida]'"},
                    {"CHR", {}, "'[Funcion Chr no valida]'"},
                });
    // 256 wraps to 0 and must give a text of one NUL byte. The expected string is built by count
    // because a plain literal would compare as empty.
    EXPECT_EQ(f.Chr(256).AsStr().str(), std::string(1, '\0'));
    // The answer is the single byte 0xE9, not the two-byte UTF-8 form of that code point, so it is
    // not valid UTF-8 on its own.
    EXPECT_EQ(f.Chr(233).AsStr().str(), "\xe9");
}

TEST(TFuncFormulasText, SubTextoAndLongitudOnInvalidUtf8) {
    // A broken sequence never swallows the bytes that follow it.
    const std::string text =
        "a\xc3"
        "b\xe2\x82\xac";
    // Six bytes make four characters: a, the stray C3, b and the three-byte euro sign. C3
    // announces a two-byte sequence, but b cannot continue it, so C3 counts alone. The literal is
    // split because "\xc3b" would read b as another hex digit.
    EXPECT_EQ(TFuncFormulas::LongitudTexto(text), 4u);
    // The start is 0-based here, unlike in SUBSTR: skip one character, then take two.
    EXPECT_EQ(TFuncFormulas::SubTexto(text, 1, 2),
              "\xc3"
              "b");
    // A length beyond the end is cut to what remains, and the euro sign comes back with all three
    // of its bytes.
    EXPECT_EQ(TFuncFormulas::SubTexto(text, 3, 5), "\xe2\x82\xac");
    // A start beyond the last character gives an empty text instead of throwing, as
    // std::string::substr would.
    EXPECT_EQ(TFuncFormulas::SubTexto(text, 9, 1), "");
}

}  // namespace
}  // namespace qv
