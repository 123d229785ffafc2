#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// A number with its count of decimals, which decides its default text form.
// Integers are held exactly in 64 bits; everything else is a double.
struct Number {
    static constexpr int kMaxDecimals = 0xFFFF;

    bool isInt = true;
    std::uint16_t dec = 0;
    std::int64_t i = 0;
    double d = 0.0;

    static Number Int(std::int64_t v) noexcept { return Number{true, 0, v, 0.0}; }
    static Number Real(double v, int decimals) noexcept;
    // A double whose decimals are those of its shortest exact decimal form
    // (10.5 carries 1, 3.0 carries 0).
    static Number FromDouble(double v);

    double AsDouble() const noexcept { return isInt ? static_cast<double>(i) : d; }
    // Truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
    std::int64_t Trunc() const noexcept;
    bool IsZero() const noexcept { return isInt ? i == 0 : d == 0.0; }
    bool IsNegative() const noexcept { return isInt ? i < 0 : d < 0.0; }
    // Equal to its integer part.
    bool IsIntegral() const noexcept;
    int Decimals() const noexcept { return dec; }
};

// -1, 0 or 1; exact between integers and doubles.
int CompareNumbers(const Number& a, const Number& b) noexcept;
// Same value and same count of decimals.
bool SameNumber(const Number& a, const Number& b) noexcept;

// Arithmetic with the engine's decimals: sum and difference carry the larger count,
// a product the sum of both, a quotient 2. Integer results stay exact while they fit.
Number NumberAdd(const Number& a, const Number& b) noexcept;
Number NumberSub(const Number& a, const Number& b) noexcept;
Number NumberMul(const Number& a, const Number& b) noexcept;
// A divisor of zero gives 0, as everywhere in the engine.
Number NumberDiv(const Number& a, const Number& b) noexcept;
// An integral result becomes an integer (no decimals); others are unchanged.
Number NumberIntegralToInt(const Number& n) noexcept;
// Rounded half away from zero to `decimals` (negative rounds to tens, hundreds...);
// the result carries max(decimals, 0) decimals.
Number NumberRound(const Number& n, int decimals) noexcept;

// Default decimal text: rounded half away from zero to the number's decimals,
// "." as mark, "-" when negative, no blanks, no grouping.
std::string NumberText(const Number& n);
// The number rounded half away from zero to exactly `decimals` decimals.
std::string NumberTextFixed(const Number& n, int decimals);
// The evaluator's plain form: an integral number as its digits (twenty "*" when it
// needs more than 20 characters); otherwise the default decimal text.
std::string NumberPlainText(const Number& n);

struct NumberReading {
    Number value;
    bool found = false;        // at least one digit was read
    std::size_t consumed = 0;  // bytes used, leading blanks included
};

// Reads the leading number of a text: blanks skipped, an optional sign, digits with at
// most one decimal point; reading stops at the first other character. The decimals
// carried are the digits written after the point. With commaIsPoint, "," counts as "."
// (the same as replacing every "," by "." first). No digits gives 0.
NumberReading ReadLeadingNumber(std::string_view text, bool commaIsPoint = false);

// Reads a JSON number token (sign, digits, fraction, exponent) keeping the decimals
// written: "12.50" carries 2, "100" is an integer, "1e3" is 1000 without decimals,
// "15e-1" is 1.5 with one. Returns false when the text is not such a number.
bool ParseJsonNumber(std::string_view text, Number& out);

}  // namespace qv
