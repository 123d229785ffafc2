/*
 * Keeps numbers as a 64-bit integer or a double, together with a count of decimals that shapes
 * their text. Arithmetic tries exact integers first and falls back to doubles on overflow.
 * Rounding and most text output break a number into decimal digits, round those digits and write
 * them out, so results follow the decimal form and not the binary one. Reading goes the other way
 * and takes the count of decimals from the digits written.
 */
#include "engine/core/Number.h"

#include "engine/core/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qv {
namespace {

// The largest 64-bit integer, 2^63 - 1, has no exact double, so range tests compare strictly below
// 2^63.
constexpr double kTwo63 = 9223372036854775808.0;  // 2^63
// Shown for NaN and infinity, and by NumberPlainText for a number that is too long.
const std::string kStars20(20, '*');

// Takes a long long so that sums and digit counts are limited before they are narrowed to 16 bits.
int ClampDecimals(long long d) noexcept {
    if (d < 0) return 0;
    return d > Number::kMaxDecimals ? Number::kMaxDecimals : static_cast<int>(d);
}

// A decimal number as text digits with the point after `point` digits.
struct DecimalDigits {
    bool negative = false;
    std::string digits;  // no sign, no point; may have leading zeros
    // 12.5 is digits "125" with point 2. After rounding, digits may be shorter than point; the
    // missing places count as zeros.
    long long point = 0;
};

// The shortest decimal form that reads back as the same double, so that 2.675 rounds
// as the 2.675 the user wrote and not as its binary neighbour 2.67499999...
DecimalDigits DigitsOfDouble(double v) {
    // Large enough for fixed notation, which needs 309 digits for the largest double and a few
    // hundred decimals for the smallest. Callers exclude NaN and infinity first, since their
    // letters would be taken for digits.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    DecimalDigits out;
    const char* p = buf;
    if (p < res.ptr && *p == '-') {
        out.negative = true;
        ++p;
    }
    out.digits.reserve(static_cast<std::size_t>(res.ptr - p));
    bool seenPoint = false;
    for (; p < res.ptr; ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        out.digits.push_back(*p);
        if (!seenPoint) ++out.point;
    }
    return out;
}

// Works from the text, so the lowest 64-bit value needs no negation, which would overflow.
DecimalDigits DigitsOfInt(std::int64_t v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    DecimalDigits out;
    const char* p = buf;
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    out.digits.assign(p, static_cast<const char*>(res.ptr));
    out.point = static_cast<long long>(out.digits.size());
    return out;
}

// Rounds half away from zero to `decimals` places (negative: tens, hundreds...).
void RoundDigits(DecimalDigits& n, long long decimals) {
    // The count of leading digits that stay. For 2.675 to two places, digits "2675" with point 1
    // keep 3; the dropped 5 rounds "267" up to "268".
    const long long keep = n.point + decimals;
    // The rounding place lies beyond the first digit: 4 to hundreds gives keep -1, and the result
    // is zero. With keep 0 the first digit still decides, so 70 to hundreds becomes 100.
    if (keep < 0) {
        n.digits.clear();
        return;
    }
    if (keep >= static_cast<long long>(n.digits.size())) return;
    const bool up = n.digits[static_cast<std::size_t>(keep)] >= '5';
    n.digits.resize(static_cast<std::size_t>(keep));
    if (!up) return;
    long long i = keep - 1;
    for (; i >= 0; --i) {
        char& c = n.digits[static_cast<std::size_t>(i)];
        if (c == '9') {
            c = '0';
        } else {
            ++c;
            break;
        }
    }
    // The carry ran through every kept digit: 9.99 to one place goes from "99" to "00" to "100",
    // and point moves to 2, giving 10.0.
    if (i < 0) {
        n.digits.insert(n.digits.begin(), '1');
        ++n.point;
    }
}

// Writes the digits with exactly `decimals` places (>= 0), after rounding.
std::string FormatDigits(DecimalDigits n, int decimals) {
    // n is a copy, so the caller's digits stay unrounded; NumberRound relies on this when it
    // rounds them again.
    RoundDigits(n, decimals);
    std::string intPart, fracPart;
    for (long long k = 0; k < n.point; ++k) {
        intPart.push_back(k < static_cast<long long>(n.digits.size()) ? n.digits[static_cast<std::size_t>(k)]
                                                                      : '0');
    }
    for (long long k = 0; k < decimals; ++k) {
        const long long idx = n.point + k;
        fracPart.push_back(idx >= 0 && idx < static_cast<long long>(n.digits.size())
                               ? n.digits[static_cast<std::size_t>(idx)]
                               : '0');
    }
    const std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
    // A result that rounds to zero loses its sign: -0.004 with two decimals is "0.00".
    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    std::string out;
    out.reserve(intPart.size() + fracPart.size() + 2);
    if (n.negative && !zero) out.push_back('-');
    out += intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += fracPart;
    }
    return out;
}

