#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/DateTime.h"
#include "engine/core/Number.h"
#include "engine/core/RefCount.h"
#include "engine/core/Str.h"
#include "engine/core/TObject.h"

namespace qv {

class Value;
struct ArrayRep;
struct HashRep;
struct CallableRep;
struct ObjectRep;

enum class Kind : std::uint8_t { Nil, Logical, Number, String, Date, Timestamp, Array, Hash, Callable, Object };

// Name of a kind as the command line prints it ("nil", "logical", ...).
const char* KindName(Kind k) noexcept;

using Callable = std::function<Value(std::span<const Value>)>;

// Ordered list of values shared by reference: copies of an Array see the same
// elements; Clone() makes a shallow copy. Positions are 0-based here; the engine's
// 1-based positions are translated by the callers.
class Array {
public:
    Array();
    Array(std::initializer_list<Value> items);
    Array(const Array& o) noexcept;
    Array(Array&& o) noexcept;
    Array& operator=(const Array& o) noexcept;
    Array& operator=(Array&& o) noexcept;
    ~Array();

    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    const Value& operator[](std::size_t i) const;
    Value& operator[](std::size_t i);
    // Element at i, or `def` when out of range.
    const Value& At(std::size_t i, const Value& def) const noexcept;
    Array& Add(Value v);
    void reserve(std::size_t n);
    void resize(std::size_t n);
    void insert(std::size_t pos, Value v);
    void erase(std::size_t pos);
    void clear() noexcept;
    std::vector<Value>& items() noexcept;
    const std::vector<Value>& items() const noexcept;
    std::vector<Value>::iterator begin() noexcept;
    std::vector<Value>::iterator end() noexcept;
    std::vector<Value>::const_iterator begin() const noexcept;
    std::vector<Value>::const_iterator end() const noexcept;

    Array Clone() const;
    bool SameAs(const Array& o) const noexcept { return rep_ == o.rep_; }

private:
    friend class Value;
    friend void Congelar(const Value& v);
    explicit Array(ArrayRep* adopt) noexcept : rep_(adopt) {}
    ArrayRep* rep_;
};

// Insertion-ordered map from exact (case-sensitive) string keys to values, shared by
// reference like Array. Setting an existing key replaces its value in place.
// Small hashes are scanned; larger ones build an index once they are looked into more
// than a few times, so that repeated lookups never scan. That makes a lookup a write: a
// hash that threads share is frozen first (Congelar), after which no const call writes.
class Hash {
public:
    struct Entry;

    Hash();
    Hash(std::initializer_list<std::pair<Str, Value>> items);
    Hash(const Hash& o) noexcept;
    Hash(Hash&& o) noexcept;
    Hash& operator=(const Hash& o) noexcept;
    Hash& operator=(Hash&& o) noexcept;
    ~Hash();

    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    // Position of the key, or -1.
    std::ptrdiff_t IndexOf(std::string_view key) const noexcept;
    const Value* Find(std::string_view key) const noexcept;
    Value* Find(std::string_view key) noexcept;
    bool Has(std::string_view key) const noexcept { return IndexOf(key) >= 0; }
    // Value under key, or `def` when the key is missing. A copy (cheap: shared
    // contents), so that a temporary default cannot dangle.
    Value Get(std::string_view key, const Value& def) const noexcept;
    // Value under key, or nil.
    const Value& Get(std::string_view key) const noexcept;
    // The same for a key the code names (hashed once, found first where it was last).
    std::ptrdiff_t IndexOf(const Clave& key) const noexcept;
    const Value* Find(const Clave& key) const noexcept;
    Value* Find(const Clave& key) noexcept;
    const Value& Get(const Clave& key) const noexcept;
    Hash& Set(Str key, Value v);
    // Adds an entry whose key the caller knows is not in the hash yet (no lookup).
    Hash& Append(Str key, Value v);
    // The same for an entry of another hash (its key's hash is reused).
    Hash& Append(const Entry& e);
    // Reference to the value under key, inserting nil when missing.
    Value& operator[](std::string_view key);
    bool Remove(std::string_view key);
    void clear() noexcept;
    void reserve(std::size_t n);

    const Str& KeyAt(std::size_t i) const;
    const Entry& EntryAt(std::size_t i) const;
    const Value& ValueAt(std::size_t i) const;
    Value& ValueAt(std::size_t i);
    // Replaces the value at position i (a derived hash keeps it beside its prototype's).
    void SetAt(std::size_t i, Value v);

