/*
 * Checks the JSON reader and writer against literal text, against each other and against simpler
 * ways of building the same output. Reading tests look at the values, the error positions and the
 * nesting limit, and the key-only reader is held to whatever JsonRead answers for the same text.
 * Writing tests compare exact bytes: escapes, decimals, layout, and hashes derived from a
 * prototype, which Plano expands into plain ones to get the expected text. Tests that make a hash
 * contain itself undo it before they end, so the memory is released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/Number.h"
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
    // The reference points into r.value, so r has to outlive every use of h below.
    const Hash& h = *r.value.HashPtr();
    EXPECT_EQ(h.KeyAt(0), "z");
    EXPECT_EQ(h.KeyAt(1), "a");
    EXPECT_EQ(ValueToText(h.Get("a")), "12.50");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: passing through one would give
    // ...992. The integer field must carry it exactly.
    EXPECT_EQ(h.Get("big").AsNumber().i, 9007199254740993LL);
    EXPECT_TRUE(h.Get("e").IsNumber());
    EXPECT_EQ(ValueToText(h.Get("e")), "1000");
    EXPECT_EQ(h.Get("m").ArrayPtr()->At(3, Value()).AsStringView(), "t\u00e9xto");
    const std::string written = JsonWrite(r.value);
    EXPECT_EQ(written,
              R"({"z":1,"a":12.50,"m":[true,false,null,"téxto"],"big":9007199254740993,)"
              R"("neg":-9223372036854775808,"e":1000,"f":0.10,"nested":{"b":{"c":[]}},"empty":{}})");
    // Reading the output again gives the same value.
    const JsonReadResult again = JsonRead(JsonWrite(r.value, true));
    ASSERT_TRUE(again.ok);
    EXPECT_VALUE_EQ(again.value, r.value);
}

TEST(Json, WritesEngineKindsInTheirJsonForm) {
    // Kinds that JSON lacks need a fixed form: an empty date becomes an empty string, a timestamp
    // carries three digits of milliseconds (5 gives .005), and a callable becomes null, so its key
    // is not lost.
    Hash h{{"fecha", MakeDate(2026, 12, 13)},
           {"vacia", Date{}},
           {"ts", MakeTimestamp(MakeDate(2026, 12, 13), 8, 30, 0, 5)},
           {"fn", Callable([](std::span<const Value>) { return Value(); })},
           {"n", Value::Num(2.5, 2)},
           {"txt", "comillas \" y \\ barra\n"}};
    EXPECT_EQ(JsonWrite(Value(h)),
              R"({"fecha":"2026-12-13","vacia":"","ts":"2026-12-13T08:30:00.005","fn":null,"n":2.50,)"
              R"("txt":"comillas \" y \\ barra\n"})");
    // Pretty layout indents two spaces a level, puts one space after the colon and adds no line
    // break at the end.
    EXPECT_EQ(JsonWrite(Value(Hash{{"a", Array{1, 2}}}), true), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
}

TEST(Json, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    const JsonReadResult r = JsonRead(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(r.ok);
    // The second "a" overwrites the value in the slot the first one opened, so "a" stays ahead of
    // "b".
    EXPECT_EQ(JsonWrite(r.value), R"({"a":3,"b":2})");
}

TEST(Json, InvalidTextIsReportedWithItsPosition) {
    // Line and column count from 1. Text that ends too soon is reported one past its last
    // character: "[1, 2" has five characters and fails at column 6. The case with a NUL gives its
    // length, 9, because a plain literal would be cut at that byte.
    struct Case {
        std::string text;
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
        // A failed read hands back nil, not the part built before the error.
        EXPECT_TRUE(r.value.IsNil());
        EXPECT_EQ(r.error.line, c.line) << c.text;
        EXPECT_EQ(r.error.column, c.column) << c.text;
        EXPECT_EQ(r.error.message, c.message) << c.text;
    }
}

TEST(Json, ByteOrderMarkAndZerosWithHugeExponentsAreRead) {
    // A zero mantissa is zero whatever its exponent, so 0e400 must be read although 1e400 is
    // refused as too big. The same characters inside a string or a key are text and stay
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
    // 1e-400 lies below the smallest double, about 4.9e-324. Underflow is accepted as zero, while
    // overflow is an error.
    ASSERT_TRUE(r.ok) << r.error.Describe();
    EXPECT_TRUE(r.value.AsArray()[0].AsNumber().IsZero());
}

// The keys read without building must stand for what JsonRead builds, and fail where it
// fails: a data file's records are checked so before they are streamed.
TEST(Json, KeysReadWithoutBuildingAgreeWithTheWholeReader) {
    // profundo nests exactly kJsonMaxDepth arrays; demasiado puts the same arrays inside an
    // object, one level more. The pair checks that both readers count depth alike at the limit.
    const std::string profundo = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    const std::string demasiado = "{\"a\":" + std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']') + "}";
    const std::vector<std::string> textos = {
        R"({"A": 1, "B": "x", "C": null, "D": true})",
        R"({"B": 1, "A": 2, "B": 3})",
        R"({"T": {"tipo": "fecha", "valor": "2024-01-02"}, "N": 1})",
        R"({"L": [1, 2, {"x": 1}]})",
        R"({"caf\u00e9": 1, "a\"b": 2})",
        "\xEF\xBB\xBF{\"A\": 1}",
        R"({"Z": 0e99999999999, "Y": -0.0E-999999999})",
        R"({})", R"([1, 2])", R"("texto")", R"(12)",
        // Refused.
        R"({"A": 01})", R"({"A": 1.})", R"({"A": -})", R"({"A": 1,})", R"({"A" 1})", R"({"A": 1} x)",
        R"({"A": "sin cierre})", "{\"A\": \"\x01\"}", "{\"A\": \"\xC3\"}", std::string("{\"A\": 1}\0{", 10),
        "", "   ", profundo, demasiado,
    };
    for (const std::string& t : textos) {
        const JsonReadResult r = JsonRead(t);
        const JsonObjetoLeido k = JsonLeerClaves(t);
        // Only agreement is checked, so a text may move between accepted and refused as long as
        // both readers move together. Refused texts have nothing more to compare.
        ASSERT_EQ(k.ok, r.ok) << t;
        if (!r.ok) continue;
        const Hash* h = r.value.HashPtr();
        EXPECT_EQ(k.objeto, h != nullptr) << t;
        if (!h) continue;
        std::vector<std::string> unicas, construidas;
        bool anidado = false;
        // claves may name a repeated key more than once, while the hash holds it once at its first
        // place. Dropping later repeats gives the same order: B, A, B becomes B, A.
        for (const std::string& c : k.claves) {
            if (std::find(unicas.begin(), unicas.end(), c) == unicas.end()) unicas.push_back(c);
        }
        // The hash is walked in its entry order, so the comparison below covers the order of the
        // keys as well as their names. One hash or array among the values is enough to make the
        // record nested.
        for (const Hash::Entry& e : *h) {
            construidas.push_back(e.key.str());
            anidado = anidado || e.value.IsHash() || e.value.IsArray();
        }
        EXPECT_EQ(unicas, construidas) << t;
        EXPECT_EQ(k.anidado, anidado) << t;
    }
}

TEST(Json, OutputIsAlwaysUtf8) {
    // 0xFF cannot appear in UTF-8 and 0xC3 needs a second byte after it. Each is replaced by
    // U+FFFD (EF BF BD), in keys as well as in values.
    EXPECT_EQ(JsonWrite(Value(Hash{{"k\xFF", "v\xC3"}})), "{\"k\xEF\xBF\xBD\":\"v\xEF\xBF\xBD\"}");
}

TEST(Json, DeepNestingIsRefusedNotCrashed) {
    // One bracket per column puts the first one over the limit at column 513. The reader has to
    // stop there, since recursing through all 100000 levels could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const JsonReadResult r = JsonRead(deep);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.message, "nesting deeper than 512 levels");
    EXPECT_EQ(r.error.column, 513u);
    const std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(JsonRead(ok).ok);
}

TEST(Json, SelfReferenceIsCutWhenWritten) {
    Hash h;
    // The hash stored is h itself, not a copy, so a writer that followed it blindly would never
    // finish. The test asks only that a null appears, not at which depth the cut falls.
    h.Set("yo", h);
    const std::string out = JsonWrite(Value(h));
    EXPECT_NE(out.find("null"), std::string::npos);
    h.Remove("yo");  // break the cycle so the hash is freed
}

// The plain hash a derived one stands for, all the way down.
Value Plano(const Value& v) {
    // Rebuilds each array and hash from its entries, in order, so that nothing in the result is
    // derived. It has no guard against cycles: a value that contains itself would recurse without
    // end.
    if (const Array* a = v.ArrayPtr()) {
        Array out;
        for (const Value& x : *a) out.Add(Plano(x));
        return Value(out);
    }
    if (const Hash* h = v.HashPtr()) {
        Hash out;
        for (const Hash::Entry& e : *h) out.Append(e.key, Plano(e.value));
        return Value(out);
    }
    return v;
}

// Records derived from a prototype are written from the prototype's text with their own
// values put in: the same bytes as the plain records, wherever their values fall, at any
// depth and in both layouts.
TEST(Json, DerivedHashesAreWrittenAsThePlainOnesTheyStandFor) {
    // The prototype ends up with 70 entries: six named ones at 0 to 5, then k6 to k69, whose
    // number is also their index. That lets the cases below aim at the first, the last and those
    // past the 64th. The named ones bring text to escape, a negative zero, nested containers and
    // broken UTF-8.
    Hash proto;
    proto.Append("id", "fila");
    proto.Append("clave \"rara\"\n", "t\u00e9xto \\ \t\x01");
    proto.Append("a\u00f1o", Value::Num(-0.0, 2));
    proto.Append("lista", Array{1, Hash{{"b", Value::Num(2.5, 3)}}, Array{}});
    proto.Append("ficha", Hash{{"c", Value()}, {"d", MakeDate(2024, 2, 29)}});
    proto.Append("malo", "v\xC3");
    for (int k = 6; k < 70; ++k) proto.Append("k" + std::to_string(k), k % 2 ? Value::Num(k / 4.0, 2) : Value(k % 3 == 0));
    const Hash otro{{"x", 1}, {"y", "dos"}, {"z", Array{3}}};
    const struct {
        const char* name;
        std::function<void(Hash&)> propios;
    } cases[] = {
        {"nothing of its own", [](Hash&) {}},
        {"the first and the last", [](Hash& d) {
             d.SetAt(0, "primera");
             d.SetAt(69, Value::Int(-1));
         }},
        {"past the 64th, set backwards", [](Hash& d) {
             // Set in the order 68, 65, 3, yet the text must follow entry order, not the order of
             // the calls.
             d.SetAt(68, "b");
             d.SetAt(65, Value::Num(1e300, 1));
             d.SetAt(3, "c");
         }},
        {"containers of its own", [&](Hash& d) {
             d.SetAt(3, Value(Hash{}));
             Hash o = otro.Derivado();
             o.SetAt(1, "tres");
             d.SetAt(4, Value(Array{o, otro.Derivado()}));
         }},
        {"a hash derived from the same prototype inside", [&](Hash& d) {
             // The inner hash is written while the outer one, from the same prototype, is still
             // half done, so the two must not disturb each other.
             Hash dentro = proto.Derivado();
             dentro.SetAt(2, "dentro");
             d.SetAt(10, dentro);
         }},
        {"every value", [](Hash& d) {
             for (std::size_t i = 0; i < d.size(); ++i) d.SetAt(i, Value::Int(static_cast<std::int64_t>(i)));
         }},
        {"a value set twice, back to the prototype's", [&](Hash& d) {
             // Index 1 ends with the prototype's own value after holding another; no trace of
             // "otro" may remain.
             d.SetAt(1, "otro");
             d.SetAt(1, proto.ValueAt(1));
         }},
    };
    for (const auto& c : cases) {
        Hash d = proto.Derivado();
        c.propios(d);
        Hash segundo = proto.Derivado(1);
        segundo.SetAt(7, "segundo");
        // The same prototype at two depths, and a clone of a derived hash.
        const Value v(Array{d, segundo, Hash{{"nivel", Array{d, d.Clone()}}}, Hash().Derivado()});
        const Value plano = Plano(v);
        for (const bool pretty : {false, true}) {
            EXPECT_EQ(JsonWrite(v, pretty), JsonWrite(plano, pretty)) << c.name << (pretty ? " (pretty)" : "");
            std::string nested;
            // Starting three levels deep changes the indentation of every pretty line after the
            // first, so prototype text laid out for one depth cannot serve at another.
            JsonWriteTo(nested, v, pretty, 3);
            std::string plainNested;
            JsonWriteTo(plainNested, plano, pretty, 3);
            EXPECT_EQ(nested, plainNested) << c.name << (pretty ? " (pretty)" : "");
        }
    }
    // More prototypes in one value than are kept: the rest are written entry by entry.
    Array muchos;
    std::vector<Hash> protos;
    for (int i = 0; i < 100; ++i) protos.push_back(Hash{{"n", i}, {"t", "p" + std::to_string(i)}});
    // Each round goes through all 100 prototypes, so the second returns to each after 99 others.
    // Round 0 replaces "n" and round 1 replaces "t": prototype 5 gives {"n":0,"t":"p5"} and later
    // {"n":5,"t":1}.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        for (const Hash& p : protos) {
            Hash d = p.Derivado();
            d.SetAt(static_cast<std::size_t>(vuelta), vuelta);
            muchos.Add(d);
        }
    }
    EXPECT_EQ(JsonWrite(Value(muchos)), JsonWrite(Plano(Value(muchos))));
    // A derived hash holding itself is cut where a plain one would be.
    Hash yo = otro.Derivado();
    yo.SetAt(0, yo);
    // Plano has to run on otro, before any cycle exists, because it would not return from yo. The
    // self-reference is then put into the plain copy by hand.
    Hash yoPlano = Plano(Value(otro)).AsHash();
    yoPlano.SetAt(0, yoPlano);
    EXPECT_EQ(JsonWrite(Value(yo)), JsonWrite(Value(yoPlano)));
    EXPECT_EQ(JsonWrite(Value(yo), true), JsonWrite(Value(yoPlano), true));
    yo.SetAt(0, Value());  // break the cycles so the hashes are freed
    yoPlano.SetAt(0, Value());
}

// Numbers are written as NumberText gives them, the same double with other decimals and
// the same decimals again included (recent ones are remembered).
TEST(Json, NumbersAreWrittenAsNumberTextGivesThem) {
    // The list gathers rounding ties (2.5 and -1.5 with no decimals), negatives that round to
    // zero, and the extremes of the double range. 1.5 comes with 1, 3 and again 1 decimals, so a
    // remembered text must be matched on its decimals too.
    std::vector<Number> numeros = {
        Number::Int(0), Number::Int(INT64_MIN), Number{true, 3, -5, 0}, Number::Real(2.675, 2),
        Number::Real(2.5, 0), Number::Real(-1.5, 0), Number::Real(-0.4, 0), Number::Real(-0.0, 0),
        Number::Real(-0.0, 2), Number::Real(0.1, 1), Number::Real(0.1, 5), Number::Real(1.5, 1),
        Number::Real(1.5, 3), Number::Real(1.5, 1), Number::Real(1e300, 0), Number::Real(1e300, 2),
        Number::Real(5e-324, 0), Number::Real(5e-324, 330), Number::Real(123456789.125, 2),
        Number::Real(-98765.4321, 4), Number::Real(3.0, 0), Number::Real(1e21, 0), Number::Real(0.30000000000000004, 17),
    };
    std::mt19937_64 rng(31);
    // The fixed seed gives the same numbers on every run. Each turn adds a double made from 64
    // random bits, drawn again if it is NaN or infinite, and one between -50.00 and 149.99, a
    // range small enough to bring repeats.
    for (int i = 0; i < 4000; ++i) {
        double d;
        do {
            const std::uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        numeros.push_back(Number::Real(d, static_cast<int>(rng() % 24)));
        // Values a report holds: cents and millimetres, often the same ones.
        numeros.push_back(Number::Real(static_cast<double>(rng() % 20000) / 100.0 - 50, static_cast<int>(rng() % 4)));
    }
    // The second round writes the whole list again, when some of its numbers may already be
    // remembered; the text must not change.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        Array valores;
        std::string esperado = "[";
        for (const Number& n : numeros) {
            valores.Add(Value(n));
            esperado += (esperado.size() > 1 ? "," : "") + NumberText(n);
        }
        EXPECT_EQ(JsonWrite(Value(valores)), esperado + "]");
    }
    // JSON has no form for NaN or the infinities, so they are written as null.
    EXPECT_EQ(JsonWrite(Value(Array{Value::Num(NAN, 2), Value::Num(INFINITY, 0), Value::Num(-INFINITY, 1)})),
              "[null,null,null]");
}

// Each character that needs care, at every place of texts of every length up to past
// two blocks of sixteen bytes: as a value and as a key.
TEST(Json, TextsAreEscapedWhereverTheCharacterFalls) {
    // Each pair is the raw text and what must be written for it. DEL, the slash and valid
    // non-ASCII characters pass unchanged. For the incomplete and surrogate sequences the expected
    // text comes from RepararUtf8, so the writer has to repair them as that function does.
    const std::pair<std::string, std::string> especiales[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\t", "\\t"}, {"\b", "\\b"}, {"\f", "\\f"},
        {"\r", "\\r"}, {std::string(1, '\0'), "\\u0000"}, {"\x1f", "\\u001F"}, {"\x0b", "\\u000B"},
        {"\x7f", "\x7f"}, {"/", "/"}, {"\u00f1", "\u00f1"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Not UTF-8: U+FFFD instead.
        {"\xFF", "\xEF\xBF\xBD"}, {"\xC3", "\xEF\xBF\xBD"}, {"\xE2\x82", RepararUtf8("\xE2\x82")},
        {"\xED\xA0\x80", RepararUtf8("\xED\xA0\x80")},
    };
    for (const auto& [c, escrito] : especiales) {
        for (std::size_t n = 0; n <= 40; ++n) {
            // The padding letters are ASCII and cannot complete a broken sequence, so it stays
            // broken wherever it falls. With n = 40 the character is tried at 41 places.
            for (std::size_t at = 0; at <= n; ++at) {
                const std::string antes(at, 'a');
                const std::string despues(n - at, 'b');
                const std::string texto = antes + c + despues;
                const std::string json = "\"" + antes + escrito + despues + "\"";
                ASSERT_EQ(JsonWrite(Value(texto)), json) << testing::PrintToString(texto);
                ASSERT_EQ(JsonWrite(Value(Hash{{texto, 1}})), "{" + json + ":1}") << testing::PrintToString(texto);
            }
        }
    }
    // Both kinds of trouble in one text.
    EXPECT_EQ(JsonWrite(Value(std::string("x\xFF\"y\n") + std::string(20, 'z'))),
              "\"x\xEF\xBF\xBD\\\"y\\n" + std::string(20, 'z') + "\"");
}

// A value written into a larger document: appended, and laid out as if that many levels
// deep (the pretty text of the value alone with every line indented that much more).
TEST(Json, WriteToAppendsAsIfNested) {
    const Value v = JsonRead(R"({"a":[1,{"b":[],"c":{}},[[2]]],"d":"x"})").value;
    for (const std::size_t levels : {0u, 1u, 2u, 5u}) {
        std::string out = "prefijo";
        JsonWriteTo(out, v, true, levels);
        std::string esperado = "prefijo";
        // Line breaks inside strings are escaped, so each raw one here belongs to the layout and
        // takes 2 * levels more spaces. The first line gets none, as it continues what is already
        // in the buffer.
        for (const char c : JsonWrite(v, true)) {
            esperado += c;
            if (c == '\n') esperado += std::string(2 * levels, ' ');
        }
        EXPECT_EQ(out, esperado) << levels;
        // Compact output has no lines to indent, so the level must make no difference.
        out = "[";
        JsonWriteTo(out, v, false, levels);
        EXPECT_EQ(out, "[" + JsonWrite(v)) << levels;
    }
}

}  // namespace
}  // namespace qv
