/*
 * Checks the engine's number type, which holds either a 64-bit integer or a double together with a
 * count of decimals to show. The tests cover formatting, reading from loose text and from strict
 * JSON, arithmetic and rounding. Results are mostly compared as text, since the decimals carried
 * along are part of the result. Integers have to stay exact until they overflow, and only then
 * become doubles.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Number.h"

namespace qv {
namespace {

struct TextCase {
    // The initialisers below show the field order: integer flag, decimals, integer value, double
    // value. So {true, 2, 5, 0.0} is the integer 5 shown with two decimals.
    Number n;
    const char* text;
};

TEST(NumberText, DefaultDecimalText) {
    // Rounding works on the short decimal form, not on the binary value. The double nearest to
    // 2.675 lies slightly below it, so rounding the stored value would give 2.67 instead of 2.68.
    const TextCase cases[] = {
        {Number::Int(12), "12"},
        {Number::Int(-7), "-7"},
        {Number::Real(12.5, 2), "12.50"},
        {Number::Real(2.5, 2), "2.50"},
        {Number::Real(-0.5, 0), "-1"},       // half away from zero
        {Number::Real(0.5, 0), "1"},
        {Number::Real(1.5, 0), "2"},
        {Number::Real(2.5, 0), "3"},
        {Number::Real(2.675, 2), "2.68"},    // rounds the decimal the user wrote
        {Number::Real(1.005, 2), "1.01"},
        {Number::Real(1.005, 3), "1.005"},
        {Number::Real(-0.004, 2), "0.00"},   // no negative zero
        {Number::Real(9.999, 2), "10.00"},   // carry into a new digit
        {Number::Real(-99.95, 1), "-100.0"},
        {Number::Real(0.1, 20), "0.10000000000000000000"},
        {Number::Real(1e21, 0), "1000000000000000000000"},
        {Number::Real(123.456, 0), "123"},
        {Number{true, 2, 5, 0.0}, "5.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.n), c.text) << c.text;
}

TEST(NumberText, PlainFormWritesIntegralNumbersAsDigits) {
    // The plain form drops the decimals of a whole number (12.00 becomes 12) but keeps them
    // otherwise. Its width is limited to 20 characters including the sign; whatever needs more,
    // and infinity, becomes 20 asterisks.
    const TextCase cases[] = {
        {Number::Real(12.0, 2), "12"},
        {Number::Real(12.5, 2), "12.50"},
        {Number::Int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},  // 20 characters
        {Number::Real(1e20, 0), "********************"},                                 // 21 characters
        {Number::Real(-1e18, 0), "-1000000000000000000"},
        {Number::Real(-1e19, 0), "********************"},  // 21 characters with the sign
        {Number::Real(std::numeric_limits<double>::infinity(), 0), "********************"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberPlainText(c.n), c.text) << c.text;
}

TEST(NumberText, FixedDecimals) {
    EXPECT_EQ(NumberTextFixed(Number::Real(3.14159, 5), 2), "3.14");
    EXPECT_EQ(NumberTextFixed(Number::Int(5), 3), "5.000");
    EXPECT_EQ(NumberTextFixed(Number::Real(-1234.5, 1), 0), "-1235");
    // A negative number of decimals counts as 0, and 0.125 then rounds to 0.
    EXPECT_EQ(NumberTextFixed(Number::Real(0.125, 3), -1), "0");
}

struct ReadCase {
    const char* text;
    // When set, a comma is read as a decimal point; when not, it ends the number, so 1,5 gives 1.
    bool commaIsPoint;
    const char* expected;  // default text of the result
    int decimals;
    // Tells a real zero from text without a number, since both read as 0.
    bool found;
};

TEST(NumberReading, LeadingNumberKeepsDecimalsWritten) {
    // Reading skips leading spaces, takes the longest numeric start and ignores the rest. The
    // count of decimals follows the digits written, so 12.50 keeps 2 and "5." has 0.
    const ReadCase cases[] = {
        {"1.005", false, "1.005", 3, true},
        {"  -12.50abc", false, "-12.50", 2, true},
        {"+7", false, "7", 0, true},
        {"1,5", false, "1", 0, true},
        {"1,5", true, "1.5", 1, true},
        {"1.234,56", true, "1.234", 3, true},  // the second point stops the reading
        {"1.5.2", false, "1.5", 1, true},
        {".5", false, "0.5", 1, true},
        {"5.", false, "5", 0, true},
        {"abc", false, "0", 0, false},
        {"", false, "0", 0, false},
        {"-", false, "0", 0, false},
        {"99999999999999999999", false, "100000000000000000000", 0, true},  // past 64 bits: a double
    };
    for (const auto& c : cases) {
        const NumberReading r = ReadLeadingNumber(c.text, c.commaIsPoint);
        EXPECT_EQ(NumberText(r.value), c.expected) << c.text;
        EXPECT_EQ(r.value.dec, c.decimals) << c.text;
        EXPECT_EQ(r.found, c.found) << c.text;
    }
}

TEST(NumberReading, IntegersAreExactTo64Bits) {
    const NumberReading r = ReadLeadingNumber("9007199254740993");  // 2^53 + 1
    ASSERT_TRUE(r.value.isInt);
    EXPECT_EQ(r.value.i, 9007199254740993LL);
    // The smallest 64-bit value has no positive counterpart, so reading the digits first and
    // negating afterwards would overflow.
    EXPECT_EQ(ReadLeadingNumber("-9223372036854775808").value.i, std::numeric_limits<std::int64_t>::min());
}

TEST(NumberReading, JsonNumbers) {
    struct Case {
        const char* text;
        const char* expected;
        bool isInt;
    } cases[] = {
        {"12.50", "12.50", false}, {"100", "100", true}, {"1e3", "1000", true},     {"15e-1", "1.5", false},
        {"-0", "0", true},         {"1.5E2", "150", true}, {"2.5e-3", "0.0025", false},
    };
    for (const auto& c : cases) {
        Number n;
        ASSERT_TRUE(ParseJsonNumber(c.text, n)) << c.text;
        EXPECT_EQ(NumberText(n), c.expected) << c.text;
        EXPECT_EQ(n.isInt, c.isInt) << c.text;
    }
    Number n;
    // Unlike ReadLeadingNumber, this parser needs the whole text to follow the JSON grammar, so
    // "1x", "5." style endings and a bare ".5" are refused.
    for (const char* bad : {"", "-", "1.", ".5", "1e", "1x", "--1"}) EXPECT_FALSE(ParseJsonNumber(bad, n)) << bad;
}

TEST(NumberArithmetic, ResultsCarryTheEngineDecimals) {
    const Number a = Number::Real(1.25, 2);
    const Number b = Number::Real(2.5, 1);
    // Sums and differences take the larger count of decimals (2 and 1 give 2), while a product
    // adds them (2 + 1 = 3).
    EXPECT_EQ(NumberAdd(a, b).dec, 2);
    EXPECT_EQ(NumberText(NumberAdd(a, b)), "3.75");
    EXPECT_EQ(NumberSub(b, a).dec, 2);
    EXPECT_EQ(NumberMul(a, b).dec, 3);
    EXPECT_EQ(NumberText(NumberMul(a, b)), "3.125");
    // 10/4 prints 2.50; a quotient always carries 2 decimals.
    EXPECT_EQ(NumberText(NumberDiv(Number::Int(10), Number::Int(4))), "2.50");
    EXPECT_EQ(NumberText(NumberDiv(Number::Int(1), Number::Int(3))), "0.33");
    // Division by zero yields zero with the usual two decimals instead of an error or infinity.
    EXPECT_EQ(NumberText(NumberDiv(Number::Int(5), Number::Int(0))), "0.00");
    // An integral result becomes an integer.
    const Number q = NumberIntegralToInt(NumberDiv(Number::Int(10), Number::Int(5)));
    EXPECT_TRUE(q.isInt);
    EXPECT_EQ(NumberText(q), "2");
    // A value with a fraction passes through unchanged, decimals included.
    EXPECT_EQ(NumberText(NumberIntegralToInt(Number::Real(2.5, 2))), "2.50");
}

TEST(NumberArithmetic, IntegersStayExactAndOverflowToDouble) {
    const Number big = Number::Int(9007199254740993LL);
    const Number sum = NumberAdd(big, Number::Int(2));
    ASSERT_TRUE(sum.isInt);
    EXPECT_EQ(sum.i, 9007199254740995LL);
    // Twice the largest 64-bit integer does not fit, so the result switches to double instead of
    // wrapping round to -2.
    const Number over = NumberMul(Number::Int(std::numeric_limits<std::int64_t>::max()), Number::Int(2));
    EXPECT_FALSE(over.isInt);
    EXPECT_DOUBLE_EQ(over.d, 18446744073709551614.0);
    // Converting the integer to double first would round 2^53 + 1 down to 2^53 and report the two
    // as equal.
    EXPECT_EQ(CompareNumbers(Number::Int(9007199254740993LL), Number::Real(9007199254740992.0, 0)), 1);
    EXPECT_EQ(CompareNumbers(Number::Real(2.5, 1), Number::Int(2)), 1);
    EXPECT_EQ(CompareNumbers(Number::Real(2.0, 2), Number::Int(2)), 0);
}

TEST(NumberArithmetic, RoundHalfAwayFromZero) {
    // Negative decimals round to the left of the point: with -2, 1250 goes to 1300 and 49 goes to
    // 0. Rounding an integer to 2 decimals also sets how it is shown, so 7 becomes 7.00.
    struct Case {
        Number n;
        int decimals;
        const char* expected;
    } cases[] = {
        {Number::Real(2.345, 3), 2, "2.35"},   {Number::Real(-2.345, 3), 2, "-2.35"},
        {Number::Real(1234.5, 1), 0, "1235"},  {Number::Real(1250.0, 0), -2, "1300"},
        {Number::Real(-1250.0, 0), -2, "-1300"}, {Number::Int(1249), -2, "1200"},
        {Number::Int(15), -1, "20"},           {Number::Int(49), -2, "0"},
        {Number::Int(7), 2, "7.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(NumberRound(c.n, c.decimals)), c.expected);
}

TEST(NumberArithmetic, FromDoubleTakesTheShortestDecimals) {
    // The decimals come from the shortest text that gives the same double, so 10.5 has one.
    EXPECT_EQ(Number::FromDouble(10.5).dec, 1);
    EXPECT_EQ(Number::FromDouble(3.0).dec, 0);
    EXPECT_EQ(NumberText(Number::FromDouble(0.1)), "0.1");
    EXPECT_EQ(Number::Real(1.0, 1).Trunc(), 1);
    // Trunc cuts towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(Number::Real(-2.9, 1).Trunc(), -2);
    // A double beyond the 64-bit range is held at the limit; a plain cast would be undefined
    // behaviour.
    EXPECT_EQ(Number::Real(1e30, 0).Trunc(), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace qv
