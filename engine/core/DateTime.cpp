/*
 * Does calendar arithmetic on Julian day numbers and turns dates and timestamps into text and
 * back. The parsers hand their fields to MakeDate and MakeTimestamp, which answer the empty value,
 * 0, for anything out of range, so a failed parse and an empty input look alike to the caller.
 * DateToYMD is the way back, and the date texts build on it. A timestamp is the day number times
 * kMsPerDay plus the time of day, so division and remainder split it again.
 */
#include "engine/core/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/core/TextUtil.h"

namespace qv {
namespace {

constexpr std::int32_t kMinJd = 1721426;  // 0001-01-01
constexpr std::int32_t kMaxJd = 5373484;  // 9999-12-31

std::int32_t JdFromYmd(int y, int m, int d) noexcept {
    // Fliegel and Van Flandern, proleptic Gregorian calendar.
    const int a = (14 - m) / 12;
    // The shifted year starts in March, so a leap day falls at its end; January and February count
    // in the year before. The 4800 keeps the operands positive, where integer division rounds
    // down.
    const int yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    // (153 * mm + 2) / 5 is the number of days before month mm: 0, 31, 61 and so on from March.
    // 2000-03-01 gives 2451605.
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void Put2(char* p, int v) {
    p[0] = static_cast<char>('0' + (v / 10) % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

void Put4(char* p, int v) {
    Put2(p, v / 100);
    Put2(p + 2, v % 100);
}

bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& out) noexcept {
    // Callers may pass positions near or past the end; this test refuses them. out is written only
    // on success.
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Reads YYYYMMDD or YYYY-MM-DD at the start of s; returns the characters used or 0.
std::size_t ReadDatePart(std::string_view s, Date& out) noexcept {
    int y, m, d;
    if (Digits(s, 0, 4, y) && s.size() >= 10 && s[4] == '-' && s[7] == '-' && Digits(s, 5, 2, m) &&
        Digits(s, 8, 2, d)) {
        out = MakeDate(y, m, d);
        return out.IsEmpty() ? 0 : 10;
    }
    if (Digits(s, 0, 4, y) && Digits(s, 4, 2, m) && Digits(s, 6, 2, d)) {
        out = MakeDate(y, m, d);
        return out.IsEmpty() ? 0 : 8;
    }
    return 0;
}

Timestamp FromTimePoint(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(tp);
    // Before 1970 the remainder can be negative; it is taken as 0 below, since MakeTimestamp would
    // refuse it.
    const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    return MakeTimestamp(MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                         local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? 0 : ms));
}

}  // namespace

bool IsLeapYear(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) noexcept {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) noexcept {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

Date MakeDate(int year, int month, int day) noexcept {
    if (!IsValidDate(year, month, day)) return Date{};
    return Date{JdFromYmd(year, month, day)};
}

YMD DateToYMD(Date d) noexcept {
    if (d.IsEmpty()) return {};
    // Undoes JdFromYmd: b counts centuries, dd the years within one, e the days since 1 March and
    // m the months since March. 2451605 gives b = 68 and 0 for the rest, so year 6800 - 4800 =
    // 2000, month 3, day 1. m / 10 is 1 for January and February, which moves them to the next
    // year.
    const std::int64_t a = static_cast<std::int64_t>(d.jd) + 32044;
    const std::int64_t b = (4 * a + 3) / 146097;
    const std::int64_t c = a - 146097 * b / 4;
    const std::int64_t dd = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * dd / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    YMD r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + dd - 4800 + m / 10);
    return r;
}

Date DateAddDays(Date d, std::int64_t days) noexcept {
    if (d.IsEmpty()) return d;
    // Refusing huge offsets first keeps the sum below from overflowing.
    if (days > kMaxJd || days < -kMaxJd) return Date{};
    const std::int64_t jd = d.jd + days;
    if (jd < kMinJd || jd > kMaxJd) return Date{};
    return Date{static_cast<std::int32_t>(jd)};
}

Date DateAddMonths(Date d, std::int64_t months) noexcept {
    if (d.IsEmpty()) return d;
    if (months > 120000 || months < -120000) return Date{};
    const YMD ymd = DateToYMD(d);
    // Months counted from year 0, with January as 0. 2024-01-31 plus 1 month is 24289: year 2024,
    // remainder 1, so February, and the day drops to 29.
    std::int64_t total = static_cast<std::int64_t>(ymd.year) * 12 + (ymd.month - 1) + months;
    const int year = static_cast<int>(total / 12);
    const int month = static_cast<int>(total % 12) + 1;
    // Must come before month is used: a negative total can leave a negative remainder, but its
    // year is then 0 or less.
    if (year < 1 || year > 9999) return Date{};
    const int dim = DaysInMonth(year, month);
    return MakeDate(year, month, ymd.day > dim ? dim : ymd.day);
}

std::int64_t DateDiffDays(Date a, Date b) noexcept {
    // The empty date gets no special treatment here: it counts as day 0.
    return static_cast<std::int64_t>(b.jd) - a.jd;
}

int DayOfWeek(Date d) noexcept {
    // Example for the formula below: 2000-03-01 is day 2451605; 2451606 % 7 is 3, plus 1 is 4,
    // Wednesday.
    if (d.IsEmpty()) return 0;
    // Julian day 0 was a Monday.
    return static_cast<int>((d.jd + 1) % 7) + 1;
}

std::string DateGenericText(Date d) {
    if (d.IsEmpty()) return "  /  /  ";
    const YMD y = DateToYMD(d);
    std::string s(8, '/');
    Put2(&s[0], y.month);
    Put2(&s[3], y.day);
    Put2(&s[6], y.year % 100);
    return s;
}

std::string DateSerialText(Date d) {
    if (d.IsEmpty()) return std::string(8, ' ');
    const YMD y = DateToYMD(d);
    std::string s(8, '0');
    Put4(&s[0], y.year);
    Put2(&s[4], y.month);
    Put2(&s[6], y.day);
    return s;
}

std::string DateIsoText(Date d) {
    if (d.IsEmpty()) return "";
    const YMD y = DateToYMD(d);
    std::string s(10, '-');
    Put4(&s[0], y.year);
    Put2(&s[5], y.month);
    Put2(&s[8], y.day);
    return s;
}

Date DateFromSerialOrIso(std::string_view text) noexcept {
    text = TrimView(text);
    Date d;
    const std::size_t used = ReadDatePart(text, d);
    return used != 0 && used == text.size() ? d : Date{};
}

Timestamp MakeTimestamp(Date d, int hour, int minute, int second, int millisecond) noexcept {
    if (d.IsEmpty() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || millisecond < 0 || millisecond > 999) {
        return Timestamp{};
    }
    // The day is widened to 64 bits before multiplying, because the product does not fit in 32.
    return Timestamp{static_cast<std::int64_t>(d.jd) * kMsPerDay +
                     ((hour * 60 + minute) * 60 + second) * 1000LL + millisecond};
}

Date TimestampDate(Timestamp t) noexcept {
    if (t.IsEmpty()) return Date{};
    return Date{static_cast<std::int32_t>(t.ms / kMsPerDay)};
}

std::int64_t TimestampTimeOfDay(Timestamp t) noexcept { return t.IsEmpty() ? 0 : t.ms % kMsPerDay; }

static std::string TimeText(Timestamp t) {
    // 50709123 ms gives 14, 05, 09, then 1 and 23: "14:05:09.123". The empty timestamp reads as
    // midnight.
    std::int64_t ms = TimestampTimeOfDay(t);
    std::string s = "00:00:00.000";
    Put2(&s[0], static_cast<int>(ms / 3600000));
    Put2(&s[3], static_cast<int>(ms / 60000 % 60));
    Put2(&s[6], static_cast<int>(ms / 1000 % 60));
    s[9] = static_cast<char>('0' + ms % 1000 / 100);
    Put2(&s[10], static_cast<int>(ms % 100));
    return s;
}

std::string TimestampGenericText(Timestamp t) {
    return DateGenericText(TimestampDate(t)) + " " + TimeText(t);
}

std::string TimestampIsoText(Timestamp t) {
    if (t.IsEmpty()) return "";
    return DateIsoText(TimestampDate(t)) + "T" + TimeText(t);
}

Timestamp TimestampFromIso(std::string_view text) noexcept {
    text = TrimView(text);
    Date d;
    std::size_t pos = ReadDatePart(text, d);
    if (pos == 0) return Timestamp{};
    int h = 0, mi = 0, s = 0, ms = 0;
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != ' ') return Timestamp{};
        ++pos;
        // Digits proves only that two characters exist, so the colon's position is checked before
        // it is read.
        if (!Digits(text, pos, 2, h) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
            !Digits(text, pos + 3, 2, mi)) {
            return Timestamp{};
        }
        pos += 5;
        if (pos < text.size()) {
            if (text[pos] != ':' || !Digits(text, pos + 1, 2, s)) return Timestamp{};
            pos += 3;
            if (pos < text.size()) {
                // The fraction needs exactly three digits: "14:05:09.5" fails.
                if (text[pos] != '.' || !Digits(text, pos + 1, 3, ms)) return Timestamp{};
                pos += 4;
            }
        }
        if (pos != text.size()) return Timestamp{};
    }
    // A date alone means midnight. An hour such as 24 passes the parsing and is refused here.
    return MakeTimestamp(d, h, mi, s, ms);
}

Date LocalToday() { return TimestampDate(LocalNow()); }

Timestamp LocalNow() { return FromTimePoint(std::chrono::system_clock::now()); }

std::string CurrentTimestamp() { return CurrentTimestampFrom(LocalNow()); }

std::string CurrentTimestampFrom(Timestamp t) {
    // 20260830T14:05:09
    return DateSerialText(TimestampDate(t)) + "T" + TimeText(t).substr(0, 8);
}

}  // namespace qv
