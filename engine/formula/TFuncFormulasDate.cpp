// Date functions, Hour, and reading and writing the visible date forms (day first).

#include <cmath>

#include "engine/core/DateTime.h"
#include "engine/core/TextUtil.h"
#include "engine/formula/TFuncFormulas.h"
#include "engine/formula/TFuncFormulasInternal.h"

namespace qv {

using namespace funcformulas;

namespace {

// Writes exactly two characters and no terminator, keeping just the last two digits of v, which
// must not be negative.
void Put2(char* p, int v) {
    p[0] = static_cast<char>('0' + (v / 10) % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// dd/mm/yy or dd/mm/yyyy; "" for the empty date.
std::string FechaVisible(qv::Date d, bool larga) {
    if (d.IsEmpty()) return "";
    const YMD f = DateToYMD(d);
    // The string starts out all slashes and only the digit positions are overwritten, so those at
    // 2 and 5 remain. 5 March 2024 gives "05/03/24", or "05/03/2024" in the long form.
    std::string s(larga ? 10 : 8, '/');
    Put2(&s[0], f.day);
    Put2(&s[3], f.month);
    if (larga) {
        Put2(&s[6], f.year / 100);
        Put2(&s[8], f.year % 100);
    } else {
        Put2(&s[6], f.year % 100);
    }
    return s;
}

// A whole number read from a piece of a day/month/year text.
bool PiezaEntera(std::string_view piece, int& out) {
    const Number n = ReadLeadingNumber(piece).value;
    if (!n.IsIntegral()) return false;
    const std::int64_t v = n.Trunc();
    // Keeps the cast to int in range; out is left untouched when the piece is refused.
    if (v < -100000 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::string TFuncFormulas::FormatearFechaVisible(qv::Date d) {
    return FechaVisible(d, false);
}

std::string TFuncFormulas::FormatearFechaVisibleLarga(qv::Date d) {
    return FechaVisible(d, true);
}

// Reads exactly eight digits as yyyymmdd: "20240305" splits into 2024, 3 and 5. Any other length
// or character gives the empty date.
qv::Date TFuncFormulas::FechaDesdeTextoSerial(std::string_view text) noexcept {
    text = TrimView(text);
    if (text.size() != 8) return {};
    int v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return {};
        int& part = v[i < 4 ? 0 : i < 6 ? 1 : 2];
        part = part * 10 + (c - '0');
    }
    return MakeDate(v[0], v[1], v[2]);
}

qv::Date TFuncFormulas::FechaDesdeTextoVisible(std::string_view text) {
    text = TrimView(text);
    const std::size_t a = text.find('/');
    if (a == std::string_view::npos) return {};
    const std::size_t b = text.find('/', a + 1);
    // Exactly two slashes are required; one or three give the empty date.
    if (b == std::string_view::npos || text.find('/', b + 1) != std::string_view::npos) return {};
    int day = 0, month = 0, year = 0;
    if (!PiezaEntera(text.substr(0, a), day) ||
        !PiezaEntera(text.substr(a + 1, b - a - 1), month) ||
        !PiezaEntera(text.substr(b + 1), year)) {
        return {};
    }
    // Short years belong to the 2000s: 24 becomes 2024 and 99 becomes 2099, while 100 and above
    // are kept as written.
    if (year < 100) year += 2000;
    return MakeDate(year, month, day);
}

// Date kinds answer directly; everything else is turned into text and read first as yyyymmdd, then
// as day/month/year. Callers test the result with IsEmpty to detect a value that is no date.
qv::Date TFuncFormulas::FechaDesdeValor(const Value& v) {
    if (v.IsDate()) return v.AsDate();
    if (v.IsTimestamp()) return TimestampDate(v.AsTimestamp());
    const std::string plain = ValorAString(v);
    const std::string_view text = TrimView(plain);
    // "05/03/24" also has eight characters, so the slash test is what keeps it away from the
    // serial reading.
    if (text.size() == 8 && text.find('/') == std::string_view::npos &&
        CompareNumbers(ReadLeadingNumber(text).value, Number::Int(0)) > 0) {
        const qv::Date d = FechaDesdeTextoSerial(text);
        if (!d.IsEmpty()) return d;
    }
    return FechaDesdeTextoVisible(text);
}

Value TFuncFormulas::DateDifference(const Value& a, const Value& b) const {
    const qv::Date da = FechaDesdeValor(a);
    const qv::Date db = FechaDesdeValor(b);
    if (da.IsEmpty() || db.IsEmpty()) return Value();
    // b goes first, so the result is positive when a is the later date.
    return Value::Int(DateDiffDays(db, da));
}

Value TFuncFormulas::Date() const {
    // Formula dates travel as text in the short form, which FechaDesdeValor reads back when
    // another function receives it.
    return Value(FormatearFechaVisible(LocalToday()));
}

// Gives the same text as Date, without a time of day.
Value TFuncFormulas::Now() const {
    return Date();
}

Value TFuncFormulas::AddDays(const Value& d, const Value& n) const {
    if (!EsNumerico(n)) return Rechazo("AddDays");
    const qv::Date from = FechaDesdeValor(d);
    if (from.IsEmpty()) return Rechazo("AddDays");
    // Only the whole part of n counts. AddDays("28/02/24", 2) passes 29 February and gives
    // "01/03/24".
    const qv::Date to = DateAddDays(from, EnteroDe(n));
    if (to.IsEmpty()) return Rechazo("AddDays");  // outside the calendar
    return Value(FormatearFechaVisible(to));
}

// Accepts just the slashed form and normalises it: "5/3/2024" comes back as "05/03/24".
Value TFuncFormulas::CToD(const Value& s) const {
    const qv::Date d = FechaDesdeTextoVisible(ValorAString(s));
    if (d.IsEmpty()) return Rechazo("CToD");
    return Value(FormatearFechaVisible(d));
}

Value TFuncFormulas::SToD(const Value& s) const {
    const qv::Date d = FechaDesdeTextoSerial(ValorAString(s));
    if (d.IsEmpty()) return Rechazo("SToD");
    return Value(FormatearFechaVisible(d));
}

Value TFuncFormulas::DateYMD(const Value& y, const Value& m, const Value& d) const {
    if (!EsNumerico(y) || !EsNumerico(m) || !EsNumerico(d)) return Rechazo("DateYMD");
    // AInt saturates huge numbers, so they cannot wrap round into a plausible year, month or day.
    const qv::Date date = MakeDate(AInt(EnteroDe(y)), AInt(EnteroDe(m)), AInt(EnteroDe(d)));
    if (date.IsEmpty()) return Rechazo("DateYMD");
    return Value(FormatearFechaVisible(date));
}

Value TFuncFormulas::Dow(const Value& d) const {
    const qv::Date date = FechaDesdeValor(d);
    if (date.IsEmpty()) return Rechazo("Dow");
    return Value::Int(DayOfWeek(date));
}

Value TFuncFormulas::Month(const Value& d) const {
    const qv::Date date = FechaDesdeValor(d);
    if (date.IsEmpty()) return Rechazo("Month");
    return Value::Int(DateToYMD(date).month);
}

Value TFuncFormulas::Year(const Value& d) const {
    const qv::Date date = FechaDesdeValor(d);
    if (date.IsEmpty()) return Rechazo("Year");
    return Value::Int(DateToYMD(date).year);
}

// Writes the year with four digits, unlike the functions here that answer the short form.
Value TFuncFormulas::DToC(const Value& d) const {
    const qv::Date date = FechaDesdeValor(d);
    if (date.IsEmpty()) return Rechazo("DToC");
    return Value(FormatearFechaVisibleLarga(date));
}

Value TFuncFormulas::DToS(const Value& d) const {
    const qv::Date date = FechaDesdeValor(d);
    if (date.IsEmpty()) return Rechazo("DToS");
    return Value(DateSerialText(date));
}

Value TFuncFormulas::Hour(const Value& x) const {
    if (x.IsNil() || (x.IsString() && IsBlankText(x.AsStringView()))) {
        // No argument, or a blank one, means the current local hour; 3600000 is the milliseconds
        // in an hour.
        return Value::Int(TimestampTimeOfDay(LocalNow()) / 3600000);
    }
    if (x.IsTimestamp()) {
        const double fraction =
            static_cast<double>(TimestampTimeOfDay(x.AsTimestamp())) / kMsPerDay;
        // The fraction of a day times 24 may land a hair under a whole hour, and floor would then
        // lose that hour. The nudge is 0.36 ms, less than the one-millisecond step of the time, so
        // it cannot push an earlier time into the next hour.
        return Value::Int(static_cast<std::int64_t>(std::floor(fraction * 24 + 0.0000001)));
    }
    // A plain date carries no time of day, so its hour is 0.
    if (x.IsDate()) return Value::Int(0);
    const std::string plain = ValorAString(x);
    std::string_view text = TrimView(plain);
    // Keeps what follows the last blank: "05/03/24 14:30" leaves "14:30", and the part before the
    // first colon gives 14. Text without a colon is refused, as is an hour outside 0 to 23.
    const std::size_t blank = text.find_last_of(" \t\n\r\f\v");
    if (blank != std::string_view::npos) text.remove_prefix(blank + 1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return Rechazo("Hour");
    const Value first(text.substr(0, colon));
    if (!EsNumerico(first)) return Rechazo("Hour");
    const Number hour = NumeroDe(first);
    if (CompareNumbers(hour, Number::Int(0)) < 0 || CompareNumbers(hour, Number::Int(23)) > 0) {
        return Rechazo("Hour");
    }
    return Value(hour);
}

}  // namespace qv
