#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Value.h"

namespace qv {

// Shared value conversions. Each engine class names its own helpers
// (ValueString, ValorAString, ValueNumber, ...) as thin wrappers over these.

// Generic text: a date as "mm/dd/yy", a timestamp as that date, a blank and
// "hh:mm:ss.fff"; a text as itself; a number in its default decimal text; a logical
// as ".T." or ".F."; nil, arrays, hashes, callables and objects as "".
std::string GenericText(const Value& v);

enum class DateForm { Generic, Serial };

// nil "", a text itself, a number its default decimal text, true "1" and false "",
// other values their generic text trimmed. With DateForm::Serial a date gives its
// eight digits (year, month, day) instead.
std::string ValueToText(const Value& v, DateForm dates = DateForm::Generic);

// The evaluator's plain form: like ValueToText, but an integral number is written as
// its digits (twenty "*" past 20 characters) and a date is not trimmed.
std::string PlainText(const Value& v);

// The number PlainText(v) starts with: ReadLeadingNumber(PlainText(v)).value.
Number PlainTextNumber(const Value& v);
// The same for a number, answered without writing its text when that is sure to give
// the number back (an integer; a whole real below 2^53; a real whose shortest digits fit
// its decimals). False when the text must be written.
bool PlainTextNumberDirect(const Number& n, Number& out) noexcept;

enum class LogicalNumber { OneZero, Zero };

// Adds n to the number under key (a missing or non-numeric entry counts as 0), as
// diagnostic sums do.
void HashAddNumber(Hash& h, std::string_view key, const Number& n);

// A number as it is; a text read by its leading number after every "," becomes ".";
// a logical 1 or 0 (LogicalNumber::Zero: always 0); anything else 0.
Number ValueToNumber(const Value& v, LogicalNumber logicals = LogicalNumber::OneZero);
double ValueToDouble(const Value& v, LogicalNumber logicals = LogicalNumber::OneZero);
// ValueToNumber truncated toward zero.
std::int64_t ValueToInt(const Value& v, LogicalNumber logicals = LogicalNumber::OneZero);

// A logical as it is; a number true when not 0; a text true when, trimmed and
// lower-cased, it is not empty and occurs inside "1.true.t.si.y.yes"; else false.
bool ValueToBool(const Value& v);

// Numeric in the evaluator's sense: a number; or a text that, trimmed, is not empty,
// holds only digits, "." and "," (a "+" or "-" only first) and at least one digit.
bool IsNumericText(std::string_view text) noexcept;
bool IsNumericValue(const Value& v) noexcept;
// The number of a numeric value: a number as it is, a text by its longest leading
// number ("1,5" reads 1, "1.5.2" reads 1.5); 0 otherwise.
Number NumericValue(const Value& v);

// The value under key when h is a hash holding that exact key, otherwise def (a copy,
// so that a temporary default cannot dangle).
Value HGet(const Value& h, std::string_view key, const Value& def);

}  // namespace qv