    // Entries in order. Reading never moves them: references stay valid until a
    // non-const call.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;
        const_iterator() noexcept = default;
        const_iterator(const Hash* h, std::size_t i) noexcept : h_(h), i_(i) {}
        const Entry& operator*() const { return h_->EntryAt(i_); }
        const Entry* operator->() const { return &h_->EntryAt(i_); }
        const_iterator& operator++() noexcept { ++i_; return *this; }
        const_iterator operator++(int) noexcept { const_iterator t = *this; ++i_; return t; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept { return a.i_ == b.i_; }
    private:
        const Hash* h_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, size()); }

    Hash Clone() const;
    // A hash that starts as a copy of this one but shares its entries, holding only the
    // values later set at existing keys (SetAt, Set): records built per row from one
    // prototype. The first derivation freezes this hash (Congelar), since derived hashes
    // may be read on other threads: it must not change while hashes derived from it live,
    // nor after (a renderer keeps what it read of a prototype while it holds it): a new
    // prototype is made instead.
    // Adding or removing a key on a derived hash gives it entries of its own first.
    // `propios`: room for that many values set (no reallocation while they are).
    Hash Derivado(std::size_t propios = 0) const;
    bool SameAs(const Hash& o) const noexcept { return rep_ == o.rep_; }
    // For a hash made by Derivado (or a clone of one): its prototype, shared; else nothing.
    // A derived hash's keys and the values it does not hold itself are its prototype's.
    std::optional<Hash> Prototipo() const;
    // Which prototype, as an identity that holds nothing (null for another hash): it stays
    // valid only while something holds that prototype.
    const void* PrototipoId() const noexcept;
    // Calls f(position) for every value a derived hash holds itself; nothing for another hash.
    template <class F>
    void PorCadaPropio(F&& f) const;
    // Freezes this hash and everything it holds (qv::Congelar), so that several threads may
    // read it at once.
    void Congelar() const;
    // Whether it is frozen: no const call on it writes to it (a derived hash: nor to its
    // prototype).
    bool Congelado() const noexcept;

private:
    friend class Value;
    friend void Congelar(const Value& v);
    friend struct HashTestAccess;
    explicit Hash(HashRep* adopt) noexcept : rep_(adopt) {}
    HashRep* rep_;
};

