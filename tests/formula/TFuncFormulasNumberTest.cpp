/*
 * Checks rounding, absolute value, powers of ten, maximum, colours and emptiness, mostly as tables
 * of calls by name. RunCalls packs each row's arguments into an Array, hands them to Ejecutar and
 * compares the Shape of the answer, so kind and decimals are tested together: n:5 and n:5.00
 * differ. Failures come back as bracketed text values, which rows must quote exactly. Direct
 * method calls cover what the tables do not state, such as the integer flag.
 */
#include <gtest/gtest.h>

#include "tests/formula/TFuncFormulasTestUtil.h"

namespace qv {
namespace {

using testing_funcs::N;
using testing_funcs::RunCalls;

// A null that is passed is not the same as an argument left out: ROUND with one argument rounds to
// zero places, but ROUND with nil as the second fails.
const Value nil;

// Ties are judged on the decimal digits. As a binary double 1.005 lies just below the tie, so
// plain scaling would give 1.00 and not 1.01. Negative places round left of the point: 1250 with
// -2 is 12.5 hundreds, hence 1300. Places are truncated (2.9 acts as 2) and set the decimals of
// the answer, so 5 becomes 5.00.
TEST(TFuncFormulasNumber, RoundHalfAwayFromZero) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"ROUND", {N("2.125"), 2}, "n:2.13"},
                    {"ROUND", {N("2.5")}, "n:3"},
                    {"ROUND", {N("-2.5")}, "n:-3"},
                    {"ROUND", {N("0.5"), 0}, "n:1"},
                    {"ROUND", {N("-0.4")}, "n:0"},
                    {"ROUND", {N("1.005"), 2}, "n:1.01"},
                    {"ROUND", {N("2.675"), 2}, "n:2.68"},
                    {"ROUND", {N("-2.675"), 2}, "n:-2.68"},
                    {"ROUND", {1234, -2}, "n:1200"},
                    {"ROUND", {1250, -2}, "n:1300"},
                    {"ROUND", {-1250, -2}, "n:-1300"},
                    {"ROUND", {N("1249.99"), -2}, "n:1200"},
                    {"ROUND", {49, -2}, "n:0"},
                    {"ROUND", {5, 2}, "n:5.00"},
                    {"ROUND", {N("9.999"), 2}, "n:10.00"},
                    {"ROUND", {"2.125", "2"}, "n:2.13"},
                    {"ROUND", {N("1234.5678"), N("2.9")}, "n:1234.57"},
                    {"ROUND", {"x"}, "'[Funcion Round no valida]'"},
                    {"ROUND", {1, "x"}, "'[Funcion Round no valida]'"},
                    {"ROUND", {1, nil}, "'[Funcion Round no valida]'"},
                    {"ROUND", {}, "'[Funcion Round no valida]'"},
                });
}

// INT cuts toward zero, so -7.9 gives -7 where a floor would give -8. Texts must be numeric as a
// whole, apart from outer blanks: "12abc" is an error here, though VAL reads 12 from it.
TEST(TFuncFormulasNumber, AbsIntExp10) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"ABS", {-5}, "n:5"},
                    {"ABS", {3}, "n:3"},
                    {"ABS", {N("-2.50")}, "n:2.50"},
                    {"ABS", {"-2.50"}, "n:2.50"},
                    {"ABS", {" -7 "}, "n:7"},
                    {"ABS", {"x"}, "'[Funcion Abs no valida]'"},
                    {"ABS", {true}, "'[Funcion Abs no valida]'"},
                    {"ABS", {}, "'[Funcion Abs no valida]'"},
                    {"INT", {N("7.9")}, "n:7"},
                    {"INT", {N("-7.9")}, "n:-7"},
                    {"INT", {"12.99"}, "n:12"},
                    {"INT", {"12abc"}, "'[Funcion Int no valida]'"},
                    {"INT", {}, "'[Funcion Int no valida]'"},
                    {"EXP10", {2}, "n:100"},
                    {"EXP10", {0}, "n:1"},
                    {"EXP10", {-1}, "n:0.10"},
                    {"EXP10", {N("0.5")}, "n:3.16"},
                    {"EXP10", {"3"}, "n:1000"},
                    {"EXP10", {"x"}, "'[Funcion Exp10 no valida]'"},
                });
    EXPECT_EQ(f.Exp10(-1).AsNumber().Decimals(), 2);
    // The integer flag is a field of its own, which the expected text n:100 does not mention.
    EXPECT_TRUE(f.Exp10(2).AsNumber().isInt);
}

