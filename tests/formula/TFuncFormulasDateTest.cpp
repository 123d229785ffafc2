/*
 * Checks how the formula functions read, show and calculate with dates and hours. Most tests run
 * tables of calls by function name and compare the shape of each result, where texts appear in
 * quotes and numbers as n: followed by the value. The conversions behind those functions are also
 * tested directly, from loose values to a date and from a date to its visible text. A function
 * called by name answers unreadable input with an error text, whereas the direct conversions give
 * an empty date and DateDifference gives nil. Tests that depend on the clock read it before and
 * after the call.
 */
#include <gtest/gtest.h>

#include "tests/formula/TFuncFormulasTestUtil.h"

namespace qv {
namespace {

using testing_funcs::N;
using testing_funcs::RunCalls;
using testing_funcs::Shape;

const Value nil;

// Two text forms are read, with blanks around them ignored: eight digits as year, month, day, and
// day/month/year with slashes. Two-digit years fall in the 2000s, so 31/12/99 is 2099. Impossible
// days such as 29/02/2023 give the empty date instead of rolling over into March, and a timestamp
// loses its time.
TEST(TFuncFormulasDate, ReadingDatesFromValues) {
    const struct {
        Value v;
        const char* iso;  // "" for the empty date
    } cases[] = {
        {Value("20240301"), "2024-03-01"},
        {Value(" 20240229 "), "2024-02-29"},
        {Value(20240301), "2024-03-01"},
        {Value("01/03/24"), "2024-03-01"},
        {Value("1/3/24"), "2024-03-01"},
        {Value("01/03/2024"), "2024-03-01"},
        {Value(" 31/12/99 "), "2099-12-31"},
        {Value("29/02/2024"), "2024-02-29"},
        {Value("29/02/2023"), ""},
        {Value("31/04/2024"), ""},
        {Value("2024-03-01"), ""},
        {Value("20240230"), ""},
        {Value("00000000"), ""},
        {Value("1/3"), ""},
        {Value("1/3/24/5"), ""},
        {Value("1.5/3/24"), ""},
        {Value("1 March 2024"), ""},
        {Value(""), ""},
        {Value(), ""},
        {Value(MakeDate(2024, 2, 29)), "2024-02-29"},
        {Value(qv::Date{}), ""},
        {Value(MakeTimestamp(MakeDate(2024, 3, 1), 14, 30, 0, 0)), "2024-03-01"},
    };
    // The shape of the input is added to the message because the expected text is "" for many rows
    // and would not tell which one failed.
    for (const auto& c : cases) {
        EXPECT_EQ(DateIsoText(TFuncFormulas::FechaDesdeValor(c.v)), c.iso) << Shape(c.v);
    }
    // A serial that is no date is read day first ("12/03/24" needs slashes, so none).
    EXPECT_TRUE(TFuncFormulas::FechaDesdeTextoSerial("2024031").IsEmpty());
    // The fifth character is the letter O, so eight characters are not enough; they must be
    // digits.
    EXPECT_TRUE(TFuncFormulas::FechaDesdeTextoSerial("2024O301").IsEmpty());
    // The earliest year is accepted, with its leading zeros and surrounding blanks.
    EXPECT_EQ(TFuncFormulas::FechaDesdeTextoSerial(" 00010101 "), MakeDate(1, 1, 1));
    // The reader of visible dates does not take the serial form; FechaDesdeValor accepts both.
    EXPECT_TRUE(TFuncFormulas::FechaDesdeTextoVisible("20240301").IsEmpty());
}

TEST(TFuncFormulasDate, VisibleForms) {
    EXPECT_EQ(TFuncFormulas::FormatearFechaVisible(MakeDate(2024, 2, 29)), "29/02/24");
    EXPECT_EQ(TFuncFormulas::FormatearFechaVisibleLarga(MakeDate(2024, 3, 1)), "01/03/2024");
    EXPECT_EQ(TFuncFormulas::FormatearFechaVisible(MakeDate(2005, 7, 4)), "04/07/05");
    // The long form fills the year to four digits, so 987 becomes 0987.
    EXPECT_EQ(TFuncFormulas::FormatearFechaVisibleLarga(MakeDate(987, 1, 2)), "02/01/0987");
    // The mask chooses between the two visible forms: four nines at the end give the long year,
    // two give the short one.
    EXPECT_EQ(TFuncFormulas::FormatearFechaConMascara(MakeDate(2024, 3, 1), "99/99/9999"),
              "01/03/2024");
    EXPECT_EQ(TFuncFormulas::FormatearFechaConMascara(MakeDate(2024, 3, 1), "99/99/99"),
              "01/03/24");
}

// Numeric arguments may be texts and lose their fraction: day 31.7 is 31, and adding 1.9 days to
// 30/01/24 gives 31/01/24. Adding 365 days to 29/02/24 lands on 28/02/25, since the leap day is
// already behind. A result past 31/12/9999 is an error.
TEST(TFuncFormulasDate, DateFunctionsAcrossMonthYearAndLeapDays) {
    TFuncFormulas f;
    // The converters differ in what they accept: CTOD takes slashes, STOD takes the serial form,
    // and DTOC and DTOS take both. DTOC shows a four-digit year, the others that give visible
    // dates two digits. DOW counts from Sunday as 1, so 20240303 gives 1 and the Saturday before
    // it 7.
    RunCalls(f, {
                    {"DATEYMD", {2024, 2, 29}, "'29/02/24'"},
                    {"DATEYMD", {2024, 2, 30}, "'[Funcion DateYMD no valida]'"},
                    {"DATEYMD", {2023, 2, 29}, "'[Funcion DateYMD no valida]'"},
                    {"DATEYMD", {2000, 2, 29}, "'29/02/00'"},
                    {"DATEYMD", {1900, 2, 29}, "'[Funcion DateYMD no valida]'"},
                    {"DATEYMD", {"2024", "12", N("31.7")}, "'31/12/24'"},
                    {"DATEYMD", {2024, "x", 1}, "'[Funcion DateYMD no valida]'"},
                    {"DATEYMD", {2024, 1}, "'[Funcion DateYMD no valida]'"},
                    {"ADDDAYS", {"28/02/24", 1}, "'29/02/24'"},
                    {"ADDDAYS", {"28/02/23", 1}, "'01/03/23'"},
                    {"ADDDAYS", {"31/12/24", 1}, "'01/01/25'"},
                    {"ADDDAYS", {"01/01/24", -1}, "'31/12/23'"},
                    {"ADDDAYS", {"20240229", 365}, "'28/02/25'"},
                    {"ADDDAYS", {"31/01/24", 30}, "'01/03/24'"},
                    {"ADDDAYS", {"30/01/24", N("1.9")}, "'31/01/24'"},
                    {"ADDDAYS", {Value(MakeDate(2024, 12, 31)), "2"}, "'02/01/25'"},
                    {"ADDDAYS", {"x", 1}, "'[Funcion AddDays no valida]'"},
                    {"ADDDAYS", {"01/01/24", "x"}, "'[Funcion AddDays no valida]'"},
                    {"ADDDAYS", {"01/01/24"}, "'[Funcion AddDays no valida]'"},
                    {"ADDDAYS", {"31/12/9999", 1}, "'[Funcion AddDays no valida]'"},
                    {"CTOD", {"1/3/24"}, "'01/03/24'"},
                    {"CTOD", {"29/02/2024"}, "'29/02/24'"},
                    {"CTOD", {"29/02/23"}, "'[Funcion CToD no valida]'"},
                    {"CTOD", {"20240301"}, "'[Funcion CToD no valida]'"},
                    {"CTOD", {}, "'[Funcion CToD no valida]'"},
                    {"STOD", {"20240229"}, "'29/02/24'"},
                    {"STOD", {" 20240301 "}, "'01/03/24'"},
                    {"STOD", {20241231}, "'31/12/24'"},
                    {"STOD", {"20230229"}, "'[Funcion SToD no valida]'"},
                    {"STOD", {"1/3/24"}, "'[Funcion SToD no valida]'"},
                    {"STOD", {}, "'[Funcion SToD no valida]'"},
                    {"DTOC", {"20240301"}, "'01/03/2024'"},
                    {"DTOC", {"1/3/24"}, "'01/03/2024'"},
                    {"DTOC", {"29/02/2023"}, "'[Funcion DToC no valida]'"},
                    {"DTOC", {"2024-03-01"}, "'[Funcion DToC no valida]'"},
                    {"DTOC", {}, "'[Funcion DToC no valida]'"},
                    {"DTOS", {"01/03/24"}, "'20240301'"},
                    {"DTOS", {Value(MakeDate(2024, 2, 29))}, "'20240229'"},
                    {"DTOS", {"x"}, "'[Funcion DToS no valida]'"},
                    {"DOW", {"20240303"}, "n:1"},
                    {"DOW", {"02/03/24"}, "n:7"},
                    {"DOW", {"29/02/24"}, "n:5"},
                    {"DOW", {"x"}, "'[Funcion Dow no valida]'"},
                    {"MONTH", {"31/12/24"}, "n:12"},
                    {"MONTH", {"20240229"}, "n:2"},
                    {"MONTH", {""}, "'[Funcion Month no valida]'"},
                    {"YEAR", {"01/01/99"}, "n:2099"},
                    {"YEAR", {"01/01/1999"}, "n:1999"},
                    {"YEAR", {"x"}, "'[Funcion Year no valida]'"},
                });
}

// The result is the first date minus the second, negative when the first is earlier. From 28
// February to 1 March there are 2 days in 2024 and 1 in 2023, and the leap year 2024 spans 366.
TEST(TFuncFormulasDate, DateDifferenceInDays) {
    TFuncFormulas f;
    const struct {
        Value a, b;
        // An unreadable or missing date on either side gives nil, not an error text.
        const char* days;
    } cases[] = {
        {Value("01/03/24"), Value("28/02/24"), "n:2"},
        {Value("01/03/23"), Value("28/02/23"), "n:1"},
        {Value("01/01/25"), Value("31/12/24"), "n:1"},
        {Value("31/12/24"), Value("01/01/25"), "n:-1"},
        {Value("20250101"), Value("01/01/2024"), "n:366"},
        {Value(MakeDate(2024, 3, 1)), Value("29/02/24"), "n:1"},
        {Value("x"), Value("01/01/24"), "nil"},
        {Value("01/01/24"), Value(), "nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shape(f.DateDifference(c.a, c.b)), c.days) << Shape(c.a) << " - " << Shape(c.b);
    }
}

// A text needs a colon, and the hour is what stands before it, after any date: "2024-01-05 14:30"
// gives 14. It must lie between 0 and 23, so 24:00 is refused, as is a bare 14. A date without a
// time counts as hour 0.
TEST(TFuncFormulasDate, HourFromTextsTimestampsAndTheClock) {
    TFuncFormulas f;
    RunCalls(f, {
                    {"HOUR", {"08:15"}, "n:8"},
                    {"HOUR", {"2024-01-05 14:30"}, "n:14"},
                    {"HOUR", {" 23:59:59 "}, "n:23"},
                    {"HOUR", {"0:00"}, "n:0"},
                    {"HOUR", {"25:00"}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {"24:00"}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {"-1:00"}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {"x"}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {"x:10"}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {"14"}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {14}, "'[Funcion Hour no valida]'"},
                    {"HOUR", {Value(MakeDate(2024, 1, 5))}, "n:0"},
                    {"HOUR", {Value(MakeTimestamp(MakeDate(2024, 1, 5), 14, 59, 59, 999))}, "n:14"},
                    {"HOUR", {Value(MakeTimestamp(MakeDate(2024, 1, 5), 0, 0, 0, 0))}, "n:0"},
                    {"HOUR", {Value(MakeTimestamp(MakeDate(2024, 1, 5), 23, 0, 0, 0))}, "n:23"},
                });
    // Nil, an empty text and blanks ask for the current hour.
    for (const Value& clockArg : {Value(), Value(""), Value("   ")}) {
        // The time of day is in milliseconds, so the division leaves the whole hour.
        const int before = static_cast<int>(TimestampTimeOfDay(LocalNow()) / 3600000);
        const Value h = f.Hour(clockArg);
        const int after = static_cast<int>(TimestampTimeOfDay(LocalNow()) / 3600000);
        // An error text would have no number to read below, so the test stops here.
        ASSERT_TRUE(h.IsNumber()) << Shape(h);
        const auto hour = h.AsNumber().Trunc();
        // Either reading is right: if the call runs as 13:59 turns into 14:00, before is 13 and
        // after is 14.
        EXPECT_TRUE(hour == before || hour == after) << hour;
    }
}

TEST(TFuncFormulasDate, TodayIsAShortDateText) {
    TFuncFormulas f;
    // Both names answer the date alone; NOW carries no time of day.
    for (const char* name : {"DATE", "NOW"}) {
        // Read on both sides of the call so that a run across midnight still passes.
        const std::string before = TFuncFormulas::FormatearFechaVisible(LocalToday());
        const Value v = f.Ejecutar(name, Array{});
        const std::string after = TFuncFormulas::FormatearFechaVisible(LocalToday());
        ASSERT_TRUE(v.IsString()) << name;
        const std::string text = v.AsStr().str();
        EXPECT_TRUE(text == before || text == after) << name << " " << text;
        // Ten characters of dd/mm/yyyy plus the two quotes make 12; the error text of DTOC would
        // be longer.
        EXPECT_EQ(Shape(f.Ejecutar("DTOC", Array{v})).size(), 12u) << text;  // back as a date
    }
}

}  // namespace
}  // namespace qv