// The engine's dynamic value. Copies are cheap: scalars and short strings are inline,
// long strings, arrays, hashes, callables and objects are reference counted.
class Value {
public:
    Value() noexcept : kind_(Kind::Nil) {}
    Value(std::nullptr_t) noexcept : kind_(Kind::Nil) {}
    Value(bool b) noexcept : kind_(Kind::Logical) { u_.b = b; }
    Value(int v) noexcept : Value(Number::Int(v)) {}
    Value(long v) noexcept : Value(Number::Int(v)) {}
    Value(long long v) noexcept : Value(Number::Int(v)) {}
    Value(unsigned v) noexcept : Value(Number::Int(v)) {}
    Value(unsigned long v) noexcept : Value(FromUnsigned(v)) {}
    Value(unsigned long long v) noexcept : Value(FromUnsigned(v)) {}
    // A C++ double carries the decimals of its shortest exact decimal form.
    Value(double v) : Value(Number::FromDouble(v)) {}
    Value(const Number& n) noexcept;
    Value(const char* s) : kind_(Kind::String) { new (&u_.s) Str(s); }
    Value(std::string_view s) : kind_(Kind::String) { new (&u_.s) Str(s); }
    Value(const std::string& s) : kind_(Kind::String) { new (&u_.s) Str(s); }
    Value(Str s) noexcept : kind_(Kind::String) { new (&u_.s) Str(std::move(s)); }
    Value(Date d) noexcept : kind_(Kind::Date) { u_.date = d.jd; }
    Value(Timestamp t) noexcept : kind_(Kind::Timestamp) { u_.i = t.ms; }
    Value(const Array& a) noexcept : kind_(Kind::Array) { new (&u_.a) Array(a); }
    Value(const Hash& h) noexcept : kind_(Kind::Hash) { new (&u_.h) Hash(h); }
    Value(Callable fn);
    Value(std::shared_ptr<TObject> o);
    template <class T, class = std::enable_if_t<std::is_base_of_v<TObject, T> && !std::is_same_v<T, TObject>>>
    Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<TObject>(std::move(o))) {}

    static Value Num(double v, int decimals) noexcept { return Value(Number::Real(v, decimals)); }
    static Value Int(std::int64_t v) noexcept { return Value(Number::Int(v)); }

    Value(const Value& o) noexcept { CopyFrom(o); }
    Value(Value&& o) noexcept { MoveFrom(o); }
    Value& operator=(const Value& o) noexcept {
        if (this != &o) {
            Value tmp(o);
            Destroy();
            MoveFrom(tmp);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            Value tmp(std::move(o));
            Destroy();
            MoveFrom(tmp);
        }
        return *this;
    }
    ~Value() { Destroy(); }

    Kind kind() const noexcept { return kind_; }
    bool IsNil() const noexcept { return kind_ == Kind::Nil; }
    bool IsLogical() const noexcept { return kind_ == Kind::Logical; }
    bool IsNumber() const noexcept { return kind_ == Kind::Number; }
    bool IsString() const noexcept { return kind_ == Kind::String; }
    bool IsDate() const noexcept { return kind_ == Kind::Date; }
    bool IsTimestamp() const noexcept { return kind_ == Kind::Timestamp; }
    bool IsArray() const noexcept { return kind_ == Kind::Array; }
    bool IsHash() const noexcept { return kind_ == Kind::Hash; }
    bool IsCallable() const noexcept { return kind_ == Kind::Callable; }
    bool IsObject() const noexcept { return kind_ == Kind::Object; }

    // Typed access; each answers a neutral value (false, 0, "", empty) for another kind.
    bool AsBool() const noexcept { return kind_ == Kind::Logical && u_.b; }
    Number AsNumber() const noexcept;
    double AsDouble() const noexcept { return AsNumber().AsDouble(); }
    const Str& AsStr() const noexcept;
    std::string_view AsStringView() const noexcept { return AsStr().view(); }
    Date AsDate() const noexcept { return kind_ == Kind::Date ? Date{u_.date} : Date{}; }
    Timestamp AsTimestamp() const noexcept { return kind_ == Kind::Timestamp ? Timestamp{u_.i} : Timestamp{}; }
    // The shared array or hash itself (a new empty one for another kind).
    Array AsArray() const;
    Hash AsHash() const;
    // The held array or hash without touching its reference count; null for another kind.
    const Hash* HashPtr() const noexcept { return kind_ == Kind::Hash ? &u_.h : nullptr; }
    Hash* HashPtr() noexcept { return kind_ == Kind::Hash ? &u_.h : nullptr; }
    const Array* ArrayPtr() const noexcept { return kind_ == Kind::Array ? &u_.a : nullptr; }
    Array* ArrayPtr() noexcept { return kind_ == Kind::Array ? &u_.a : nullptr; }
    const Callable* AsCallable() const noexcept;
    std::shared_ptr<TObject> AsObject() const noexcept;
    template <class T>
    std::shared_ptr<T> AsObjectOf() const noexcept {
        return std::dynamic_pointer_cast<T>(AsObject());
    }
    // Calls a callable; nil for any other kind.
    Value Call(std::span<const Value> args) const;

private:
    static Number FromUnsigned(unsigned long long v) noexcept {
        return v > static_cast<unsigned long long>(INT64_MAX) ? Number::Real(static_cast<double>(v), 0)
                                                               : Number::Int(static_cast<std::int64_t>(v));
    }
    void CopyFrom(const Value& o) noexcept;
    void MoveFrom(Value& o) noexcept;
    void Destroy() noexcept;
    // The release of a shared payload, kept out of line so that Destroy stays small
    // enough to be inlined everywhere (most values hold no shared payload).
    void SoltarCompartido() noexcept;
    // Kinds whose payload may hold a reference: the others copy and vanish as bytes.
    static constexpr bool Compartido(Kind k) noexcept {
        constexpr unsigned kCompartidos = 1u << static_cast<unsigned>(Kind::String) |
                                          1u << static_cast<unsigned>(Kind::Array) |
                                          1u << static_cast<unsigned>(Kind::Hash) |
                                          1u << static_cast<unsigned>(Kind::Callable) |
                                          1u << static_cast<unsigned>(Kind::Object);
        return (kCompartidos >> static_cast<unsigned>(k)) & 1u;
    }

    Kind kind_;
    bool isInt_ = false;
    std::uint16_t dec_ = 0;
    union U {
        U() noexcept : i(0) {}
        ~U() {}
        bool b;
        std::int64_t i;
        double d;
        std::int32_t date;
        Str s;
        Array a;
        Hash h;
        CallableRep* c;
        ObjectRep* o;
    } u_;
};

