#include "engine/core/ValueConvert.h"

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
