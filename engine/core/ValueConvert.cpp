#include "engine/core/ValueConvert.h"

#include <cmath>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"

namespace qv {

std::string GenericText(const Value& v) {
    switch (v.kind()) {
        case Kind::String: return v.AsStr().str();
        case Kind::Number: return NumberText(v.AsNumber());
        case Kind::Logical: return v.AsBool() ? ".T." : ".F.";
        case Kind::Date: return DateGenericText(v.AsDate());
        case Kind::Timestamp: return TimestampGenericText(v.AsTimestamp());
        default: return "";
    }
}

std::string ValueToText(const Value& v, DateForm dates) {
    switch (v.kind()) {
        case Kind::Nil: return "";
        case Kind::String: return v.AsStr().str();
        case Kind::Number: return NumberText(v.AsNumber());
        case Kind::Logical: return v.AsBool() ? "1" : "";
        case Kind::Date:
            if (dates == DateForm::Serial) return DateSerialText(v.AsDate());
            return Trim(DateGenericText(v.AsDate()));
        default: return Trim(GenericText(v));
    }
}

std::string PlainText(const Value& v) {
    switch (v.kind()) {
        case Kind::Number: return NumberPlainText(v.AsNumber());
        case Kind::Date: return DateGenericText(v.AsDate());
        default: return ValueToText(v);
    }
}

bool PlainTextNumberDirect(const Number& n, Number& out) noexcept {
    if (n.isInt) {
        // Its digits (20 characters at most) read back as the same integer, without decimals.
        out = Number::Int(n.i);
        return true;
    }
    // A whole double below 2^53 is printed as its integer digits (no shorter digits name
    // it), and they read back as an integer. Amounts such as 5.0 are common in data.
    if (std::isfinite(n.d) && n.d == std::trunc(n.d)) {
        if (!(std::fabs(n.d) < 9007199254740992.0)) return false;
        out = Number::Int(static_cast<std::int64_t>(n.d));
        return true;
    }
    static constexpr double kPotencias[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (n.dec < 1 || n.dec > 15 || !std::isfinite(n.d)) return false;
    // When k / 10^dec (both exact, the quotient correctly rounded) is the double itself,
    // a text of `dec` decimals reads back as it; so do its shortest digits, which then
    // have no more decimals than that: they are printed unrounded and read back as n.
    const double p = kPotencias[n.dec];
    const double escalado = n.d * p;
    if (!(std::fabs(escalado) < 9007199254740992.0)) return false;
    if (std::nearbyint(escalado) / p != n.d) return false;
    out = Number::Real(n.d, n.dec);
    return true;
}

Number PlainTextNumber(const Value& v) {
    Number out;
    if (v.IsNumber() && PlainTextNumberDirect(v.AsNumber(), out)) return out;
    return ReadLeadingNumber(PlainText(v)).value;
}

Number ValueToNumber(const Value& v, LogicalNumber logicals) {
    switch (v.kind()) {
        case Kind::Number: return v.AsNumber();
        case Kind::String: return ReadLeadingNumber(v.AsStringView(), true).value;
        case Kind::Logical:
            return Number::Int(logicals == LogicalNumber::OneZero && v.AsBool() ? 1 : 0);
        default: return Number::Int(0);
    }
}

double ValueToDouble(const Value& v, LogicalNumber logicals) { return ValueToNumber(v, logicals).AsDouble(); }

std::int64_t ValueToInt(const Value& v, LogicalNumber logicals) { return ValueToNumber(v, logicals).Trunc(); }

bool ValueToBool(const Value& v) {
    switch (v.kind()) {
        case Kind::Logical: return v.AsBool();
        case Kind::Number: return !v.AsNumber().IsZero();
        case Kind::String: {
            const std::string t = LowerCase(TrimView(v.AsStringView()));
            return !t.empty() && std::string_view("1.true.t.si.y.yes").find(t) != std::string_view::npos;
        }
        default: return false;
    }
}

bool IsNumericText(std::string_view text) noexcept {
    text = TrimView(text);
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != ',' && !(i == 0 && (c == '+' || c == '-'))) {
            return false;
        }
    }
    return digit;
}

bool IsNumericValue(const Value& v) noexcept {
    return v.IsNumber() || (v.IsString() && IsNumericText(v.AsStringView()));
}

Number NumericValue(const Value& v) {
    if (v.IsNumber()) return v.AsNumber();
    if (v.IsString()) return ReadLeadingNumber(v.AsStringView()).value;
    return Number::Int(0);
}

Value HGet(const Value& h, std::string_view key, const Value& def) {
    const Hash* hash = h.HashPtr();
    if (!hash) return def;
    const Value* v = hash->Find(key);
    return v ? *v : def;
}

void HashAddNumber(Hash& h, std::string_view key, const Number& n) {
    Value& v = h[key];
    v = Value(NumberAdd(v.IsNumber() ? v.AsNumber() : Number::Int(0), n));
}

}  // namespace qv
