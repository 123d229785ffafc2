/*
 * Checks calendar dates and timestamps from construction through arithmetic to text and back. An
 * impossible date becomes an empty value instead of an error, and later tests follow that empty
 * value through day arithmetic, weekday lookup and formatting, and expect it again from unreadable
 * text. The tests share no state.
 */
#include <gtest/gtest.h>

#include "engine/core/DateTime.h"

namespace qv {
namespace {

TEST(DateTime, Validity) {
    struct Case {
        int y, m, d;
        bool valid;
    } cases[] = {{2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
                 {2026, 4, 31, false}, {2026, 12, 31, true}, {0, 1, 1, false},     {9999, 12, 31, true},
                 {2026, 13, 1, false}, {2026, 0, 1, false},  {2026, 1, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
        // MakeDate has to agree with IsValidDate: a refused date comes back empty and is not moved
        // to a neighbour, such as 1 March for 29 February 2023.
        EXPECT_EQ(MakeDate(c.y, c.m, c.d).IsEmpty(), !c.valid);
    }
}

TEST(DateTime, CalendarArithmetic) {
    const Date d = MakeDate(2024, 2, 28);
    EXPECT_EQ(DateIsoText(DateAddDays(d, 1)), "2024-02-29");
    EXPECT_EQ(DateIsoText(DateAddDays(d, 2)), "2024-03-01");
    EXPECT_EQ(DateIsoText(DateAddDays(MakeDate(2025, 12, 31), 1)), "2026-01-01");
    EXPECT_EQ(DateIsoText(DateAddDays(MakeDate(2026, 1, 1), -1)), "2025-12-31");
    // A month step that lands past the end of the target month drops to its last day: 31 January
    // plus 1 gives 29 February in 2024 but 28 February in 2023.
    EXPECT_EQ(DateIsoText(DateAddMonths(MakeDate(2024, 1, 31), 1)), "2024-02-29");
    EXPECT_EQ(DateIsoText(DateAddMonths(MakeDate(2023, 1, 31), 1)), "2023-02-28");
    // Fifteen months back from March 2024 crosses two year boundaries.
    EXPECT_EQ(DateIsoText(DateAddMonths(MakeDate(2024, 3, 15), -15)), "2022-12-15");
    EXPECT_EQ(DateDiffDays(MakeDate(2024, 1, 1), MakeDate(2025, 1, 1)), 366);
    EXPECT_TRUE(DateAddDays(MakeDate(9999, 12, 31), 1).IsEmpty());
    EXPECT_TRUE(DateAddDays(Date{}, 5).IsEmpty());
    // 13 Dec 2026 is a Sunday.
    EXPECT_EQ(DayOfWeek(MakeDate(2026, 12, 13)), 1);
    // Weekdays run from 1 for Sunday to 7 for Saturday, which leaves 0 free for an empty date.
    EXPECT_EQ(DayOfWeek(MakeDate(2026, 12, 19)), 7);
    EXPECT_EQ(DayOfWeek(Date{}), 0);
    for (int y : {1, 1582, 1899, 2000, 2024, 9999}) {
        const YMD back = DateToYMD(MakeDate(y, 3, 1));
        EXPECT_EQ(back.year, y);
        EXPECT_EQ(back.month, 3);
        EXPECT_EQ(back.day, 1);
    }
}

TEST(DateTime, TextForms) {
    const Date d = MakeDate(2024, 2, 9);
    EXPECT_EQ(DateGenericText(d), "02/09/24");
    EXPECT_EQ(DateSerialText(d), "20240209");
    EXPECT_EQ(DateIsoText(d), "2024-02-09");
    EXPECT_EQ(DateGenericText(Date{}), "  /  /  ");
    EXPECT_EQ(DateSerialText(Date{}), "        ");
    EXPECT_EQ(DateIsoText(Date{}), "");
    const Timestamp t = MakeTimestamp(d, 14, 5, 9, 42);
    EXPECT_EQ(TimestampGenericText(t), "02/09/24 14:05:09.042");
    EXPECT_EQ(TimestampIsoText(t), "2024-02-09T14:05:09.042");
    EXPECT_EQ(CurrentTimestampFrom(MakeTimestamp(MakeDate(2026, 8, 30), 14, 5, 9, 0)), "20260830T14:05:09");
    // The clock's value is unknown here, so only the length is checked: 8 date digits, the T and 8
    // characters of time.
    EXPECT_EQ(CurrentTimestamp().size(), 17u);
}

TEST(DateTime, Reading) {
    EXPECT_EQ(DateFromSerialOrIso("20240301"), MakeDate(2024, 3, 1));
    EXPECT_EQ(DateFromSerialOrIso(" 2024-03-01 "), MakeDate(2024, 3, 1));
    for (const char* bad : {"20230229", "2024-3-1", "2024030", "01/03/2024", "", "2024-03-01x"}) {
        EXPECT_TRUE(DateFromSerialOrIso(bad).IsEmpty()) << bad;
    }
    EXPECT_EQ(TimestampFromIso("2024-02-09T14:05:09.042"), MakeTimestamp(MakeDate(2024, 2, 9), 14, 5, 9, 42));
    EXPECT_EQ(TimestampFromIso("2024-02-09 14:05"), MakeTimestamp(MakeDate(2024, 2, 9), 14, 5, 0, 0));
    EXPECT_EQ(TimestampFromIso("20240209"), MakeTimestamp(MakeDate(2024, 2, 9), 0, 0, 0, 0));
    // A time needs at least hour and minute, and milliseconds need all three digits; otherwise the
    // date part is lost too.
    for (const char* bad : {"2024-02-09T25:00", "2024-02-09T14", "2024-02-09T14:05:09.1", "x"}) {
        EXPECT_TRUE(TimestampFromIso(bad).IsEmpty()) << bad;
    }
}

}  // namespace
}  // namespace qv
