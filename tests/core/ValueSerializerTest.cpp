#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Json.h"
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

// Records as a page holds them: a few kinds, each with its own keys, interleaved.
Hash Record(int keys, int id, const std::string& texto, const Value& y) {
    Hash h;
    h.reserve(static_cast<std::size_t>(keys));
    h.Append("id", "tabla_detail_r" + std::to_string(id));
    h.Append("tipo", keys == 57 ? "texto" : keys == 28 ? "rectangulo" : "linea");
    h.Append("y", y);
    h.Append("texto", texto);
    for (int k = 4; k < keys; ++k) {
        const std::string key = "attr" + std::to_string(k);
        switch (k % 4) {
            case 0: h.Append(key, Value::Num(1.5 * k, 2)); break;
            case 1: h.Append(key, "#00" + std::to_string(k)); break;
            case 2: h.Append(key, k % 3 == 0); break;
            default: h.Append(key, Value::Int(k)); break;
        }
    }
    return h;
}

Value Roundtrip(const Value& v) {
    const DeserializeResult r = DeserializeValue(SerializeValue(v));
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
}

// The very same value: kinds, keys in order, and scalars as SameScalar tells them apart
// (DeepEquals takes -0 for 0 and 1 for 1.0).
::testing::AssertionResult MismoValor(const Value& a, const Value& b, const std::string& donde = "") {
    if (a.kind() != b.kind()) return ::testing::AssertionFailure() << donde << ": another kind";
    if (const Array* x = a.ArrayPtr()) {
        const Array& y = *b.ArrayPtr();
        if (x->size() != y.size()) return ::testing::AssertionFailure() << donde << ": another size";
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (auto r = MismoValor((*x)[i], y[i], donde + "[" + std::to_string(i) + "]"); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (const Hash* x = a.HashPtr()) {
        const Hash& y = *b.HashPtr();
        if (x->size() != y.size()) return ::testing::AssertionFailure() << donde << ": another size";
        for (std::size_t i = 0; i < x->size(); ++i) {
            const std::string aqui = donde + "." + x->KeyAt(i).str();
            if (x->KeyAt(i) != y.KeyAt(i)) return ::testing::AssertionFailure() << aqui << ": another key";
            if (auto r = MismoValor(x->ValueAt(i), y.ValueAt(i), aqui); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (SameScalar(a, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << donde << ": " << JsonWrite(a) << " is not " << JsonWrite(b);
}

TEST(ValueSerializer, InterleavedRecordKindsRoundTripWithTheirChanges) {
    // Random edits on top of the repeating values: some records equal their predecessor
    // of the same kind, others change a value of any kind, into any other kind.
    const Value pool[] = {Value(), true, false, Value::Int(7), Value::Num(7, 0), Value::Num(7, 2),
                          "corto", std::string("con\0nul", 7), std::string(60, 'x'), MakeDate(2024, 2, 29),
                          MakeTimestamp(MakeDate(2026, 8, 30), 14, 5, 9, 1), Value(Array{1, "a"}),
                          Value(Hash{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}})};
    std::mt19937 rng(2024);
    const int kinds[] = {57, 28, 57, 57, 27, 4};
    Array objetos;
    for (int i = 0; i < 600; ++i) {
        const int keys = kinds[i % 6];
        const std::string texto = i % 5 == 0 ? "Texto " + std::to_string(i) : "igual";
        Hash h = Record(keys, i / 3, texto, Value::Num(96.5 + i / 6, 2));
        for (int edits = static_cast<int>(rng() % 4); edits > 0; --edits) {
            h.ValueAt(rng() % static_cast<unsigned>(keys)) = pool[rng() % std::size(pool)];
        }
        objetos.Add(h);
    }
    const Value page(Hash{{"objetos", objetos}, {"numero", 3}});
    EXPECT_VALUE_EQ(Roundtrip(page), page);
}

TEST(ValueSerializer, AValueThatChangesInAnyWayIsWrittenAgain) {
    // One entry of consecutive records of a shape takes these values in turn; equal
    // numbers of another exactness or decimals, -0 and texts that differ after a NUL
    // must not be taken for the value before, nor one container held by two records.
    const Value lista(Array{1, 2});
    const Value ficha(Hash{{"x", 1}});
    const Value steps[] = {lista, lista, ficha, ficha,
                           Value::Int(1), Value::Num(1, 0), Value::Num(1, 2), Value::Num(1, 2), Value::Int(1),
                           Value::Num(0, 0), Value::Num(-0.0, 0), Value::Num(NAN, 1), Value::Num(NAN, 1),
                           "1", std::string("1\0a", 3), std::string("1\0b", 3), Value(),
                           Value(Hash{{"x", 1}}), Value(Hash{{"x", 1}}), Value(Array{}), Value(Array{}),
                           false, true, Value(), MakeDate(2024, 1, 1), MakeDate(2024, 1, 2),
                           Value(Timestamp{0}), Value(Timestamp{1}),
                           Callable([](std::span<const Value>) { return Value(); }), Value::Int(1)};
    Array written;
    Array expected;
    for (const Value& v : steps) {
        Hash h{{"id", "r"}, {"a", 1}, {"b", v}, {"c", 2}, {"d", 3}};
        written.Add(h);
        expected.Add(Hash{{"id", "r"}, {"a", 1}, {"b", v.IsCallable() ? Value() : v}, {"c", 2}, {"d", 3}});
    }
    const Value back = Roundtrip(Value(written));
    ASSERT_VALUE_EQ(back, Value(expected));
    const Array& got = *back.ArrayPtr();
    for (std::size_t i = 1; i < got.size(); ++i) {
        const Value& b = got[i].HashPtr()->Get("b");
        const Value& before = got[i - 1].HashPtr()->Get("b");
        // DeepEquals takes -0 for 0.
        EXPECT_EQ(std::signbit(b.AsDouble()), std::signbit(steps[i].AsDouble())) << i;
        if (b.IsArray() && before.IsArray()) {
            EXPECT_FALSE(b.ArrayPtr()->SameAs(*before.ArrayPtr())) << i;
        }
        if (b.IsHash() && before.IsHash()) {
            EXPECT_FALSE(b.HashPtr()->SameAs(*before.HashPtr())) << i;
        }
    }
}

// Rows' records derived from one prototype are written as the plain records they stand
// for, interleaved with plain records of the same keys.
TEST(ValueSerializer, DerivedRecordsRoundTripAsPlainOnes) {
    const Hash proto = Record(57, 0, "igual", Value::Num(96.5, 2));
    Array derivados;
    Array planos;
    for (int i = 0; i < 40; ++i) {
        Hash d = i % 3 == 0 ? proto.Clone() : proto.Derivado(3);
        d.SetAt(static_cast<std::size_t>(i % 57), "fila " + std::to_string(i));
        if (i % 4 == 0) d.SetAt(5, Value::Num(i, 2));
        derivados.Add(d);
        Hash p = proto.Clone();
        p.SetAt(static_cast<std::size_t>(i % 57), "fila " + std::to_string(i));
        if (i % 4 == 0) p.SetAt(5, Value::Num(i, 2));
        planos.Add(p);
    }
    const Value leido = Roundtrip(Value(Hash{{"objetos", derivados}}));
    EXPECT_VALUE_EQ(leido, Value(Hash{{"objetos", planos}}));
}

// Records derived from several prototypes of one key sequence (columns of a table),
// and from one of the same size with another key, interleaved: written byte for byte as
// the plain records they stand for, whichever values each sets and whether they equal
// their prototype's, the other prototype's or the record before.
TEST(ValueSerializer, RecordsOfSeveralPrototypesAreWrittenAsPlainOnes) {
    std::vector<Hash> protos;
    for (int c = 0; c < 3; ++c) {
        Hash p = Record(57, 0, "igual", Value::Num(96.5, 2));
        if (c > 0) p.SetAt(10, "#col" + std::to_string(c));  // a value one column changes
        if (c == 2) p.SetAt(20, Value::Num(3, 1));
        protos.push_back(p);
    }
    Hash otraClave = Record(57, 0, "igual", Value::Num(96.5, 2));
    otraClave = [&] {
        Hash h;
        for (std::size_t i = 0; i < otraClave.size(); ++i) {
            h.Append(i == 30 ? Str("distinta") : otraClave.KeyAt(i), otraClave.ValueAt(i));
        }
        return h;
    }();
    protos.push_back(otraClave);
    const Value pool[] = {"fila", Value::Num(96.5, 2), "#col1", "#col2", Value::Num(3, 1), Value(), "igual",
                          Value::Int(5), std::string(40, 'z')};
    std::mt19937 rng(77);
    Array derivados;
    Array planos;
    for (int i = 0; i < 400; ++i) {
        const Hash& proto = protos[rng() % protos.size()];
        Hash d = proto.Derivado(2);
        for (int k = static_cast<int>(rng() % 5); k > 0; --k) {
            // Positions the prototypes differ at come up often.
            const std::size_t pos = rng() % 2 ? std::size_t{10} + 10 * (rng() % 3) : rng() % 57;
            d.SetAt(pos, pool[rng() % std::size(pool)]);
        }
        derivados.Add(d);
        Hash plano;
        for (const Hash::Entry& e : d) plano.Append(e.key, e.value);
        planos.Add(plano);
    }
    const Value pagina(Hash{{"objetos", derivados}});
    const Value equivalente(Hash{{"objetos", planos}});
    EXPECT_EQ(SerializeValue(pagina), SerializeValue(equivalente));
    EXPECT_VALUE_EQ(Roundtrip(pagina), equivalente);
}

TEST(ValueSerializer, HashesOfAShapeInsideEachOther) {
    // Each record holds a hash of its own keys, which holds another: the inner ones are
    // written before the outer ones are complete.
    auto nido = [](int i) {
        Hash inner{{"a", i % 2}, {"b", "x"}, {"c", Value()}, {"d", 1}};
        Hash middle{{"a", 1}, {"b", i % 3 == 0 ? "y" : "x"}, {"c", inner}, {"d", 1}};
        return Hash{{"a", 1}, {"b", "x"}, {"c", middle}, {"d", i}};
    };
    Array records;
    for (int i = 0; i < 12; ++i) records.Add(nido(i));
    const Hash third{{"a", 1}, {"b", 2}, {"c", 3}, {"d", nido(3)}};
    records.Add(Hash{{"a", nido(1)}, {"b", nido(2)}, {"c", third}, {"d", 0}});
    EXPECT_VALUE_EQ(Roundtrip(Value(records)), Value(records));
}

TEST(ValueSerializer, AKeyAppendedTwiceReadsBackAsSetWouldKeepIt) {
    // Append trusts its caller; a slip must not make the page unreadable.
    Hash twice;
    twice.Append("a", 1).Append("b", 2).Append("a", 3).Append("c", 4).Append("d", 5);
    const Hash next{{"a", 3}, {"b", 2}, {"c", 4}, {"d", 6}};
    const Value back = Roundtrip(Value(Array{twice, next, twice}));
    const Value once(Hash{{"a", 3}, {"b", 2}, {"c", 4}, {"d", 5}});
    EXPECT_VALUE_EQ(back, Value(Array{once, next, once}));
}

TEST(ValueSerializer, KeysThatShareAHashAreToldApart) {
    // Two keys with the same hash give two key sequences with the same hash as well.
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string x;
    std::string y;
    for (int i = 0; y.empty(); ++i) {
        std::string key = "k" + std::to_string(i);
        const auto [at, fresh] = seen.emplace(Str::HashBytes(key), key);
        if (!fresh) {
            x = at->second;
            y = key;
        }
    }
    const Value page(Array{Hash{{x, 1}, {"b", 2}, {"c", 3}, {"d", 4}},
                           Hash{{y, 1}, {"b", 2}, {"c", 3}, {"d", 4}},
                           Hash{{"a", 0}, {y, 1}, {"c", 3}, {"d", 4}},
                           Hash{{"a", 0}, {x, 1}, {"c", 3}, {"d", 4}}});
    EXPECT_VALUE_EQ(Roundtrip(page), page);
}

TEST(ValueSerializer, OnlyHashesOfFourTo1024KeysAreWrittenAsChanges) {
    // A second equal record costs its shape's number and bitmap; outside the bounds it is
    // written in full, at least a key and a value tag per entry.
    for (const std::size_t keys : {3u, 4u, 8u, 9u, 1024u, 1025u}) {
        Hash h;
        for (std::size_t k = 0; k < keys; ++k) {
            h.Append("k" + std::to_string(k), Value::Int(static_cast<std::int64_t>(k)));
        }
        Hash changed = h.Clone();
        changed.ValueAt(keys - 1) = "otro";
        const Value one(Array{h});
        const Value three(Array{h, h.Clone(), changed});
        const std::size_t first = SerializeValue(one).size();
        const std::size_t second = SerializeValue(Value(Array{h, h.Clone()})).size() - first;
        if (keys >= 4 && keys <= 1024) {
            EXPECT_EQ(second, 2 + (keys + 7) / 8) << keys;
        } else {
            EXPECT_GT(second, 2 * keys) << keys;
        }
        const Value back = Roundtrip(three);
        EXPECT_VALUE_EQ(back, three) << keys;
        // The equal record read back is a hash of its own.
        Hash read = back.ArrayPtr()->items()[0].AsHash();
        read.ValueAt(0) = "cambiado";
        EXPECT_VALUE_EQ(back.ArrayPtr()->items()[1], Value(h)) << keys;
    }
}

TEST(ValueSerializer, SimilarRecordsCostOnlyWhatChanges) {
    Array objetos;
    std::size_t varying = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string texto = "Cliente numero " + std::to_string(i * 7919);
        objetos.Add(Record(57, i, texto, Value::Num(96.5 + 14.25 * i, 2)));
        varying += texto.size() + ("tabla_detail_r" + std::to_string(i)).size();
    }
    const Value page(Hash{{"objetos", objetos}});
    const std::string bytes = SerializeValue(page);
    // Past the first record: the two texts, the number and about 16 bytes of framing.
    // Writing every entry again took over 300 bytes a record.
    EXPECT_LT(bytes.size(), varying + 200 * 28 + 600);
    EXPECT_VALUE_EQ(DeserializeValue(bytes).value, page);
}

// Records of a shape read back share the values they have in common with its first
// record. A page's texts are patched record by record once read, keys are added and
// removed: whichever record changes, and however, the others stay as they were written.
TEST(ValueSerializer, ChangingARecordReadBackChangesNoOther) {
    Array objetos;
    for (int i = 0; i < 8; ++i) {
        Hash h = Record(i % 2 ? 70 : 57, i / 2, i < 5 ? "igual" : "otro " + std::to_string(i), Value::Num(96.5 + i / 3, 2));
        if (i == 6) h.SetAt(66 % h.size(), Array{1, 2});
        objetos.Add(h);
    }
    const struct {
        const char* name;
        std::function<void(Hash&)> cambio;
    } cambios[] = {
        {"a text patched", [](Hash& h) { h.Set("texto", "parcheado"); }},
        {"a value set in place", [](Hash& h) { h.ValueAt(3) = Value::Int(-1); }},
        {"a value near the end (past the 64th of 70)", [](Hash& h) { h.SetAt(h.size() - 2, "lejos"); }},
        {"a key removed", [](Hash& h) { h.Remove("y"); }},
        {"a key added", [](Hash& h) { h.Set("nueva", 1); }},
        {"emptied", [](Hash& h) { h.clear(); }},
    };
    for (const auto& c : cambios) {
        for (std::size_t k = 0; k < objetos.size(); ++k) {
            const Value leido = Roundtrip(Value(objetos));
            Hash record = leido.ArrayPtr()->items()[k].AsHash();
            c.cambio(record);
            Hash esperado = objetos[k].AsHash().Clone();
            c.cambio(esperado);
            EXPECT_TRUE(MismoValor(Value(record), Value(esperado))) << c.name << ", record " << k;
            for (std::size_t j = 0; j < objetos.size(); ++j) {
                if (j == k) continue;
                EXPECT_TRUE(MismoValor(leido.ArrayPtr()->items()[j], objetos[j]))
                    << c.name << ", record " << k << " changed " << j;
            }
        }
    }
}

// Records of 70 and 200 keys (past the positions a derived hash looks up by bits) whose
// changes go from none to every value and back, through values equal to the first
// record's, containers that become scalars again, and every kind of scalar.
TEST(ValueSerializer, WideRecordsRoundTripWhateverTheyChange) {
    const Value pool[] = {Value(), true, Value::Int(7), Value::Num(7, 0), Value::Num(7, 2), Value::Num(-0.0, 0),
                          Value::Num(0, 0), Value::Num(1e300, 3), "corto", "t\u00e9xto \"x\" \\ \t", std::string(40, 'z'),
                          std::string("con\0nul", 7), MakeDate(2024, 2, 29), Value(Timestamp{1}),
                          Value(Array{1, "a"}), Value(Array{}), Value(Hash{{"a", 1}})};
    // Values changed per record, in turn.
    const std::size_t cambios[] = {0, 1, 3, 17, 40, 1000, 2, 0, 16, 17, 0, 5, 1000, 1000, 1, 0};
    for (const int keys : {70, 200}) {
        std::mt19937 rng(static_cast<unsigned>(keys));
        const Hash primero = Record(keys, 0, "igual", Value::Num(96.5, 2));
        Hash actual = primero.Clone();
        Array objetos{primero};
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            for (const std::size_t n : cambios) {
                for (std::size_t k = 0; k < std::min<std::size_t>(n, static_cast<std::size_t>(keys)); ++k) {
                    const std::size_t at = n >= 1000 ? k : rng() % static_cast<std::size_t>(keys);
                    // Back to the first record's value now and then.
                    actual.SetAt(at, rng() % 4 == 0 ? primero.ValueAt(at) : pool[rng() % std::size(pool)]);
                }
                objetos.Add(actual.Clone());
            }
        }
        EXPECT_TRUE(MismoValor(Roundtrip(Value(objetos)), Value(objetos))) << keys << " keys";
    }
}

// A record holding a hash of its own keys: that hash becomes the shape's last one
// before the record's other values are read, yet those that stay as they were come from
// the record before it.
TEST(ValueSerializer, AHashOfTheSameShapeInsideARecordLeavesItsOtherValuesAlone) {
    for (const int keys : {5, 70}) {
        const Hash r0 = Record(keys, 0, "igual", 1);
        Hash r1 = r0.Clone();
        r1.SetAt(3, "propio");                                // a value of its own, after the nested one
        r1.SetAt(static_cast<std::size_t>(keys - 1), "fin");  // and the last
        Hash dentro = r0.Clone();
        for (std::size_t i = 0; i < dentro.size(); ++i) dentro.SetAt(i, Value::Int(static_cast<std::int64_t>(i) + 100));
        Hash r2 = r1.Clone();
        r2.SetAt(1, dentro);
        Hash r3 = r2.Clone();
        r3.SetAt(1, "otra vez texto");
        const Value page(Array{r0, r1, r2, r3, r1.Clone()});
        EXPECT_TRUE(MismoValor(Roundtrip(page), page)) << keys << " keys";
    }
}

TEST(ValueSerializer, HostileChangeRecordsAreRefused) {
    // A four-key hash (shape 0) with keys a, b, c, d and nil values; and one of nine keys.
    const std::string four("\x09\x04\x00\x01" "a\x00\x00\x01" "b\x00\x00\x01" "c\x00\x00\x01" "d\x00", 18);
    std::string nine("\x09\x09", 2);
    for (char k = 'a'; k < 'j'; ++k) nine += std::string("\x00\x01", 2) + k + std::string("\x00", 1);
    const struct {
        std::string body;
        const char* error;
    } cases[] = {
        {std::string("\x0b\x00\x00", 3), "bad shape reference"},
        {"\x08\x02" + four + std::string("\x0b\x01\x00", 3), "bad shape reference"},
        // A hash refers to its own shape before it is complete.
        {std::string("\x09\x04\x00\x01" "a\x0b\x00\x00\x00\x00\x00\x00", 12), "bad shape reference"},
        {"\x08\x02" + nine + std::string("\x0b\x00\x00", 3), "truncated shape bitmap"},
        {"\x08\x02" + four + std::string("\x0b\x00", 2), "truncated shape bitmap"},
        {"\x08\x02" + four + std::string("\x0b\x00\x10", 3), "bad shape bitmap"},
        {"\x08\x02" + four + std::string("\x0b\x00\x01", 3), "truncated value"},
        {"\x08\x02" + four + std::string("\x0b\x80", 2), "truncated number"},
        // Keys a, b, a, c.
        {std::string("\x09\x04\x00\x01" "a\x00\x00\x01" "b\x00\x01\x02\x00\x00\x01" "c\x00", 17),
         "duplicate key"},
        // The shape's last hash holds an array under "a", which the change leaves alone.
        {std::string("\x08\x02\x09\x04\x00\x01" "a\x08\x00\x00\x01" "b\x00\x00\x01" "c\x00\x00\x01"
                     "d\x00\x0b\x00\x00", 24),
         "delta keeps a container"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeserializeValue(Envelope(c.body)).error, c.error) << testing::PrintToString(c.body);
    }
    // Fewer than four keys are not a shape: a repeated key keeps its last value, as always.
    const std::string twice("\x09\x02\x00\x01" "a\x03\x02\x00\x01\x03\x04\x00", 12);
    const DeserializeResult small = DeserializeValue(Envelope(twice));
    ASSERT_TRUE(small.ok) << small.error;
    EXPECT_VALUE_EQ(small.value, Value(Hash{{"a", 2}}));
}

TEST(ValueSerializer, MutatedPagesNeverCrashAndWhatDecodesRoundTrips) {
    Array objetos;
    for (int i = 0; i < 12; ++i) {
        objetos.Add(Record(i % 3 == 0 ? 9 : 5, i, i % 2 ? "a" : "b", i));
        objetos.Add(Hash{{"a", i}, {"b", Array{i}}, {"c", Record(5, i, "n", 1)}, {"d", "x"}});
    }
    // Records past 64 keys, with few and with many changes, and records of a shape inside
    // records of that shape.
    Array anchos;
    Hash ancho = Record(70, 0, "igual", 1);
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < (i % 3 == 0 ? 30 : 2); ++k) ancho.SetAt(static_cast<std::size_t>((i * 7 + k * 5) % 70), Value::Int(i + k));
        Hash escrito = ancho.Clone();
        if (i % 4 == 1) escrito.SetAt(2, Record(70, i, "dentro", i));
        anchos.Add(escrito);
    }
    for (const Value& pagina : {Value(objetos), Value(anchos)}) {
        const std::string whole = SerializeValue(pagina);
        const std::string body = whole.substr(12, whole.size() - 20);
        // Every body cut short is refused by the decoder itself, sealed as it is.
        for (std::size_t n = 0; n < body.size(); ++n) {
            ASSERT_FALSE(DeserializeValue(Envelope(body.substr(0, n))).ok) << n;
        }
        std::mt19937 rng(99);
        int decoded = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string bad = body;
            for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
                const std::size_t at = rng() % bad.size();
                switch (rng() % 3) {
                    case 0: bad[at] = static_cast<char>(rng() % 16); break;
                    case 1: bad.erase(at, 1 + rng() % 4); break;
                    default: bad.insert(at, 1, static_cast<char>(rng() % 16)); break;
                }
                if (bad.empty()) bad = "\x00";
            }
            const DeserializeResult r = DeserializeValue(Envelope(bad));
            if (!r.ok) {
                EXPECT_FALSE(r.error.empty());
                continue;
            }
            ++decoded;
            const DeserializeResult again = DeserializeValue(SerializeValue(r.value));
            ASSERT_TRUE(again.ok) << again.error;
            ASSERT_TRUE(MismoValor(again.value, r.value));
        }
        EXPECT_GT(decoded, 100);  // the mutations reach past the first refusal
    }
}

}  // namespace
}  // namespace qv
