#pragma once

// Value rules shared by the evaluator's text steps, plans and internal functions.
#include <string>

#include "engine/core/TextUtil.h"
#include "engine/core/Value.h"
#include "engine/core/ValueConvert.h"

namespace qv::formula {

// Empty in the engine's sense: nil, blank text, zero, empty date, empty container, false.
inline bool IsEmptyValue(const Value& v) {
    switch (v.kind()) {
        case Kind::Nil: return true;
        case Kind::Logical: return !v.AsBool();
        case Kind::Number: return v.AsNumber().IsZero();
        case Kind::String: return IsBlankText(v.AsStringView());
        case Kind::Date: return v.AsDate().IsEmpty();
        case Kind::Timestamp: return v.AsTimestamp().IsEmpty();
        case Kind::Array: return v.ArrayPtr()->empty();
        case Kind::Hash: return v.HashPtr()->empty();
        default: return false;
    }
}

// The number a numeric value stands for once written in its plain text, so that
// decimals follow the text (1/3 becomes 0.33). Numbers too wide for the plain text
// keep their value instead of reading back as zero.
inline Number NumeroPorTexto(const Value& v) {
    if (v.IsNumber()) {
        const Number n = v.AsNumber();
        if (Number directo; PlainTextNumberDirect(n, directo)) return directo;
        const std::string text = NumberPlainText(n);
        if (!text.empty() && text[0] == '*') return n;
        return ReadLeadingNumber(text).value;
    }
    return PlainTextNumber(v);
}

}  // namespace qv::formula
