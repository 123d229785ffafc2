/*
 * Checks how numbers and dates become text through pictures, with Transform and Str, and the
 * helpers those rules are built from. Tables of calls fix the results for chosen inputs, and a
 * long run over generated numbers compares Transform with the same work done step by step through
 * the public helpers. Transform keeps a plan for each trimmed mask in a cache on the object, which
 * End empties, so one test looks into that cache directly. A change to one of the helpers will
 * usually show up both in its own table and in the step-by-step comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/CodePage.h"
#include "tests/formula/TFuncFormulasTestUtil.h"

namespace qv {
namespace {

using testing_funcs::N;
using testing_funcs::RunCalls;
using testing_funcs::Shape;

// Stands for a nil argument in the call tables, which is not the same as leaving the argument out:
// STR with a nil width gives an empty text, without one a width of 10.
const Value nil;

TEST(TFuncFormulasFormat, TransformNumbersWithPictures) {
    TFuncFormulas f;
    // The picture's length sets a minimum width, counted in characters and not bytes: "€ 9,999.99"
    // is 10 wide. Longer numbers are kept whole, except that without decimals a text of more than
    // 12 characters, sign included, turns into 12 stars. Numeric texts are read up to the first
    // character that does not fit, so " 1,5 " counts as 1.
    RunCalls(f, {
                    // plain pictures: decimals counted from the picture, padding never cuts
                    {"TRANSFORM", {5, "999"}, "'  5'"},
                    {"TRANSFORM", {N("2.5"), "999"}, "'  3'"},
                    {"TRANSFORM", {N("-2.5"), "999"}, "' -3'"},
                    {"TRANSFORM", {N("0.5"), "9.99"}, "'0.50'"},
                    {"TRANSFORM", {N("2.675"), "9.99"}, "'2.68'"},
                    {"TRANSFORM", {N("-0.004"), "9.99"}, "'0.00'"},
                    {"TRANSFORM", {123456, "99"}, "'123456'"},
                    {"TRANSFORM", {N("-12.5"), "99.9"}, "'-12.5'"},
                    {"TRANSFORM", {5, "9,999"}, "'5.000'"},  // a lone comma marks decimals
                    {"TRANSFORM", {5, "###.##"}, "'  5.00'"},
                    {"TRANSFORM", {12345678901LL, "999"}, "'12345678901'"},
                    {"TRANSFORM", {1234567890123LL, "999"}, "'************'"},
                    {"TRANSFORM", {-123456789012LL, "999"}, "'************'"},
                    // thousands: both separators in the picture
                    {"TRANSFORM", {N("1234.5"), "999,999.99"}, "'  1,234.50'"},
                    {"TRANSFORM", {N("-1234.5"), "999,999.99"}, "' -1,234.50'"},
                    {"TRANSFORM", {N("1234567.891"), "9,999,999.99"}, "'1,234,567.89'"},
                    {"TRANSFORM", {N("999.5"), "9,999.99"}, "'  999.50'"},
                    {"TRANSFORM", {N("-123456.7"), "999,999.99"}, "'-123,456.70'"},
                    // "@E": comma for decimals, point for thousands
                    {"TRANSFORM", {N("1234.5"), "@E 999.999,99"}, "'  1.234,50'"},
                    {"TRANSFORM", {N("-1234.5"), "@E 999.999,99"}, "' -1.234,50'"},
                    {"TRANSFORM", {-1234567, "@E 9.999.999"}, "'-1.234.567,000'"},
                    {"TRANSFORM", {N("1234567.891"), "@E 999.999.999,99"}, "'  1.234.567,89'"},
                    {"TRANSFORM", {N("987654321.5"), "@E 999.999.999,99"}, "'987.654.321,50'"},
                    {"TRANSFORM", {N("1234567890.5"), "@E 999.999.999,99"}, "'1.234.567.890,50'"},
                    {"TRANSFORM", {5, "@e 999,99"}, "'  5,00'"},
                    {"TRANSFORM", {5, "  @E999,99  "}, "'  5,00'"},
                    {"TRANSFORM", {1234, "@E 9999"}, "'1.234'"},
                    // other picture characters only count for the width (in characters)
                    {"TRANSFORM", {N("1234.5"), "€ 9,999.99"}, "'  1,234.50'"},
                    {"TRANSFORM", {7, "@Z 999"}, "'     7'"},
                    // numeric texts and values that are not numbers
                    {"TRANSFORM", {"1234.5", "999,999.99"}, "'  1,234.50'"},
                    {"TRANSFORM", {" 1,5 ", "9.99"}, "'1.00'"},
                    {"TRANSFORM", {"abc", "999"}, "'abc'"},
                    {"TRANSFORM", {true, "999"}, "'1'"},
                    {"TRANSFORM", {Value(MakeDate(2024, 3, 1)), "999"}, "'03/01/24'"},
                    // empty and odd masks
                    {"TRANSFORM", {5, ""}, "'5'"},
                    {"TRANSFORM", {N("5.50"), "   "}, "'5.50'"},
                    {"TRANSFORM", {5, 999}, "'  5'"},
                    {"TRANSFORM", {5, " 999 "}, "'  5'"},
                    // rejections
                    {"TRANSFORM", {nil, "999"}, "'[Funcion Transform no valida]'"},
                    {"TRANSFORM", {5, nil}, "'[Funcion Transform no valida]'"},
                    {"TRANSFORM", {5}, "'[Funcion Transform no valida]'"},
                    {"TRANSFORM", {}, "'[Funcion Transform no valida]'"},
                });
}

// A mask counts as a date mask when, once trimmed, it is exactly 99/99/99 or 99/99/9999. With an
// "@E" in front the same nines are a number picture, and 20240301 is grouped as 20.240.301. Under
// a date mask, "12345" is no date but is a number, so it is padded to the mask's 8 characters.
TEST(TFuncFormulasFormat, TransformDateMasks) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"TRANSFORM", {"20240301", "99/99/9999"}, "'01/03/2024'"},
                    {"TRANSFORM", {"01/03/24", "99/99/99"}, "'01/03/24'"},
                    {"TRANSFORM", {"1/3/24", "99/99/9999"}, "'01/03/2024'"},
                    {"TRANSFORM", {20240229, "99/99/99"}, "'29/02/24'"},
                    {"TRANSFORM", {Value(MakeDate(2024, 12, 31)), "99/99/9999"}, "'31/12/2024'"},
                    {"TRANSFORM", {" 20240301 ", " 99/99/99 "}, "'01/03/24'"},
                    // unreadable dates fall back to the number rules, then to the text
                    {"TRANSFORM", {"12345", "99/99/99"}, "'   12345'"},
                    {"TRANSFORM", {"29/02/23", "99/99/99"}, "'29/02/23'"},
                    {"TRANSFORM", {"abc", "99/99/9999"}, "'abc'"},
                    // only the exact masks are date masks
                    {"TRANSFORM", {"20240301", "@E 99/99/99"}, "'20.240.301'"},
                    {"TRANSFORM", {"20240301", "99-99-9999"}, "'  20240301'"},
                });
}

// Transform composed step by step from the public helpers, for numbers.
std::string TransformPorPasos(const Number& n, std::string_view mask) {
    // The mark counts in either case and at any place in the mask.
    const bool e = UpperCase(mask).find("@E") != std::string::npos;
    const std::string picture = TFuncFormulas::ExtraerPlantillaNumericaTransform(mask);
    // Taken from the picture without its "@E", since the decimals depend on its last separator.
    const int decimals = TFuncFormulas::ContarDecimalesMascara(picture);
    std::string text = TFuncFormulas::NumeroATexto(n, decimals);
    // Tested before grouping, so the limit of 12 covers digits and sign but not the thousands
    // separators.
    if (decimals == 0 && text.size() > 12) text = std::string(12, '*');
    // The point must become a comma before grouping, because the next step looks for the comma to
    // find where the whole part ends: 1234.50, then 1234,50, then 1.234,50.
    if (e) std::replace(text.begin(), text.end(), '.', ',');
    if (e) text = TFuncFormulas::AplicarSeparadorMiles(text, ",", ".");
    // Without "@E", grouping depends on the picture having both separators; with it, grouping is
    // done in any case.
    if (!e && TFuncFormulas::MascaraUsaMiles(picture)) {
        text = TFuncFormulas::AplicarSeparadorMiles(text, ".", ",");
    }
    // Padding comes last because the separators take up width: 1,234.50 is 8 characters and gets
    // two blanks under 999,999.99.
    return TFuncFormulas::AjustarAnchoMascaraNumerica(text, picture);
}

// Runs numbers against masks that cover both separator styles, pictures without decimals and one
// with far more decimals than a double can hold exactly.
TEST(TFuncFormulasFormat, TransformAgreesWithItsStepsOverManyNumbers) {
    TFuncFormulas f;
    const char* masks[] = {"@E 999.999.999,99",
                           "999,999,999.99",
                           "999",
                           "9.9999",
                           "@E 9999",
                           "99.9",
                           "9,999",
                           "@E 9",
                           "9.99999999999999999999999"};
    // Fixed edge cases: negative zero, halves at the last decimal, lengths around the 12-character
    // limit, the smallest 64-bit integer and magnitudes where a double no longer holds fractions.
    std::vector<Number> numbers = {
        Number::Int(0),
        Number::Int(-1),
        Number::Int(999),
        Number::Int(1000),
        Number::Int(-999999),
        Number::Int(999999999999),
        Number::Int(-99999999999),
        Number::Int(1000000000000),
        Number::Int(INT64_MIN),
        Number::Real(0.0, 2),
        Number::Real(-0.0, 2),
        Number::Real(0.005, 3),
        Number::Real(-0.005, 3),
        Number::Real(0.0049, 4),
        Number::Real(9.995, 3),
        Number::Real(99999.995, 3),
        Number::Real(-999.5, 1),
        Number::Real(1e-7, 7),
        Number::Real(123456789012345.6, 1),
        Number::Real(1e15, 0),
        Number::Real(2.5e16, 0),
        Number::Real(0.1 + 0.2, 2),
        Number::Real(1.0 / 3.0, 2),
    };
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, which the language defines, so no overflow check
        // is needed.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top six bits give a shift from 0 to 63, which stays within the 64-bit type.
        const double scale = static_cast<double>(1ULL << (seed >> 58));  // up to 2^63
        // The remainder gives a whole number from -1000000 to 1000000, or -1000 to 1000 after the
        // division. The scale then spreads it from below 1 up to about 9 * 10^18 in size.
        const double v =
            static_cast<double>(static_cast<std::int64_t>(seed >> 20) % 2000001 - 1000000) /
            1000.0 * scale / 1024.0;
        // The declared decimals run from 0 to 4 and need not match the digits the value really
        // has.
        numbers.push_back(Number::Real(v, static_cast<int>(seed % 5)));
        // Also adds numbers read from text that end in .5, such as -100000.5, which are exact ties
        // when the picture has no decimals.
        numbers.push_back(
            ReadLeadingNumber(std::to_string(static_cast<int>(seed % 200000) - 100000) + ".5")
                .value);
    }
    int checked = 0;
    for (const char* mask : masks) {
        for (const Number& n : numbers) {
            const std::string expected = TransformPorPasos(n, mask);
            const Value got = f.Transform(Value(n), mask);
            // Stops at the first difference; otherwise one broken rule could print thousands of
            // failures.
            ASSERT_EQ(got.AsStr().view(), expected) << NumberText(n) << " with " << mask;
            ++checked;
        }
    }
    // Nine masks by 40023 numbers make 360207 comparisons; the bound catches a run whose loops
    // were cut short.
    EXPECT_GT(checked, 300000);
}

TEST(TFuncFormulasFormat, TransformCachesOnePlanPerTrimmedMask) {
    TFuncFormulas f;
    EXPECT_TRUE(f.hTransformPlanCache.empty());
    // Trimmed, this is the same mask as the next one, so the two calls share one cache entry.
    f.Transform(1, " @E 999.999,99 ");
    f.Transform(2, "@E 999.999,99");
    f.Transform("01/03/24", "99/99/99");
    f.Transform(3, "999,999.99");
    f.Transform(4, "999");
    f.Transform(5, "");  // an empty mask has no plan
    // Four distinct masks remain from six calls. Stopping here keeps the lookups below from asking
    // for plans that are not there.
    ASSERT_EQ(f.hTransformPlanCache.size(), 4u);
    // The key keeps the "@E", while the picture inside the plan has lost it and its effect is held
    // in the two separators.
    EXPECT_EQ(Shape(f.hTransformPlanCache.Get("@E 999.999,99")),
              "{cMask: '999.999,99', nDecimals: n:2, cDecimal: ',', cThousands: '.', "
              "lDateMask: false}");
    // Date masks are cached as well, marked by the flag.
    EXPECT_EQ(Shape(f.hTransformPlanCache.Get("99/99/99")),
              "{cMask: '99/99/99', nDecimals: n:0, cDecimal: '.', cThousands: '', "
              "lDateMask: true}");
    EXPECT_EQ(Shape(f.hTransformPlanCache.Get("999,999.99")),
              "{cMask: '999,999.99', nDecimals: n:2, cDecimal: '.', cThousands: ',', "
              "lDateMask: false}");
    // An empty thousands separator means that the digits are not grouped.
    EXPECT_EQ(Shape(f.hTransformPlanCache.Get("999")),
              "{cMask: '999', nDecimals: n:0, cDecimal: '.', cThousands: '', lDateMask: false}");
    // Alternating masks keep answering with their own plans.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Transform(1234, "@E 999.999,99").AsStr(), "  1.234,00");
        EXPECT_EQ(f.Transform(1234, "999,999.99").AsStr(), "  1,234.00");
    }
    // End drops the plans; after Init they are built again on demand, so one call leaves one
    // entry.
    f.End();
    EXPECT_TRUE(f.hTransformPlanCache.empty());
    f.Init();
    EXPECT_EQ(f.Transform(1234, "@E 999.999,99").AsStr(), "  1.234,00");
    EXPECT_EQ(f.hTransformPlanCache.size(), 1u);
}

// The width defaults to 10 and the decimals to 0, with negative decimals taken as 0. A number that
// does not fit becomes stars over the whole width: -3.5 needs 4 places and gets three stars. Nil
// and blank values give blanks. A width that is zero, negative or not a number gives an empty
// text, even for the value "x", which is otherwise an error.
TEST(TFuncFormulasFormat, StrWidthsDecimalsAndStars) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"STR", {5}, "'         5'"},
                    {"STR", {N("3.14159"), 6, 2}, "'  3.14'"},
                    {"STR", {12345, 3}, "'***'"},
                    {"STR", {12345, 5}, "'12345'"},
                    {"STR", {N("-3.5"), 6, 1}, "'  -3.5'"},
                    {"STR", {N("-3.5"), 3, 1}, "'***'"},
                    {"STR", {N("2.5"), 3}, "'  3'"},
                    {"STR", {N("-2.5"), 3}, "' -3'"},
                    {"STR", {"12", 4}, "'  12'"},
                    {"STR", {5, 4, 2}, "'5.00'"},
                    {"STR", {5, 3, -2}, "'  5'"},
                    {"STR", {5, "6", "1"}, "'   5.0'"},
                    {"STR", {"", 4}, "'    '"},
                    {"STR", {"   ", 2}, "'  '"},
                    {"STR", {}, "'          '"},
                    {"STR", {nil, 3}, "'   '"},
                    {"STR", {5, 0}, "''"},
                    {"STR", {5, -4}, "''"},
                    {"STR", {5, "abc"}, "''"},
                    {"STR", {5, nil}, "''"},
                    {"STR", {"x", 0}, "''"},
                    {"STR", {"x"}, "'[Funcion Str no valida]'"},
                    {"STR", {true}, "'[Funcion Str no valida]'"},
                });
}

TEST(TFuncFormulasFormat, MaskHelpers) {
    const struct {
        const char* picture;
        // Counts the digit places after the last separator of either kind, passing over other
        // characters: "X.9A9" has 2 and "9,999" has 3.
        int decimals;
        // True when both a point and a comma occur; a repeated single separator, as in
        // "9.999.999", is not enough.
        bool thousands;
    } pictures[] = {
        {"999", 0, false},       {"999.99", 2, false},   {"999,999.99", 2, true},
        {"999.999,99", 2, true}, {"9,999", 3, false},    {"9.999.999", 3, false},
        {"#,###.##", 2, true},   {"99.0 EUR", 1, false}, {"", 0, false},
        {"99.", 0, false},       {"X.9A9", 2, false},
    };
    for (const auto& p : pictures) {
        EXPECT_EQ(TFuncFormulas::ContarDecimalesMascara(p.picture), p.decimals) << p.picture;
        EXPECT_EQ(TFuncFormulas::MascaraUsaMiles(p.picture), p.thousands) << p.picture;
    }
    // Grouping touches the whole part up to the first decimal mark and leaves the rest as it is,
    // so "-1234.5.6" becomes "-1,234.5.6". The sign is not counted as a digit, or "-123" would
    // gain a separator.
    const struct {
        const char* text;
        const char* out;
    } grouped[] = {
        {"1234567.89", "1,234,567.89"}, {"-123", "-123"},  {"+1234", "+1,234"},
        {"123456", "123,456"},          {"", ""},          {"12.3456", "12.3456"},
        {"-1234.5.6", "-1,234.5.6"},    {"1000", "1,000"},
    };
    for (const auto& g : grouped) {
        EXPECT_EQ(TFuncFormulas::AplicarSeparadorMiles(g.text, ".", ","), g.out) << g.text;
    }
    // The same rule with the two separators exchanged, as "@E" pictures need.
    EXPECT_EQ(TFuncFormulas::AplicarSeparadorMiles("1234567,5", ",", "."), "1.234.567,5");
    EXPECT_EQ(TFuncFormulas::ExtraerPlantillaNumericaTransform("  @E  999,99 "), "999,99");
    EXPECT_EQ(TFuncFormulas::ExtraerPlantillaNumericaTransform("@e9"), "9");
    // The mark is removed at the start of the mask, not at its end.
    EXPECT_EQ(TFuncFormulas::ExtraerPlantillaNumericaTransform("999 @E"), "999 @E");
    EXPECT_EQ(TFuncFormulas::AjustarAnchoMascaraNumerica("5", "999"), "  5");
    // A text wider than the picture is returned whole, so digits are not lost.
    EXPECT_EQ(TFuncFormulas::AjustarAnchoMascaraNumerica("12345", "999"), "12345");
    EXPECT_TRUE(TFuncFormulas::EsMascaraFecha("99/99/99"));
    EXPECT_TRUE(TFuncFormulas::EsMascaraFecha("99/99/9999"));
    EXPECT_FALSE(TFuncFormulas::EsMascaraFecha("99/99/999"));
    // The blank makes it fail: this test does not trim, so the mask must be trimmed beforehand.
    EXPECT_FALSE(TFuncFormulas::EsMascaraFecha(" 99/99/99"));
    // As a double, 2.675 lies slightly below the written value, and rounding the stored value
    // directly would give 2.67.
    EXPECT_EQ(TFuncFormulas::NumeroATexto(Number::Real(2.675, 3), 2), "2.68");
    EXPECT_EQ(TFuncFormulas::NumeroATexto(Number::Real(-1.5, 1), 0), "-2");
    // Integers are filled with zeros up to the decimals asked for.
    EXPECT_EQ(TFuncFormulas::NumeroATexto(Number::Int(7), 3), "7.000");
}

}  // namespace
}  // namespace qv
