#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Calendar date as a Julian day number; 0 is the empty date.
struct Date {
    std::int32_t jd = 0;

    bool IsEmpty() const noexcept { return jd == 0; }
    friend bool operator==(Date a, Date b) noexcept { return a.jd == b.jd; }
    friend auto operator<=>(Date a, Date b) noexcept { return a.jd <=> b.jd; }
};

// Date and time of day to the millisecond: Julian day * 86400000 + milliseconds
// of the day; 0 is the empty timestamp.
struct Timestamp {
    std::int64_t ms = 0;

    bool IsEmpty() const noexcept { return ms == 0; }
    friend bool operator==(Timestamp a, Timestamp b) noexcept { return a.ms == b.ms; }
    friend auto operator<=>(Timestamp a, Timestamp b) noexcept { return a.ms <=> b.ms; }
};

struct YMD {
    int year = 0, month = 0, day = 0;
};

constexpr std::int64_t kMsPerDay = 86400000;

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;
// Years 1 to 9999 of the Gregorian calendar.
bool IsValidDate(int year, int month, int day) noexcept;
// The date, or the empty date when it does not exist.
Date MakeDate(int year, int month, int day) noexcept;
// Year, month and day of a date; all zero for the empty date.
YMD DateToYMD(Date d) noexcept;
// Adds days; results outside the calendar give the empty date. The empty date stays empty.
Date DateAddDays(Date d, std::int64_t days) noexcept;
// Adds months, clamping the day to the target month's length (31 Jan + 1 = 28/29 Feb).
Date DateAddMonths(Date d, std::int64_t months) noexcept;
// Days from a to b (b - a).
std::int64_t DateDiffDays(Date a, Date b) noexcept;
// 1 = Sunday ... 7 = Saturday; 0 for the empty date.
int DayOfWeek(Date d) noexcept;

// "mm/dd/yy"; the empty date gives "  /  /  ".
std::string DateGenericText(Date d);
// Eight digits year, month, day; the empty date gives eight blanks.
std::string DateSerialText(Date d);
// "YYYY-MM-DD"; the empty date gives "".
std::string DateIsoText(Date d);
// A trimmed "YYYYMMDD" or "YYYY-MM-DD" text; anything else, or a day that does not exist,
// gives the empty date.
Date DateFromSerialOrIso(std::string_view text) noexcept;

Timestamp MakeTimestamp(Date d, int hour, int minute, int second, int millisecond) noexcept;
Date TimestampDate(Timestamp t) noexcept;
// Milliseconds since midnight.
std::int64_t TimestampTimeOfDay(Timestamp t) noexcept;
// "mm/dd/yy hh:mm:ss.fff".
std::string TimestampGenericText(Timestamp t);
// "YYYY-MM-DDTHH:MM:SS.fff"; the empty timestamp gives "".
std::string TimestampIsoText(Timestamp t);
// "YYYY-MM-DD[(T| )HH:MM[:SS[.fff]]]" or "YYYYMMDD[...]"; anything else gives the empty timestamp.
Timestamp TimestampFromIso(std::string_view text) noexcept;

// The local clock.
Date LocalToday();
Timestamp LocalNow();
// Local date and time as 20260830T14:05:09.
std::string CurrentTimestamp();
std::string CurrentTimestampFrom(Timestamp t);

}  // namespace qv
