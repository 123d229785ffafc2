#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

// What a lookup may write in a hash: its scan count and its index.
struct HashTestAccess {
    struct Estado {
        std::uint32_t scans = 0;
        std::vector<std::uint32_t> index;
        std::size_t indexed = 0;
        bool operator==(const Estado&) const = default;
    };
    static Estado De(const HashRep& r) { return Estado{r.scans, r.index, r.indexed}; }
    // The hash's own state and, for a derived hash, its prototype's.
    static std::vector<Estado> De(const Hash& h) {
        std::vector<Estado> e{De(*h.rep_)};
        if (h.rep_->base) e.push_back(De(*h.rep_->base));
        return e;
    }
};

namespace {

std::string Nombre(int i) { return "clave" + std::to_string(i); }

constinit const Clave kClave3{"clave3"};

Hash Numerado(int n) {
    Hash h;
    for (int i = 0; i < n; ++i) h.Append(Nombre(i), i);
    return h;
}

// Every kind of const lookup, of keys present and missing, many times over; false when an
// answer is wrong.
bool Consultar(const Hash& h, int n, int veces = 40) {
    for (int v = 0; v < veces; ++v) {
        for (int i = 0; i < n + 2; ++i) {
            const std::string k = Nombre(i);
            const bool hay = i < n;
            if (h.Has(k) != hay || (h.IndexOf(k) >= 0) != hay || (h.Find(k) != nullptr) != hay) return false;
            // Values set over a prototype's are not numbers.
            if (hay && h.Get(k).IsNumber() && h.Get(k).AsNumber().i != i) return false;
            if (!hay && !h.Get(k, Value("no")).IsString()) return false;
        }
        if (n > 3 && h.Find(kClave3) == nullptr) return false;
    }
    return true;
}

// Every hash reachable from v, prototypes included.
void Alcanzables(const Value& v, std::vector<Hash>& out, int nivel = 0) {
    if (nivel > 50) return;
    if (const Array* a = v.ArrayPtr()) {
        for (const Value& e : *a) Alcanzables(e, out, nivel + 1);
    } else if (const Hash* h = v.HashPtr()) {
        for (const Hash& visto : out) {
            if (visto.SameAs(*h)) return;
        }
        out.push_back(*h);
        if (const std::optional<Hash> p = h->Prototipo()) Alcanzables(Value(*p), out, nivel + 1);
        for (const Hash::Entry& e : *h) Alcanzables(e.value, out, nivel + 1);
    }
}

// A frozen hash answers every lookup without writing to itself (nor to its prototype); a
// large hash that is not frozen does write, which is what freezing is for.
TEST(HashCongelado, LookupsOfAFrozenHashChangeNothing) {
    struct Case {
        const char* nombre;
        int n;
        std::function<Hash()> hacer;
        bool congelar;
    } cases[] = {
        {"small", 4, [] { return Numerado(4); }, true},
        {"large", 30, [] { return Numerado(30); }, true},
        {"large, looked into before", 30,
         [] {
             Hash h = Numerado(30);
             Consultar(h, 30, 1);
             return h;
         },
         true},
        {"derived from a large prototype", 30,
         [] {
             Hash d = Numerado(30).Derivado(2);
             d.SetAt(1, "uno");
             return d;
         },
         true},
        {"derived past 64 entries", 70,
         [] {
             Hash d = Numerado(70).Derivado();
             d.SetAt(66, "propio");
             return d;
         },
         true},
        {"large, not frozen", 30, [] { return Numerado(30); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        const Hash h = c.hacer();
        if (c.congelar) h.Congelar();
        EXPECT_EQ(h.Congelado(), c.congelar);
        const auto antes = HashTestAccess::De(h);
        EXPECT_TRUE(Consultar(h, c.n));
        if (c.congelar) {
            EXPECT_TRUE(HashTestAccess::De(h) == antes);
        } else {
            EXPECT_FALSE(HashTestAccess::De(h) == antes);
        }
    }
}

// Threads look into one frozen hash and into records derived from one prototype at once,
// deriving more records meanwhile (as the engine does while the page writer reads). A
// lookup that wrote would be a data race (ThreadSanitizer reports it).
TEST(HashCongelado, ThreadsLookIntoFrozenHashesAtOnce) {
    const int n = 200;
    const Hash grande = Numerado(n);
    grande.Congelar();
    const Hash prototipo = Numerado(40);
    std::vector<Hash> derivados;
    for (int i = 0; i < 8; ++i) {
        Hash d = prototipo.Derivado(1);
        d.SetAt(static_cast<std::size_t>(i), "propio");
        derivados.push_back(d);
    }
    EXPECT_TRUE(prototipo.Congelado());
    std::atomic<int> fallos{0};
    std::vector<std::thread> hilos;
    for (int t = 0; t < 4; ++t) {
        hilos.emplace_back([&, t] {
            if (!Consultar(grande, n, 10)) ++fallos;
            for (const Hash& d : derivados) {
                if (!Consultar(d, 40, 10)) ++fallos;
            }
            for (int i = 0; i < 50; ++i) {
                Hash d = prototipo.Derivado(1);
                d.SetAt(static_cast<std::size_t>(t), i);
                if (d.Get(Nombre(t)).AsNumber().i != i || d.Get("clave39").AsNumber().i != 39) ++fallos;
            }
        });
    }
    for (std::thread& h : hilos) h.join();
    EXPECT_EQ(fallos.load(), 0);
}

// Freezing a value freezes every hash it reaches: in arrays, in hashes, in a derived hash's
// own values and in its prototype, however deep; values that hold themselves end.
TEST(HashCongelado, FreezingReachesEverythingHeld) {
    Hash prototipo = Numerado(12);
    prototipo.Set("anidado", Numerado(20));
    Hash derivado = prototipo.Derivado(1);
    derivado.SetAt(0, Numerado(15));
    Value hondo = Value(Numerado(10));
    for (int i = 0; i < 2000; ++i) hondo = Value(i % 2 ? Value(Array{hondo}) : Value(Hash{{"h", hondo}}));
    Hash raiz{{"lista", Array{Value(Numerado(9)), Value(Array{Value(Numerado(30))}), Value(1)}},
              {"hijo", Hash{{"nieto", Numerado(11)}}},
              {"derivado", derivado},
              {"hondo", hondo}};
    Hash yo = Numerado(10);
    yo.Set("yo", yo);
    Array lista{Value(Numerado(10))};
    lista.Add(Value(lista));
    raiz.Set("ciclos", Array{Value(yo), Value(lista)});

    Congelar(Value(raiz));
    std::vector<Hash> todos;
    Alcanzables(Value(raiz), todos);
    ASSERT_GT(todos.size(), 10u);
    for (const Hash& h : todos) {
        EXPECT_TRUE(h.Congelado()) << h.size() << " entries";
        const auto antes = HashTestAccess::De(h);
        for (const Hash::Entry& e : h) h.Get(e.key.view());
        h.Get("falta");
        EXPECT_TRUE(HashTestAccess::De(h) == antes);
    }
    // The deepest one, past where Alcanzables stops.
    const Value* v = &hondo;
    while (v->IsArray() || (v->IsHash() && v->HashPtr()->Has("h"))) {
        v = v->IsArray() ? &(*v->ArrayPtr())[0] : v->HashPtr()->Find("h");
    }
    ASSERT_TRUE(v->IsHash());
    EXPECT_TRUE(v->HashPtr()->Congelado());

    // Nothing held itself after all: the cycles are let go.
    yo.Remove("yo");
    lista.erase(1);
}

// Deriving from a hash freezes it, and everything it holds, for the derived hashes to read
// from any thread; a derived hash is frozen itself once frozen.
TEST(HashCongelado, DerivingFreezesThePrototypeWhole) {
    Hash prototipo = Numerado(20);
    prototipo.Set("fuente", Numerado(12));
    EXPECT_FALSE(prototipo.Congelado());
    Hash d = prototipo.Derivado();
    EXPECT_TRUE(prototipo.Congelado());
    EXPECT_TRUE(prototipo.Get("fuente").HashPtr()->Congelado());
    EXPECT_FALSE(d.Congelado());
    d.SetAt(2, Numerado(10));
    d.Congelar();
    EXPECT_TRUE(d.Congelado());
    EXPECT_TRUE(d.Get("clave2").HashPtr()->Congelado());
}

// A frozen hash changed by its owner stops being frozen and keeps answering right; reading
// it through a non-const handle changes nothing.
TEST(HashCongelado, ChangesEndTheFreezeReadsDoNot) {
    struct Case {
        const char* nombre;
        std::function<void(Hash&)> cambio;
        bool sigueCongelado;
        std::function<bool(const Hash&)> bien;
    } cases[] = {
        {"set at a new key", [](Hash& h) { h.Set("nueva", 1); }, false,
         [](const Hash& h) { return h.Get("nueva").AsNumber().i == 1 && h.size() == 31; }},
        {"append", [](Hash& h) { h.Append("nueva", 1); }, false, [](const Hash& h) { return h.Has("nueva"); }},
        {"remove", [](Hash& h) { h.Remove(Nombre(3)); }, false,
         [](const Hash& h) { return !h.Has(Nombre(3)) && h.Get(Nombre(29)).AsNumber().i == 29; }},
        {"a new key through []", [](Hash& h) { h["nueva"] = 2; }, false,
         [](const Hash& h) { return h.Get("nueva").AsNumber().i == 2; }},
        {"clear", [](Hash& h) { h.clear(); }, false, [](const Hash& h) { return h.empty() && !h.Has(Nombre(0)); }},
        {"set at an existing key", [](Hash& h) { h.Set(Nombre(4), "x"); }, false,
         [](const Hash& h) { return h.Get(Nombre(4)).IsString(); }},
        {"find through a non-const handle", [](Hash& h) { EXPECT_NE(h.Find(Nombre(5)), nullptr); }, true,
         [](const Hash& h) { return h.Get(Nombre(5)).AsNumber().i == 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        Hash h = Numerado(30);
        h.Congelar();
        c.cambio(h);
        EXPECT_EQ(h.Congelado(), c.sigueCongelado);
        EXPECT_TRUE(c.bien(h));
        // Frozen again, it holds still.
        h.Congelar();
        const auto antes = HashTestAccess::De(h);
        EXPECT_TRUE(c.bien(h));
        for (int i = 0; i < 40; ++i) h.Get(Nombre(i));
        EXPECT_TRUE(HashTestAccess::De(h) == antes);
    }
    // A frozen derived hash given a key of its own becomes a plain hash, not frozen.
    Hash d = Numerado(30).Derivado();
    d.Congelar();
    d.Set("nueva", 1);
    EXPECT_FALSE(d.Congelado());
    EXPECT_FALSE(d.Prototipo().has_value());
    EXPECT_EQ(d.Get(Nombre(29)).AsNumber().i, 29);
}

}  // namespace
}  // namespace qv
