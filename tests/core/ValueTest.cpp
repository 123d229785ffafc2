/*
 * Exercises the value type and its array and hash containers: kinds and neutral reads, copying and
 * sharing, hash order and lookup, hashes derived from a prototype, callables, objects and deep
 * equality. The tests share no state beyond the small object type below, so they can run in any
 * order. Several of them change one handle and read the result through another, which separates
 * shared storage from copied storage.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Value.h"
#include "tests/support/ValueAssert.h"

namespace qv {
namespace {

struct Thing : TObject {
    int n = 7;
};

TEST(Value, KindsAndTypedAccess) {
    EXPECT_EQ(Value().kind(), Kind::Nil);
    EXPECT_EQ(Value(true).kind(), Kind::Logical);
    EXPECT_EQ(Value(3).kind(), Kind::Number);
    EXPECT_EQ(Value("x").kind(), Kind::String);
    EXPECT_EQ(Value(std::string("x")).kind(), Kind::String);
    EXPECT_EQ(Value(MakeDate(2026, 1, 2)).kind(), Kind::Date);
    EXPECT_EQ(Value(Date{}).kind(), Kind::Date);  // the empty date is still a date
    EXPECT_EQ(Value(Timestamp{5}).kind(), Kind::Timestamp);
    EXPECT_EQ(Value(Array()).kind(), Kind::Array);
    EXPECT_EQ(Value(Hash()).kind(), Kind::Hash);
    EXPECT_EQ(Value(Callable([](std::span<const Value>) { return Value(1); })).kind(), Kind::Callable);
    EXPECT_EQ(Value(std::make_shared<Thing>()).kind(), Kind::Object);
    // A null object pointer collapses to Nil, so not every value built from a shared_ptr reports
    // Kind::Object.
    EXPECT_EQ(Value(std::shared_ptr<Thing>()).kind(), Kind::Nil);
    // Other kinds answer neutral values.
    EXPECT_EQ(Value("x").AsNumber().i, 0);
    EXPECT_EQ(Value(5).AsStringView(), "");
    EXPECT_TRUE(Value(5).AsHash().empty());
    EXPECT_EQ(KindName(Kind::Timestamp), std::string("timestamp"));
}

TEST(Value, StringsShortAndLongCopyAndMove) {
    const std::string longText(1000, 'x');
    Value a(longText);
    Value b = a;
    Value c("corto");
    Value d = std::move(c);
    // The moved-from value must be Nil, a firmer promise than the valid but unspecified state the
    // standard library leaves in a moved-from string.
    EXPECT_TRUE(c.IsNil());
    EXPECT_EQ(b.AsStringView(), longText);
    EXPECT_EQ(d.AsStringView(), "corto");
    // Overwriting the source of the copy must leave b's 1000 characters intact.
    a = Value(1);
    EXPECT_EQ(b.AsStringView(), longText);
    // The explicit length carries the NUL inside the text. Without it the view would stop at the
    // NUL and hold one character instead of three.
    Value e(std::string_view("a\0b", 3));
    EXPECT_EQ(e.AsStr().size(), 3u);
    b = b;  // self-assignment keeps the text
    EXPECT_EQ(b.AsStringView(), longText);
}

TEST(Value, ArraysAndHashesAreSharedUntilCloned) {
    Array options;
    Value holder1(options);
    Value holder2 = holder1;
    holder1.ArrayPtr()->Add(1);
    EXPECT_EQ(holder2.AsArray().size(), 1u);  // both holders see the change
    EXPECT_EQ(options.size(), 1u);

    Array copy = options.Clone();
    copy.Add(2);
    EXPECT_EQ(options.size(), 1u);
    EXPECT_FALSE(copy.SameAs(options));

    Hash inner{{"k", 1}};
    Hash outer{{"inner", inner}};
    Hash shallow = outer.Clone();
    shallow.Set("extra", true);
    // The write goes through the clone's handle to the nested hash and is read back through inner,
    // so 1 becomes 2 for every holder.
    shallow.Get("inner").AsHash().Set("k", 2);
    EXPECT_FALSE(outer.Has("extra"));
    EXPECT_EQ(inner.Get("k").AsNumber().i, 2);  // a shallow copy shares nested containers
}

TEST(Value, HashKeepsInsertionOrderAndExactKeys) {
    Hash h;
    h.Set("b", 1).Set("a", 2).Set("B", 3);
    h.Set("b", 4);  // replaced in place
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h.KeyAt(0), "b");
    EXPECT_EQ(h.ValueAt(0).AsNumber().i, 4);
    EXPECT_EQ(h.KeyAt(2), "B");
    // Lookup is case-sensitive: "a" and "B" are present, yet "A" is not found.
    EXPECT_EQ(h.Find("A"), nullptr);
    EXPECT_TRUE(h.Remove("a"));
    EXPECT_FALSE(h.Remove("a"));
    // With "a" gone, "B" moves from position 2 to 1, so positions taken before a removal can't be
    // reused after it.
    EXPECT_EQ(h.KeyAt(1), "B");
    h["nuevo"] = "x";
    EXPECT_EQ(h.KeyAt(2), "nuevo");
    const Value def("defecto");
    EXPECT_EQ(h.Get("missing", def).AsStringView(), "defecto");
}

TEST(Value, LargeHashesLookUpThroughTheirIndex) {
    Hash h;
    const int n = 2000;
    for (int i = 0; i < n; ++i) h.Set("clave_larga_numero_" + std::to_string(i), i);
    // Removes 286 of the 2000 keys (0, 7, up to 1995). Each removal shifts the later entries down,
    // so an index left with old positions would miss keys or return a neighbour's value, which the
    // next loop checks key by key.
    for (int i = 0; i < n; i += 7) h.Remove("clave_larga_numero_" + std::to_string(i));
    for (int i = 0; i < n; ++i) {
        const Value* v = h.Find("clave_larga_numero_" + std::to_string(i));
        if (i % 7 == 0) {
            EXPECT_EQ(v, nullptr) << i;
        } else {
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(v->AsNumber().i, i);
        }
    }
    // Order survives removals and re-indexing.
    EXPECT_EQ(h.KeyAt(0), "clave_larga_numero_1");
    // Key 1999 is not a multiple of 7, so it survives as the last of 1714 entries, and the clone
    // must find it too.
    Hash copy = h.Clone();
    EXPECT_EQ(copy.Find("clave_larga_numero_1999")->AsNumber().i, 1999);
}

TEST(Value, ReservedHashesFindEveryEntry) {
    // No room, too little room (4 and 9) and more than enough (40) for the 12 entries. Looking up
    // every earlier key after each insertion shows at which size an entry gets lost.
    for (std::size_t reserve : {0u, 4u, 9u, 40u}) {
        Hash h;
        h.reserve(reserve);
        for (int i = 0; i < 12; ++i) {
            h.Set("k" + std::to_string(i), i);
            for (int j = 0; j <= i; ++j) ASSERT_NE(h.Find("k" + std::to_string(j)), nullptr) << reserve << " " << i << " " << j;
        }
        Hash copy;
        copy.reserve(reserve);
        for (const Hash::Entry& e : h) copy.Append(e);
        EXPECT_VALUE_EQ(Value(copy), Value(h));
        EXPECT_EQ(copy.Find("k11")->AsNumber().i, 11);
    }
}

// Records built per row from one prototype: each reads the prototype's entries and keeps
// only what was set on it, whatever is done to it afterwards.
TEST(Value, DerivedHashesReadTheirPrototypeAndChangeAlone) {
    // Scanned, indexed, and with positions past 64 (own values found by search).
    for (int n : {4, 20, 70}) {
        SCOPED_TRACE(n);
        Hash proto;
        for (int i = 0; i < n; ++i) proto.Append("clave" + std::to_string(i), i);
        // An independent copy, so the expected hashes and the final check on the prototype don't
        // depend on proto itself.
        const Hash original = proto.Clone();
        // Builds a plain hash to compare with. With n = 4, the changes {1, "otra vez"} and {3, 33}
        // give 0, "otra vez", 2, 33 in the original key order.
        const auto Expected = [&](std::initializer_list<std::pair<int, Value>> cambios) {
            Hash e = original.Clone();
            for (const auto& [i, v] : cambios) e.Set("clave" + std::to_string(i), v);
            return e;
        };

        Hash a = proto.Derivado(2);
        Hash b = proto.Derivado();
        a.SetAt(1, "uno");
        a.Set("clave3", 33);
        // Setting position 1 again must replace the value already set, so a still holds changes at
        // two positions only.
        a.SetAt(1, "otra vez");
        b.Set("clave0", true);
        EXPECT_VALUE_EQ(Value(a), Value(Expected({{1, "otra vez"}, {3, 33}})));
        EXPECT_VALUE_EQ(Value(b), Value(Expected({{0, true}})));
        EXPECT_EQ(a.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(a.KeyAt(3), "clave3");
        EXPECT_EQ(a.IndexOf("clave3"), 3);
        EXPECT_EQ(a.Get("clave3").AsNumber().i, 33);
        EXPECT_EQ(a.Get("clave2").AsNumber().i, 2);
        EXPECT_EQ(a.Find("falta"), nullptr);
        std::vector<std::string> claves;
        // Iteration must visit all n entries, the prototype's as well as the two changed here.
        for (const Hash::Entry& e : a) claves.push_back(e.key.str());
        EXPECT_EQ(claves.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(claves.back(), "clave" + std::to_string(n - 1));

        // A reference read stays valid while more values are set (room was asked for).
        const Value& leido = a.Get("clave1");
        // A clone of a derived hash takes the values set so far, then the two diverge: position 0
        // changes in c alone.
        Hash c = a.Clone();
        c.SetAt(0, "c");
        EXPECT_EQ(leido.AsStringView(), "otra vez");
        EXPECT_VALUE_EQ(Value(c), Value(Expected({{0, "c"}, {1, "otra vez"}, {3, 33}})));
        EXPECT_VALUE_EQ(Value(a), Value(Expected({{1, "otra vez"}, {3, 33}})));

        // Growing, shrinking and writing through references give it entries of its own.
        a.Set("nueva", "n");
        b.Remove("clave1");
        Hash d = proto.Derivado();
        d["clave2"] = "escrito";
        *d.Find("clave0") = 100;
        Hash f = proto.Derivado();
        f.clear();
        EXPECT_TRUE(f.empty());
        Hash esperado = Expected({{1, "otra vez"}, {3, 33}});
        esperado.Set("nueva", "n");
        EXPECT_VALUE_EQ(Value(a), Value(esperado));
        EXPECT_EQ(a.Get("nueva").AsStringView(), "n");
        esperado = Expected({{0, true}});
        esperado.Remove("clave1");
        EXPECT_VALUE_EQ(Value(b), Value(esperado));
        // The removal moved "clave2" from position 2 to 1, and lookup by key must follow it.
        EXPECT_EQ(b.Get("clave2").AsNumber().i, 2);
        EXPECT_VALUE_EQ(Value(d), Value(Expected({{0, 100}, {2, "escrito"}})));

        // None of it reached the prototype, which outlives nothing it lends.
        EXPECT_VALUE_EQ(Value(proto), Value(original));
        Hash g = proto.Derivado();
        // With n = 70 this is position 69, past 64, and the second set has to find the value
        // stored by the first.
        g.SetAt(n - 1, "antes");
        g.SetAt(n - 1, "fin");
        // Replacing the proto handle must not end the life of the entries g still reads: "clave0"
        // comes from the prototype, the last key from g.
        proto = Hash();
        EXPECT_EQ(g.Get("clave0").AsNumber().i, 0);
        EXPECT_EQ(g.Get("clave" + std::to_string(n - 1)).AsStringView(), "fin");
    }
}

TEST(Value, CallablesAndObjects) {
    int calls = 0;
    Value fn(Callable([&calls](std::span<const Value> args) {
        ++calls;
        return Value(static_cast<long long>(args.size()));
    }));
    const Value args[] = {1, 2, 3};
    EXPECT_EQ(fn.Call(args).AsNumber().i, 3);
    EXPECT_EQ(calls, 1);
    // Calling a value that isn't callable yields Nil.
    EXPECT_TRUE(Value(5).Call(args).IsNil());

    auto thing = std::make_shared<Thing>();
    Value o(thing);
    EXPECT_EQ(o.AsObjectOf<Thing>()->n, 7);
    EXPECT_EQ(thing.use_count(), 2);
    // Assigning over the value releases its share of the object, so the count falls from 2 to 1.
    o = Value();
    EXPECT_EQ(thing.use_count(), 1);
}

TEST(Value, DeepEqualsComparesKindsDecimalsAndOrder) {
    EXPECT_VALUE_EQ(Value::Num(12.5, 2), Value::Num(12.5, 2));
    EXPECT_FALSE(DeepEquals(Value::Num(12.5, 2), Value::Num(12.5, 1)));
    // Equal amounts still differ when one is an integer and the other a decimal number with 0
    // decimals.
    EXPECT_FALSE(DeepEquals(Value(1), Value::Num(1.0, 0)));
    EXPECT_FALSE(DeepEquals(Value(Hash{{"a", 1}, {"b", 2}}), Value(Hash{{"b", 2}, {"a", 1}})));
    EXPECT_VALUE_EQ(Value(Array{1, "x", Hash{{"k", Date{}}}}), Value(Array{1, "x", Hash{{"k", Date{}}}}));
}

}  // namespace
}  // namespace qv