DecimalDigits DigitsOf(const Number& n) { return n.isInt ? DigitsOfInt(n.i) : DigitsOfDouble(n.d); }

// The text must not start with "+", which from_chars does not accept; callers pass only "-" or
// digits.
double ParseDouble(const std::string& s) {
    double v = 0.0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves v unchanged here, so the result is chosen from the text: "1e-400" gives 0
    // and "-1e400" the lowest finite double.
    if (res.ec == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large saturates.
        const bool neg = !s.empty() && s[0] == '-';
        const std::size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string::npos && s.find('-', e) != std::string::npos;
        v = tiny ? 0.0 : (neg ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max());
    }
    return v;
}

}  // namespace

Number Number::Real(double v, int decimals) noexcept {
    return Number{false, static_cast<std::uint16_t>(ClampDecimals(decimals)), 0, v};
}

Number Number::FromDouble(double v) {
    if (!std::isfinite(v)) return Real(v, 0);
    const DecimalDigits dd = DigitsOfDouble(v);
    // Digits after the point: 10.5 has three digits with point 2, so it carries 1.
    return Real(v, ClampDecimals(static_cast<long long>(dd.digits.size()) - dd.point));
}

// NaN and values outside the range are handled before the cast, whose result would otherwise be
// undefined.
std::int64_t Number::Trunc() const noexcept {
    if (isInt) return i;
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
    if (d <= -kTwo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool Number::IsIntegral() const noexcept {
    // Infinity equals its own truncation, so it has to be excluded explicitly.
    return isInt || (std::isfinite(d) && d == std::trunc(d));
}

// Decimals play no part. Converting to double would merge 2^53 and 2^53 + 1; long double tells
// them apart where its mantissa has 64 bits. A NaN on either side gives 0, unless both are
// integers.
int CompareNumbers(const Number& a, const Number& b) noexcept {
    if (a.isInt && b.isInt) return (a.i > b.i) - (a.i < b.i);
    const long double x = a.isInt ? static_cast<long double>(a.i) : a.d;
    const long double y = b.isInt ? static_cast<long double>(b.i) : b.d;
    return (x > y) - (x < y);
}

// Stricter than CompareNumbers: an integer 1 and a double 1.0 differ even with equal decimals,
// while two NaNs count as the same.
bool SameNumber(const Number& a, const Number& b) noexcept {
    return a.dec == b.dec && a.isInt == b.isInt && (a.isInt ? a.i == b.i : (a.d == b.d || (std::isnan(a.d) && std::isnan(b.d))));
}

Number NumberAdd(const Number& a, const Number& b) noexcept {
    const int dec = std::max(a.dec, b.dec);
    if (a.isInt && b.isInt) {
        std::int64_t r;
        // The builtin returns true on overflow, and the sum is then made in doubles, possibly
        // losing low digits.
        if (!__builtin_add_overflow(a.i, b.i, &r)) return Number{true, static_cast<std::uint16_t>(dec), r, 0.0};
    }
    return Number::Real(a.AsDouble() + b.AsDouble(), dec);
}

Number NumberSub(const Number& a, const Number& b) noexcept {
    const int dec = std::max(a.dec, b.dec);
    if (a.isInt && b.isInt) {
        std::int64_t r;
        if (!__builtin_sub_overflow(a.i, b.i, &r)) return Number{true, static_cast<std::uint16_t>(dec), r, 0.0};
    }
    return Number::Real(a.AsDouble() - b.AsDouble(), dec);
}

Number NumberMul(const Number& a, const Number& b) noexcept {
    // Added as long long and then limited: 1.5 times 0.25 carries 1 + 2 = 3 decimals, giving
    // 0.375.
    const int dec = ClampDecimals(static_cast<long long>(a.dec) + b.dec);
    if (a.isInt && b.isInt) {
        std::int64_t r;
        if (!__builtin_mul_overflow(a.i, b.i, &r)) return Number{true, static_cast<std::uint16_t>(dec), r, 0.0};
    }
    return Number::Real(a.AsDouble() * b.AsDouble(), dec);
}

Number NumberDiv(const Number& a, const Number& b) noexcept {
    if (b.IsZero()) return Number::Real(0.0, 2);
    // The lowest value divided by -1 overflows in both % and /, so it is ruled out before % runs.
    // 6 / 3 stays the integer 2, shown as "2.00"; 7 / 2 becomes the double 3.5.
    if (a.isInt && b.isInt && !(a.i == std::numeric_limits<std::int64_t>::min() && b.i == -1) && a.i % b.i == 0) {
        return Number{true, 2, a.i / b.i, 0.0};
    }
    // Only the text is limited to two decimals: 1 / 3 keeps its full double value and prints
    // "0.33".
    return Number::Real(a.AsDouble() / b.AsDouble(), 2);
}

Number NumberIntegralToInt(const Number& n) noexcept {
    if (n.isInt) return Number::Int(n.i);
    // The lower bound is included because -2^63 is itself a valid 64-bit integer; the upper one is
    // not.
    if (std::isfinite(n.d) && n.d == std::trunc(n.d) && n.d < kTwo63 && n.d >= -kTwo63) {
        return Number::Int(static_cast<std::int64_t>(n.d));
    }
    return n;
}

Number NumberRound(const Number& n, int decimals) noexcept {
    const int dec = decimals < 0 ? 0 : ClampDecimals(decimals);
    // An integer has nothing to round at zero or more decimals, so only its count changes.
    if (n.isInt && decimals >= 0) return Number{true, static_cast<std::uint16_t>(dec), n.i, 0.0};
    if (!n.isInt && !std::isfinite(n.d)) return Number::Real(n.d, dec);
    DecimalDigits dd = DigitsOf(n);
    // Must precede the RoundDigits call below, which changes dd.
    const std::string text = FormatDigits(dd, dec);
    if (decimals < 0) {
        // Round to tens, hundreds...: cut the integer digits and put zeros back.
        RoundDigits(dd, decimals);
        // 1250 to hundreds leaves "13" with point 4, and the loop fills it up to "1300".
        std::string digits = dd.negative ? "-" : "";
        for (long long k = 0; k < dd.point; ++k) {
            digits.push_back(k < static_cast<long long>(dd.digits.size()) ? dd.digits[static_cast<std::size_t>(k)] : '0');
        }
        if (dd.point <= 0 || digits == "-") digits = "0";
        if (n.isInt) {
            std::int64_t r = 0;
            auto res = std::from_chars(digits.data(), digits.data() + digits.size(), r);
            // Rounding up near the 64-bit limit may no longer fit; 9223372036854775807 to tens
            // does not, and then becomes a double.
            if (res.ec == std::errc()) return Number::Int(r);
        }
        return Number::Real(ParseDouble(digits), 0);
    }
    return Number::Real(ParseDouble(text), dec);
}

std::string NumberText(const Number& n) {
    if (n.isInt) {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, n.i);
        std::string s(buf, res.ptr);
        // The value is whole, so its decimals are plain zeros: 5 with two decimals is "5.00".
        if (n.dec > 0) {
            s.push_back('.');
            s.append(n.dec, '0');
        }
        return s;
    }
    if (!std::isfinite(n.d)) return kStars20;
    return FormatDigits(DigitsOfDouble(n.d), n.dec);
}

std::string NumberTextFixed(const Number& n, int decimals) {
    if (decimals < 0) decimals = 0;
    if (!n.isInt && !std::isfinite(n.d)) return kStars20;
    return FormatDigits(DigitsOf(n), decimals);
}

std::string NumberPlainText(const Number& n) {
    if (!n.isInt && !std::isfinite(n.d)) return kStars20;
    if (!n.IsIntegral()) return NumberText(n);
    // Decimals are ignored for a whole number, so 5 carrying two gives "5". Every 64-bit integer
    // fits in 20 characters with its sign; only doubles such as 1e20, with 21, turn into
    // asterisks.
    std::string s = n.isInt ? NumberTextFixed(Number::Int(n.i), 0) : FormatDigits(DigitsOfDouble(n.d), 0);
    return s.size() > 20 ? kStars20 : s;
}

// Collects integer and fraction digits separately, then rebuilds a clean literal. "12abc" gives 12
// with consumed 2, and an exponent is not read: "1e3" gives 1.
NumberReading ReadLeadingNumber(std::string_view text, bool commaIsPoint) {
    NumberReading out;
    std::size_t p = 0;
    while (p < text.size() && IsBlank(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    std::string intDigits, fracDigits;
    bool seenPoint = false;
    for (; p < text.size(); ++p) {
        const char c = text[p];
        if (c >= '0' && c <= '9') {
            (seenPoint ? fracDigits : intDigits).push_back(c);
        } else if ((c == '.' || (commaIsPoint && c == ',')) && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // Blanks or a sign alone do not count as read: found stays false and consumed stays 0.
    if (intDigits.empty() && fracDigits.empty()) {
        out.value = Number::Int(0);
        return out;
    }
    out.found = true;
    out.consumed = p;
    std::string literal = negative ? "-" : "";
    literal += intDigits.empty() ? "0" : intDigits;
    // "5." also comes here and gives the integer 5. Digits too many for 64 bits fall through to a
    // double.
    if (fracDigits.empty()) {
        std::int64_t v = 0;
        auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
        if (res.ec == std::errc()) {
            out.value = Number::Int(v);
            return out;
        }
        out.value = Number::Real(ParseDouble(literal), 0);
        return out;
    }
    literal.push_back('.');
    literal += fracDigits;
    out.value = Number::Real(ParseDouble(literal), ClampDecimals(static_cast<long long>(fracDigits.size())));
    return out;
}

// Checks the whole token first and computes its value only afterwards, so out is untouched when
// this returns false.
bool ParseJsonNumber(std::string_view text, Number& out) {
    std::size_t p = 0;
    const std::size_t n = text.size();
    if (p < n && text[p] == '-') ++p;
    const std::size_t intStart = p;
    while (p < n && text[p] >= '0' && text[p] <= '9') ++p;
    if (p == intStart) return false;
    long long fracDigits = 0;
    if (p < n && text[p] == '.') {
        ++p;
        const std::size_t fracStart = p;
        while (p < n && text[p] >= '0' && text[p] <= '9') ++p;
        if (p == fracStart) return false;
        fracDigits = static_cast<long long>(p - fracStart);
    }
    const std::size_t mantissaEnd = p;
    long long exponent = 0;
    if (p < n && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        bool negExp = false;
        if (p < n && (text[p] == '+' || text[p] == '-')) negExp = text[p++] == '-';
        const std::size_t expStart = p;
        for (; p < n && text[p] >= '0' && text[p] <= '9'; ++p) {
            // The exponent stops growing at 100000000 or more, so it cannot overflow, while the
            // remaining digits are still consumed.
            if (exponent < 100000000) exponent = exponent * 10 + (text[p] - '0');
        }
        if (p == expStart) return false;
        if (negExp) exponent = -exponent;
    }
    if (p != n) return false;
    if (mantissaEnd == n) {
        out = ReadLeadingNumber(text).value;
        return true;
    }
    const double v = ParseDouble(std::string(text));
    // The exponent shifts the point: "1.25e1" has 2 - 1 = 1 decimal, and "1e3" gives -3, limited
    // to 0.
    const int dec = ClampDecimals(fracDigits - exponent);
    // Below 2^53 each whole double is exact, so the conversion loses nothing. Larger values stay
    // doubles.
    if (dec == 0 && std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
        out = Number::Int(static_cast<std::int64_t>(v));
    } else {
        out = Number::Real(v, dec);
    }
    return true;
}

}  // namespace qv
