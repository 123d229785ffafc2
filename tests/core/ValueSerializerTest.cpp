#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/ValueConvert.h"
#include "engine/core/ValueSerializer.h"
#include "tests/support/ValueAssert.h"

namespace qv {
namespace {

Value SamplePage() {
    Array objetos;
    for (int i = 0; i < 3; ++i) {
        objetos.Add(Hash{{"id", "obj_" + std::to_string(i)},
                         {"tipo", "texto"},
                         {"x", Value::Num(10.25 + i, 2)},
                         {"texto", std::string(40 + i, 'a')},
                         {"visible", i % 2 == 0},
                         {"nada", Value()}});
    }
    return Value(Hash{{"objetos", objetos},
                      {"big", Value::Int(9007199254740993LL)},
                      {"min", Value::Int(INT64_MIN)},
                      {"dec", Value::Num(12.5, 2)},
                      {"dbl", Value::Num(1e300, 0)},
                      {"fecha", MakeDate(2024, 2, 29)},
                      {"vacia", Date{}},
                      {"ts", MakeTimestamp(MakeDate(2026, 8, 30), 14, 5, 9, 1)},
                      {"txt", std::string("nul\0byte é", 12)}});
}

TEST(ValueSerializer, RoundTripKeepsEverything) {
    const Value page = SamplePage();
    const DeserializeResult r = DeserializeValue(SerializeValue(page));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_VALUE_EQ(r.value, page);
    EXPECT_EQ(ValueToText(r.value.HashPtr()->Get("dec")), "12.50");
    EXPECT_EQ(r.value.HashPtr()->KeyAt(0), "objetos");
}

TEST(ValueSerializer, CallablesAndObjectsBecomeNil) {
    const Value v(Array{Callable([](std::span<const Value>) { return Value(); }), 1});
    const DeserializeResult r = DeserializeValue(SerializeValue(v));
    ASSERT_TRUE(r.ok);
    EXPECT_VALUE_EQ(r.value, Value(Array{Value(), 1}));
}

TEST(ValueSerializer, EveryTruncationAndEveryFlippedByteIsDetected) {
    const std::string bytes = SerializeValue(SamplePage());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const DeserializeResult r = DeserializeValue(std::string_view(bytes).substr(0, n));
        ASSERT_FALSE(r.ok) << n;
        EXPECT_FALSE(r.error.empty());
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string bad = bytes;
        bad[i] = static_cast<char>(bad[i] ^ 0x20);
        EXPECT_FALSE(DeserializeValue(bad).ok) << i;
    }
    EXPECT_EQ(DeserializeValue(bytes + "x").error, "length mismatch (truncated or extended data)");
    EXPECT_EQ(DeserializeValue("hola").error, "not a serialized value");
}

// Bytes with a valid envelope but a hostile body: huge counts and deep nesting.
std::string Envelope(const std::string& body) {
    return SealSerializedBody(body);
}

TEST(ValueSerializer, HostileBodiesAreRefused) {
    // An array claiming 2^62 elements must not allocate them.
    const std::string huge = std::string("\x08", 1) + "\x80\x80\x80\x80\x80\x80\x80\x80\x40";
    EXPECT_EQ(DeserializeValue(Envelope(huge)).error, "bad element count");
    EXPECT_EQ(DeserializeValue(Envelope(std::string(100000, '\x08'))).error, "nesting too deep");
    EXPECT_EQ(DeserializeValue(Envelope("\x0f")).error, "unknown value tag 15");
    EXPECT_EQ(DeserializeValue(Envelope(std::string("\x00\x00", 2))).error, "trailing bytes after value");
    EXPECT_EQ(DeserializeValue(Envelope("\x06\x02")).error, "bad date");
    // References to texts that were never written: as a value, and as a key.
    EXPECT_EQ(DeserializeValue(Envelope(std::string("\x0a\x00", 2))).error, "bad text reference");
    EXPECT_EQ(DeserializeValue(Envelope(std::string("\x08\x02\x05\x01" "a\x0a\x01", 7))).error, "bad text reference");
    EXPECT_EQ(DeserializeValue(Envelope(std::string("\x09\x01\x01\x00", 4))).error, "bad text reference");
}

TEST(ValueSerializer, RepeatedKeysAndShortTextsAreWrittenOnce) {
    Array objetos;
    for (int i = 0; i < 200; ++i) {
        objetos.Add(Hash{{"tipo", "rectangulo"}, {"colorBorde", "#000000"}, {"estiloRelleno", "solid"},
                         {"id", "tabla_detail_r" + std::to_string(i) + "_line_0"}, {"y", i}});
    }
    const Value page(Hash{{"objetos", objetos}});
    const std::string bytes = SerializeValue(page);
    // Each record still carries its own id (about 25 bytes) and a few bytes per entry.
    EXPECT_LT(bytes.size(), 200u * 45);
    const DeserializeResult r = DeserializeValue(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_VALUE_EQ(r.value, page);
}

TEST(ValueSerializer, RandomBytesNeverCrash) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string body(rng() % 64, '\0');
        for (char& c : body) c = static_cast<char>(rng() % 12);
        const DeserializeResult r = DeserializeValue(Envelope(body));
        if (r.ok) {
            EXPECT_VALUE_EQ(DeserializeValue(SerializeValue(r.value)).value, r.value);
        }
    }
}

}  // namespace
}  // namespace qv