struct ArrayRep {
    std::uint32_t refs = 1;
    std::vector<Value> items;
};

struct Hash::Entry {
    Str key;
    Value value;
    std::uint32_t hash;
    // In a derived hash's own entries, the position in the prototype (fits the padding).
    std::uint32_t pos = 0;
};

struct HashRep {
    static constexpr std::size_t kIndexFrom = 9;
    static constexpr std::uint32_t kScansBeforeIndex = 8;
    // `scans` of a frozen hash: indexed when large enough, so no lookup counts or builds.
    static constexpr std::uint32_t kCongelado = UINT32_MAX;
    std::uint32_t refs = 1;
    // Lookups of a large hash answered by scanning, without an index, or kCongelado (fits
    // the padding). A frozen hash stops being frozen when it is set or grows or shrinks.
    mutable std::uint32_t scans = 0;
    std::vector<Hash::Entry> entries;
    // Open addressing over entry positions + 1 (0 = free), for hashes of kIndexFrom entries
    // or more. Built by a lookup once kScansBeforeIndex lookups have scanned, not while
    // entries are appended: most renderable records are built, written and dropped with a
    // lookup or two at most.
    mutable std::vector<std::uint32_t> index;
    mutable std::size_t indexed = 0;  // entries [0, indexed) are in the index
    // A derived hash: the prototype whose keys and values it reads through. Then
    // `entries` holds only the values set since, each with its position in the
    // prototype, and bit p of `propios` tells whether position p (< 64) is among them;
    // further positions are searched. No allocation but `entries` itself: one is made
    // for every cell of every row.
    HashRep* base = nullptr;
    std::uint64_t propios = 0;

    HashRep() = default;
    HashRep(const HashRep&) = delete;
    HashRep& operator=(const HashRep&) = delete;
    ~HashRep();

    // The hash looked into: the prototype of a derived hash, else itself.
    const HashRep& Claves() const noexcept { return base ? *base : *this; }
    // Gives a derived hash entries of its own, so that it may grow or shrink.
    void Materializar() {
        if (base) Desligar();
    }
    void Desligar();
    void EnsureIndex() const;
    // A derived hash's own entry for position i of the prototype, or null.
    const Hash::Entry* Propio(std::size_t i) const noexcept {
        if (i < 64 && ((propios >> i) & 1u) == 0) return nullptr;
        for (const Hash::Entry& e : entries) {
            if (e.pos == i) return &e;
        }
        return nullptr;
    }
    Hash::Entry* Propio(std::size_t i) noexcept {
        return const_cast<Hash::Entry*>(std::as_const(*this).Propio(i));
    }
    bool Congelado() const noexcept { return scans == kCongelado; }
    // Before a change: its owner changes it, so it is no longer shared.
    void Descongelar() noexcept {
        if (scans == kCongelado) scans = 0;
    }

    std::ptrdiff_t Lookup(std::string_view key, std::uint32_t h) const noexcept;
    void Reindex();
    void IndexInsert(std::size_t pos) const;
    void AppendEntry(Str key, Value v, std::uint32_t h);
};

struct CallableRep {
    std::uint32_t refs = 1;
    Callable fn;
};

struct ObjectRep {
    std::uint32_t refs = 1;
    std::shared_ptr<TObject> obj;
};

// Freezes every hash reachable from `v` (through arrays, hashes and the prototypes of
// derived hashes), so that threads may then read `v` at once: lookups no longer write.
// A hash already frozen is taken as frozen whole (what a shared value holds does not
// change while it is shared): prototypes, frozen when first derived from, cost nothing.
// Values that hold themselves are walked once.
void Congelar(const Value& v);

// Deep comparison: same kinds, same numbers with the same decimals, same texts, arrays
// and hashes equal element by element with keys in the same order; callables and objects
// by identity.
bool DeepEquals(const Value& a, const Value& b) noexcept;