// A later argument replaces the current best only if it is comparable and strictly greater, so the
// first argument fixes the kind and a leading nil stays. "10" beats 9 as a number, though as text
// it sorts lower, and it is returned as the text it was. In plain byte order "ñ" would beat "o";
// the row expects "o".
TEST(TFuncFormulasNumber, MaxKeepsTheFirstOfEqualsAndComparesNumericTextsAsNumbers) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"MAX", {}, "nil"},
                    {"MAX", {3, 7, 7, 1}, "n:7"},
                    {"MAX", {5}, "n:5"},
                    {"MAX", {"b", "a", "c"}, "'c'"},
                    {"MAX", {"n", "ñ", "o"}, "'o'"},
                    {"MAX", {"10", 9}, "'10'"},
                    {"MAX", {9, "10"}, "'10'"},
                    {"MAX", {"5", 5}, "'5'"},  // equal: the earlier one stays
                    {"MAX", {1, "a"}, "n:1"},  // different kinds never replace
                    {"MAX", {"a", 1}, "'a'"},
                    {"MAX", {false, true}, "true"},
                    {"MAX", {nil, 3}, "nil"},
                });
    const Value d1(MakeDate(2024, 1, 1)), d2(MakeDate(2024, 12, 31));
    EXPECT_EQ(f.Max(std::vector<Value>{d1, d2, d1}).AsDate(), d2.AsDate());
}

// Components are truncated and held to 0..255, then written as two lowercase hex digits: 300 gives
// ff, -5 gives 00 and 127.9 gives 7f. A text without a number counts as 0, but a nil or missing
// component fails the whole call.
TEST(TFuncFormulasNumber, RgbClampsComponents) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"RGB", {300, -5, N("127.9")}, "'#ff007f'"},
                    {"RGB", {0, 0, 0}, "'#000000'"},
                    {"RGB", {"255", "16", "1"}, "'#ff1001'"},
                    {"RGB", {"x", 171, 205}, "'#00abcd'"},
                    {"RGB", {1, 2}, "'[Funcion RGB no valida]'"},
                    {"RGB", {nil, 2, 3}, "'[Funcion RGB no valida]'"},
                });
}

// EMPTY judges by kind: nil, false, zero, blank text and containers without elements are empty,
// while even a default Date is not. ISNULL is narrower and accepts only nil or no argument, so ""
// and 0 are not null.
TEST(TFuncFormulasNumber, EmptyIsNullAndNull) {
    TFuncFormulas f;
    const struct {
        Value v;
        bool empty;
    } cases[] = {
        {Value(), true},
        {Value(true), false},
        {Value(false), true},
        {Value(""), true},
        {Value(" \t\n"), true},
        {Value(" x "), false},
        {Value(0), true},
        {Value::Num(0.0, 2), true},
        {Value(N("0.00")), true},
        {Value(-1), false},
        {Value(Array{}), true},
        {Value(Array{1}), false},
        {Value(Hash{}), true},
        {Value(Hash{{"a", 1}}), false},
        {Value(MakeDate(2024, 1, 1)), false},
        {Value(qv::Date{}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.Empty(c.v).AsBool(), c.empty) << testing_funcs::Shape(c.v);
        // The kind is checked apart from the truth value, so a number or text in place of a
        // logical fails.
        EXPECT_TRUE(f.Empty(c.v).IsLogical());
    }
    RunCalls(f, {
                    {"EMPTY", {}, "true"},
                    {"ISNULL", {}, "true"},
                    {"ISNULL", {nil}, "true"},
                    {"ISNULL", {""}, "false"},
                    {"ISNULL", {0}, "false"},
                    {"NULL", {}, "nil"},
                    {"NULL", {1}, "nil"},
                });
}

}  // namespace
}  // namespace qv
