/*
 * Checks the path from JSON text to engine values and back to text. JsonRead returns either a
 * value or an error with line, column and message; JsonWrite turns a value into compact or
 * indented text. Most successful reads are judged by writing the value again, so those tests
 * depend on both directions. The remaining cases cover engine kinds that JSON lacks, malformed
 * bytes, excessive depth and cycles.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "tests/support/ValueAssert.h"

namespace qv {
namespace {

TEST(Json, RoundTripKeepsOrderDecimalsAndKinds) {
    const std::string text =
        R"({"z":1,"a":12.50,"m":[true,false,null,"t\u00e9xto"],"big":9007199254740993,)"
        R"("neg":-9223372036854775808,"e":1e3,"f":0.10,"nested":{"b":{"c":[]}},"empty":{}})";
    const JsonReadResult r = JsonRead(text);
    ASSERT_TRUE(r.ok) << r.error.Describe();
    const Hash& h = *r.value.HashPtr();
    EXPECT_EQ(h.KeyAt(0), "z");
    EXPECT_EQ(h.KeyAt(1), "a");
    EXPECT_EQ(ValueToText(h.Get("a")), "12.50");
    // This is 2^53 + 1, which a double cannot hold, so a reader that went through double would
    // return ...992.
    EXPECT_EQ(h.Get("big").AsNumber().i, 9007199254740993LL);
    EXPECT_TRUE(h.Get("e").IsNumber());
    EXPECT_EQ(ValueToText(h.Get("e")), "1000");
    // In the raw literal the escape is decoded by JsonRead, while here the compiler decodes it;
    // both must end as the same UTF-8 bytes.
    EXPECT_EQ(h.Get("m").ArrayPtr()->At(3, Value()).AsStringView(), "t\u00e9xto");
    const std::string written = JsonWrite(r.value);
    // Decimals survive as written (12.50, 0.10), but exponent form does not: 1e3 comes back as
    // 1000. The accented letter is written as itself, not as an escape.
    EXPECT_EQ(written,
              R"({"z":1,"a":12.50,"m":[true,false,null,"téxto"],"big":9007199254740993,)"
              R"("neg":-9223372036854775808,"e":1000,"f":0.10,"nested":{"b":{"c":[]}},"empty":{}})");
    // Reading the output again gives the same value.
    const JsonReadResult again = JsonRead(JsonWrite(r.value, true));
    ASSERT_TRUE(again.ok);
    EXPECT_VALUE_EQ(again.value, r.value);
}

TEST(Json, WritesEngineKindsInTheirJsonForm) {
    // Dates and timestamps become ISO strings, an empty date becomes an empty string, and a
    // callable, which has no JSON form, becomes null.
    Hash h{{"fecha", MakeDate(2026, 12, 13)},
           {"vacia", Date{}},
           {"ts", MakeTimestamp(MakeDate(2026, 12, 13), 8, 30, 0, 5)},
           {"fn", Callable([](std::span<const Value>) { return Value(); })},
           {"n", Value::Num(2.5, 2)},
           {"txt", "comillas \" y \\ barra\n"}};
    EXPECT_EQ(JsonWrite(Value(h)),
              R"({"fecha":"2026-12-13","vacia":"","ts":"2026-12-13T08:30:00.005","fn":null,"n":2.50,)"
              R"("txt":"comillas \" y \\ barra\n"})");
    EXPECT_EQ(JsonWrite(Value(Hash{{"a", Array{1, 2}}}), true), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
}

TEST(Json, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    const JsonReadResult r = JsonRead(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(JsonWrite(r.value), R"({"a":3,"b":2})");
}

TEST(Json, InvalidTextIsReportedWithItsPosition) {
    struct Case {
        // A std::string, not a char pointer, so that the NUL case keeps its 9 bytes.
        std::string text;
        // Both count from 1. In the first case the second line has two spaces, the quoted b in
        // columns 3 to 5 and a space, so the 2 that stands where a colon was due is in column 7.
        std::size_t line, column;
        const char* message;
    } cases[] = {
        {"{\"a\": 1,\n  \"b\" 2}", 2, 7, "Missing a colon after a name of object member."},
        {"", 1, 1, "The document is empty."},
        {"[1, 2", 1, 6, "Missing a comma or ']' after an array element."},
        {"{\"a\":1} x", 1, 9, "The document root must not be followed by other values."},
        {std::string("{\"a\":1}\0{", 9), 1, 8, "unexpected NUL byte"},
        {"[01]", 1, 3, "Missing a comma or ']' after an array element."},
        {"{\"a\": \"x\ny\"}", 1, 9, "control character U+000A in a string (write it escaped)"},
        {"[\"\t\"]", 1, 3, "control character U+0009 in a string (write it escaped)"},
        {"[1e400]", 1, 2, "Number too big to be stored in double."},
        // Positions count after a byte-order mark.
        {"\xEF\xBB\xBF[1,", 1, 4, "Invalid value."},
    };
    for (const auto& c : cases) {
        const JsonReadResult r = JsonRead(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        // A failed read hands out no partial value.
        EXPECT_TRUE(r.value.IsNil());
        EXPECT_EQ(r.error.line, c.line) << c.text;
        EXPECT_EQ(r.error.column, c.column) << c.text;
        EXPECT_EQ(r.error.message, c.message) << c.text;
    }
}

TEST(Json, ByteOrderMarkAndZerosWithHugeExponentsAreRead) {
    // A zero mantissa makes the exponent irrelevant, so 0e400 is 0 although 1e400 is refused as
    // too big. The last case shows that the same characters inside a string or a key stay
    // untouched.
    const std::pair<const char*, const char*> cases[] = {
        {"\xEF\xBB\xBF{\"a\": 1}", R"({"a":1})"},
        {"[0e400, -0.00E+999, 0E0400]", "[0,0,0]"},
        {R"(["0e400", {"0e999": 0e999}])", R"(["0e400",{"0e999":0}])"},
    };
    for (const auto& [text, json] : cases) {
        const JsonReadResult r = JsonRead(text);
        ASSERT_TRUE(r.ok) << text << ": " << r.error.Describe();
        EXPECT_EQ(JsonWrite(r.value), json) << text;
    }
    // A number too small for a double reads as zero.
    const JsonReadResult r = JsonRead("[1e-400]");
    ASSERT_TRUE(r.ok) << r.error.Describe();
    EXPECT_TRUE(r.value.AsArray()[0].AsNumber().IsZero());
}

TEST(Json, OutputIsAlwaysUtf8) {
    // Bad bytes in keys and in values are each replaced by U+FFFD, written as EF BF BD.
    EXPECT_EQ(JsonWrite(Value(Hash{{"k\xFF", "v\xC3"}})), "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");
}

TEST(Json, DeepNestingIsRefusedNotCrashed) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const JsonReadResult r = JsonRead(deep);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.message, "nesting deeper than 512 levels");
    // The 513th bracket is the first one beyond the 512 allowed levels, so reading stops there and
    // not at the end of the text.
    EXPECT_EQ(r.error.column, 513u);
    const std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(JsonRead(ok).ok);
}

TEST(Json, SelfReferenceIsCutWhenWritten) {
    Hash h;
    // The stored value refers to the same hash, which creates a real cycle; the writer has to cut
    // it with null or it would never finish.
    h.Set("yo", h);
    const std::string out = JsonWrite(Value(h));
    EXPECT_NE(out.find("null"), std::string::npos);
    h.Remove("yo");  // break the cycle so the hash is freed
}

}  // namespace
}  // namespace qv
