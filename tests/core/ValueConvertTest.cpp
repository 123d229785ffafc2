/*
 * Checks how engine values of different kinds turn into text, numbers and truth values, and how a
 * hash lookup falls back to a default. Conversions do not fail: unsuitable input gives empty text,
 * zero, false or the default. The largest test compares a fast number conversion with the slow
 * route through text, on chosen edge cases and 20000 generated numbers, and also counts how often
 * the shortcut is really taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/ValueConvert.h"

namespace qv {
namespace {

TEST(ValueConvert, TextForms) {
    // The three forms differ in a few kinds only: plain text drops the decimals of a whole number
    // (12.00 becomes 12), and generic text writes logicals as .T. and .F. where the others use 1
    // and nothing. Arrays and hashes give empty text in all three.
    struct Case {
        Value v;
        const char* text;
        const char* plain;
        const char* generic;
    } cases[] = {
        {Value(), "", "", ""},
        {Value("  hola "), "  hola ", "  hola ", "  hola "},
        {Value(12), "12", "12", "12"},
        {Value::Num(12.5, 2), "12.50", "12.50", "12.50"},
        {Value::Num(12.0, 2), "12.00", "12", "12.00"},
        {Value(true), "1", "1", ".T."},
        {Value(false), "", "", ".F."},
        {Value(MakeDate(2026, 8, 30)), "08/30/26", "08/30/26", "08/30/26"},
        {Value(Date{}), "/  /", "  /  /  ", "  /  /  "},
        {Value(MakeTimestamp(MakeDate(2026, 8, 30), 9, 1, 2, 3)), "08/30/26 09:01:02.003", "08/30/26 09:01:02.003",
         "08/30/26 09:01:02.003"},
        {Value(Array{1}), "", "", ""},
        {Value(Hash{{"a", 1}}), "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueToText(c.v), c.text) << c.text;
        EXPECT_EQ(PlainText(c.v), c.plain) << c.text;
        EXPECT_EQ(GenericText(c.v), c.generic) << c.text;
    }
    EXPECT_EQ(ValueToText(Value(MakeDate(2026, 8, 30)), DateForm::Serial), "20260830");
}

TEST(ValueConvert, Numbers) {
    // The two columns differ for true alone: it counts as 1 by default and as 0 with
    // LogicalNumber::Zero. Texts accept a comma as decimal point, and a second separator ends the
    // number, so 1.234,56 reads as 1.234.
    struct Case {
        Value v;
        const char* oneZero;
        const char* zero;
    } cases[] = {
        {Value("12,5"), "12.5", "12.5"},   {Value("1.234,56"), "1.234", "1.234"}, {Value("abc"), "0", "0"},
        {Value(" -3x"), "-3", "-3"},      {Value(true), "1", "0"},               {Value(false), "0", "0"},
        {Value(), "0", "0"},              {Value::Num(2.5, 2), "2.50", "2.50"},  {Value(Hash()), "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(ValueToNumber(c.v)), c.oneZero) << c.oneZero;
        EXPECT_EQ(NumberText(ValueToNumber(c.v, LogicalNumber::Zero)), c.zero) << c.zero;
    }
    // The comma is a decimal point here too, and -7.9 is cut towards zero.
    EXPECT_EQ(ValueToInt(Value("-7,9")), -7);
}

TEST(ValueConvert, TruthWords) {
    // Texts are matched against a list of words, ignoring outer spaces and case. The accented form
    // of si is not on the list, so it is false, as is an array even when it has elements.
    struct Case {
        Value v;
        bool expected;
    } cases[] = {
        {Value("1"), true},     {Value("true"), true}, {Value(" TRUE "), true}, {Value("t"), true},
        {Value("si"), true},    {Value("y"), true},    {Value("yes"), true},    {Value("s"), true},
        {Value("es"), true},    {Value(".t."), true},  {Value("0"), false},     {Value("no"), false},
        {Value("false"), false}, {Value("sí"), false}, {Value(""), false},      {Value("   "), false},
        {Value(2), true},       {Value(0), false},     {Value(true), true},     {Value(), false},
        {Value(Array{1}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueToBool(c.v), c.expected) << ValueToText(c.v);
}

TEST(ValueConvert, NumericTexts) {
    // The test for being numeric and the reading are separate rules. "1,5" and "1.5.2" pass as
    // numeric although the reading stops at the comma or the second point, while "12a" is not
    // numeric and still reads as 12.
    struct Case {
        const char* text;
        bool numeric;
        const char* number;
    } cases[] = {
        {"12", true, "12"},     {" -1.5 ", true, "-1.5"}, {"1,5", true, "1"},  {"1.5.2", true, "1.5"},
        {"+.5", true, "0.5"},   {"", false, "0"},         {"  ", false, "0"},  {"-", false, "0"},
        {"1-2", false, "1"},    {"12a", false, "12"},     {"1 2", false, "1"}, {".,", false, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumericValue(Value(c.text)), c.numeric) << c.text;
        EXPECT_EQ(NumberText(NumericValue(Value(c.text))), c.number) << c.text;
    }
    EXPECT_TRUE(IsNumericValue(Value(3)));
    EXPECT_FALSE(IsNumericValue(Value(true)));
    EXPECT_FALSE(IsNumericValue(Value(MakeDate(2024, 1, 1))));
}

// Reading a value's plain text back as a number skips the text when it cannot matter;
// it must agree with the text, bit for bit, for every kind of number.
TEST(ValueConvert, PlainTextNumberAgreesWithItsText) {
    std::vector<Value> valores = {
        Value::Int(0), Value::Int(-7), Value::Int(INT64_MIN), Value::Int(INT64_MAX), Value(Number{true, 2, 15, 0}),
        Value::Num(0.125, 2), Value::Num(-0.125, 2), Value::Num(2.675, 2), Value::Num(1.005, 2),
        Value::Num(0.1 + 0.2, 2), Value::Num(0.1 + 0.2, 15), Value::Num(0.1 + 0.2, 17), Value::Num(12.5, 0),
        Value::Num(-12.5, 1), Value::Num(3.0, 2), Value::Num(-0.0, 2), Value::Num(9.999999999999998, 2),
        Value::Num(1e300, 2), Value::Num(1e-300, 3), Value::Num(90071992547409.93, 2), Value::Num(123456789.123, 3),
        Value::Num(std::nan(""), 2), Value::Num(INFINITY, 1), Value::Num(-INFINITY, 0), Value::Num(5.0, 1),
        Value::Num(-4096.0, 0), Value::Num(4503599627370497.0, 2), Value::Num(9007199254740991.0, 1),
        Value::Num(-9007199254740991.0, 3), Value::Num(9007199254740992.0, 1), Value::Num(1e20, 2),
        Value("12.50 euros"), Value(""), Value(true), Value(MakeDate(2024, 2, 29)), Value()};
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    int caben = 0;  // amounts whose digits fit their decimals, as read from data
    for (int i = 0; i < 20000; ++i) {
        const int dec = static_cast<int>(rng() % 8);
        if (i % 2 == 0 && dec > 0) {
            std::int64_t k = static_cast<std::int64_t>(rng() % 20000000001ull) - 10000000000;
            // A multiple of 10 would end in a zero and need fewer decimals than dec; adding 1
            // makes the last digit count. For example, k = 120 with dec 2 becomes 121, that is
            // 1.21.
            if (k % 10 == 0) ++k;
            valores.push_back(Value::Num(static_cast<double>(k) / std::pow(10.0, dec), dec));
            ++caben;
            continue;
        }
        const double escala = std::pow(10.0, static_cast<int>(rng() % 12) - 2);
        double d = static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0 * escala;
        // Shifting out 11 of 64 bits leaves 53, which a double holds exactly. Dividing by a power
        // of two up to 2^59 then gives values with far more digits than dec, where rounding
        // matters.
        if (i % 3 == 0) d = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60));
        valores.push_back(Value::Num(d, dec));
    }
    int directos = 0;
    for (const Value& v : valores) {
        // The reference result takes the long way, by writing the plain text and reading it back.
        const Number esperado = ReadLeadingNumber(PlainText(v)).value;
        const Number leido = PlainTextNumber(v);
        Number directo;
        // Calls the shortcut on its own, because PlainTextNumber gives no sign of which route it
        // took.
        if (v.IsNumber() && PlainTextNumberDirect(v.AsNumber(), directo)) ++directos;
        ASSERT_EQ(leido.isInt, esperado.isInt) << PlainText(v);
        ASSERT_EQ(leido.dec, esperado.dec) << PlainText(v);
        if (esperado.isInt) {
            ASSERT_EQ(leido.i, esperado.i) << PlainText(v);
        } else {
            // Bytes are compared because == would treat 0.0 and -0.0 as equal.
            ASSERT_EQ(std::memcmp(&leido.d, &esperado.d, sizeof leido.d), 0) << PlainText(v) << " " << v.AsNumber().dec;
        }
    }
    // Every amount that fits takes the shortcut (else this compared the text with itself).
    EXPECT_GE(directos, caben);
    // Guards the generator: about 7 in 8 of the 10000 even rounds have dec above 0, so some 8750
    // amounts are expected.
    EXPECT_GT(caben, 5000);
}

TEST(ValueConvert, HGet) {
    const Value def("d");
    const Value h(Hash{{"a", 1}});
    EXPECT_EQ(HGet(h, "a", def).AsNumber().i, 1);
    // Keys are case-sensitive, so "A" misses "a" and gives the default, as does a value that is
    // not a hash.
    EXPECT_EQ(HGet(h, "A", def).AsStringView(), "d");
    EXPECT_EQ(HGet(Value(5), "a", def).AsStringView(), "d");
}

}  // namespace
}  // namespace qv