// How test frameworks print a value: its kind and JSON text (GoogleTest finds these).
void PrintTo(const Value& v, std::ostream* os);
void PrintTo(const Hash& h, std::ostream* os);
void PrintTo(const Array& a, std::ostream* os);

// ---- inline definitions ----

inline Array::Array(const Array& o) noexcept : rep_(o.rep_) { RefRetener(rep_->refs); }
// A moved-from array still refers to the same elements, so it stays usable.
inline Array::Array(Array&& o) noexcept : rep_(o.rep_) { RefRetener(rep_->refs); }
inline Array& Array::operator=(const Array& o) noexcept {
    RefRetener(o.rep_->refs);
    ArrayRep* old = rep_;
    rep_ = o.rep_;
    if (RefSoltar(old->refs)) delete old;
    return *this;
}
inline Array& Array::operator=(Array&& o) noexcept { return *this = static_cast<const Array&>(o); }
inline Array::~Array() {
    if (RefSoltar(rep_->refs)) delete rep_;
}

inline Hash::Hash(const Hash& o) noexcept : rep_(o.rep_) { RefRetener(rep_->refs); }
inline Hash::Hash(Hash&& o) noexcept : rep_(o.rep_) { RefRetener(rep_->refs); }
inline Hash& Hash::operator=(const Hash& o) noexcept {
    RefRetener(o.rep_->refs);
    HashRep* old = rep_;
    rep_ = o.rep_;
    if (RefSoltar(old->refs)) delete old;
    return *this;
}
inline Hash& Hash::operator=(Hash&& o) noexcept { return *this = static_cast<const Hash&>(o); }
inline Hash::~Hash() {
    if (RefSoltar(rep_->refs)) delete rep_;
}

inline void Value::CopyFrom(const Value& o) noexcept {
    kind_ = o.kind_;
    isInt_ = o.isInt_;
    dec_ = o.dec_;
    if (!Compartido(kind_)) {
        std::memcpy(static_cast<void*>(&u_), &o.u_, sizeof u_);
        return;
    }
    switch (kind_) {
        case Kind::String: new (&u_.s) Str(o.u_.s); break;
        case Kind::Array: new (&u_.a) Array(o.u_.a); break;
        case Kind::Hash: new (&u_.h) Hash(o.u_.h); break;
        case Kind::Callable: u_.c = o.u_.c; RefRetener(u_.c->refs); break;
        case Kind::Object: u_.o = o.u_.o; RefRetener(u_.o->refs); break;
        default: std::memcpy(static_cast<void*>(&u_), &o.u_, sizeof u_); break;
    }
}

// Every payload is relocatable (no pointers into itself), so a move is a byte copy.
inline void Value::MoveFrom(Value& o) noexcept {
    kind_ = o.kind_;
    isInt_ = o.isInt_;
    dec_ = o.dec_;
    std::memcpy(static_cast<void*>(&u_), &o.u_, sizeof u_);
    o.kind_ = Kind::Nil;
}

inline void Value::Destroy() noexcept {
    if (Compartido(kind_)) SoltarCompartido();
    kind_ = Kind::Nil;
}

inline std::size_t Array::size() const noexcept { return rep_->items.size(); }
inline const Value& Array::operator[](std::size_t i) const { return rep_->items[i]; }
inline Value& Array::operator[](std::size_t i) { return rep_->items[i]; }
inline const Value& Array::At(std::size_t i, const Value& def) const noexcept {
    return i < rep_->items.size() ? rep_->items[i] : def;
}
inline Array& Array::Add(Value v) {
    rep_->items.push_back(std::move(v));
    return *this;
}
inline std::vector<Value>& Array::items() noexcept { return rep_->items; }
inline const std::vector<Value>& Array::items() const noexcept { return rep_->items; }
inline std::vector<Value>::iterator Array::begin() noexcept { return rep_->items.begin(); }
inline std::vector<Value>::iterator Array::end() noexcept { return rep_->items.end(); }
inline std::vector<Value>::const_iterator Array::begin() const noexcept { return rep_->items.begin(); }
inline std::vector<Value>::const_iterator Array::end() const noexcept { return rep_->items.end(); }

// The nil that lookups of a missing key return.
extern const Value kNilValor;

inline std::size_t Hash::size() const noexcept { return rep_->Claves().entries.size(); }
inline std::ptrdiff_t Hash::IndexOf(std::string_view key) const noexcept {
    return rep_->Claves().Lookup(key, Str::HashBytes(key));
}
inline const Value* Hash::Find(std::string_view key) const noexcept {
    const std::ptrdiff_t i = IndexOf(key);
    return i < 0 ? nullptr : &EntryAt(static_cast<std::size_t>(i)).value;
}
inline Value* Hash::Find(std::string_view key) noexcept {
    const std::ptrdiff_t i = IndexOf(key);
    if (i < 0) return nullptr;
    rep_->Materializar();
    return &rep_->entries[static_cast<std::size_t>(i)].value;
}
inline Value Hash::Get(std::string_view key, const Value& def) const noexcept {
    const Value* v = Find(key);
    return v ? *v : def;
}
inline std::ptrdiff_t Hash::IndexOf(const Clave& key) const noexcept {
    const HashRep& r = rep_->Claves();
    const std::uint32_t p = key.Pista();
    if (p < r.entries.size()) {
        const Entry& e = r.entries[p];
        if (e.hash == key.hash() && e.key.Equals(key.view())) return p;
    }
    const std::ptrdiff_t i = r.Lookup(key.view(), key.hash());
    if (i >= 0) key.Recordar(static_cast<std::size_t>(i));
    return i;
}
inline const Value* Hash::Find(const Clave& key) const noexcept {
    const std::ptrdiff_t i = IndexOf(key);
    return i < 0 ? nullptr : &EntryAt(static_cast<std::size_t>(i)).value;
}
inline Value* Hash::Find(const Clave& key) noexcept {
    const std::ptrdiff_t i = IndexOf(key);
    if (i < 0) return nullptr;
    rep_->Materializar();
    return &rep_->entries[static_cast<std::size_t>(i)].value;
}
inline const Value& Hash::Get(const Clave& key) const noexcept {
    const Value* v = Find(key);
    return v ? *v : kNilValor;
}
inline const Str& Hash::KeyAt(std::size_t i) const { return rep_->Claves().entries[i].key; }
inline const Hash::Entry& Hash::EntryAt(std::size_t i) const {
    const HashRep* r = rep_;
    if (!r->base) return r->entries[i];
    const Entry* propio = r->Propio(i);
    return propio ? *propio : r->base->entries[i];
}
inline const Value& Hash::ValueAt(std::size_t i) const { return EntryAt(i).value; }
inline const void* Hash::PrototipoId() const noexcept { return rep_->base; }
inline bool Hash::Congelado() const noexcept {
    return rep_->Congelado() && (!rep_->base || rep_->base->Congelado());
}
template <class F>
void Hash::PorCadaPropio(F&& f) const {
    if (!rep_->base) return;
    for (const Entry& e : rep_->entries) f(static_cast<std::size_t>(e.pos));
}
inline Value& Hash::ValueAt(std::size_t i) {
    rep_->Materializar();
    return rep_->entries[i].value;
}

inline std::ptrdiff_t HashRep::Lookup(std::string_view key, std::uint32_t h) const noexcept {
    if (index.empty() || indexed != entries.size()) {
        // A few lookups scan: building an index costs more than several scans, and most
        // renderable records are asked for a key or two, once. A frozen hash has its index
        // (or too few entries for one): a frozen one here scans, and writes nothing.
        if (entries.size() < kIndexFrom || scans == kCongelado || ++scans <= kScansBeforeIndex) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Hash::Entry& e = entries[i];
                if (e.hash == h && e.key.Equals(key)) return static_cast<std::ptrdiff_t>(i);
            }
            return -1;
        }
        EnsureIndex();
    }
    const std::size_t mask = index.size() - 1;
    for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t v = index[slot];
        if (v == 0) return -1;
        const Hash::Entry& e = entries[v - 1];
        if (e.hash == h && e.key.Equals(key)) return static_cast<std::ptrdiff_t>(v - 1);
    }
}

inline Number Value::AsNumber() const noexcept {
    if (kind_ != Kind::Number) return Number::Int(0);
    Number n;
    n.isInt = isInt_;
    n.dec = dec_;
    if (isInt_) n.i = u_.i; else n.d = u_.d;
    return n;
}

inline Value::Value(const Number& n) noexcept : kind_(Kind::Number), isInt_(n.isInt), dec_(n.dec) {
    if (n.isInt) u_.i = n.i; else u_.d = n.d;
}

}  // namespace qv
