/*
 * Implements the dynamic value and its reference-counted arrays and hashes. A hash keeps its
 * entries in insertion order and finds keys through an open-addressing index that is built when
 * needed. A derived hash takes its keys from a frozen prototype and stores only the values it
 * overrides; adding or removing a key first turns it into a plain hash. Congelar walks a value and
 * marks the hashes inside it, building their larger indexes beforehand.
 */
#include "engine/core/Value.h"

#include <unordered_set>

namespace qv {

static_assert(sizeof(Hash::Entry) == sizeof(Str) + sizeof(Value) + 8, "an entry's position fits its padding");

// Hash::Get returns a reference to this for an absent key, so it has to be a lasting object and
// not a temporary.
const Value kNilValor;

namespace {

const Str kEmptyStr;

// A power of two, so that a mask can replace the modulo, and at least twice the entries, so that
// probing always meets an empty slot: 8 entries give 16 slots, 9 give 32.
std::uint32_t IndexSizeFor(std::size_t n) {
    std::uint32_t cap = 16;
    while (cap < n * 2) cap <<= 1;
    return cap;
}

}  // namespace

const char* KindName(Kind k) noexcept {
    switch (k) {
        case Kind::Nil: return "nil";
        case Kind::Logical: return "logical";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Date: return "date";
        case Kind::Timestamp: return "timestamp";
        case Kind::Array: return "array";
        case Kind::Hash: return "hash";
        case Kind::Callable: return "callable";
        case Kind::Object: return "object";
    }
    return "nil";
}

// ---- Array ----

Array::Array() : rep_(new ArrayRep) {}

Array::Array(std::initializer_list<Value> items) : rep_(new ArrayRep) { rep_->items.assign(items); }

void Array::reserve(std::size_t n) { rep_->items.reserve(n); }
void Array::resize(std::size_t n) { rep_->items.resize(n); }
// A position past the end appends: with 3 items, position 10 becomes 3.
void Array::insert(std::size_t pos, Value v) {
    if (pos > rep_->items.size()) pos = rep_->items.size();
    rep_->items.insert(rep_->items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(v));
}
void Array::erase(std::size_t pos) {
    if (pos < rep_->items.size()) rep_->items.erase(rep_->items.begin() + static_cast<std::ptrdiff_t>(pos));
}
void Array::clear() noexcept { rep_->items.clear(); }

Array Array::Clone() const {
    Array out;
    out.rep_->items = rep_->items;
    return out;
}

// ---- Hash ----

void HashRep::IndexInsert(std::size_t pos) const {
    const std::size_t mask = index.size() - 1;
    // With 16 slots, hash 35 starts at slot 3 and moves to 4, 5 and so on while they are taken,
    // wrapping at the end.
    std::size_t slot = entries[pos].hash & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    // Stored as position + 1, because 0 marks an empty slot.
    index[slot] = static_cast<std::uint32_t>(pos + 1);
}

void HashRep::AppendEntry(Str key, Value v, std::uint32_t h) {
    Descongelar();
    entries.push_back(Hash::Entry{std::move(key), std::move(v), h});
    // An index already built is kept up to date while it has room; otherwise the next
    // lookup builds it.
    if (indexed + 1 == entries.size() && index.size() >= entries.size() * 2) {
        // Reached only when the new entry is the one missing from the index. A 16-slot index takes
        // the 8th entry here; the 9th is left for EnsureIndex, which rebuilds with 32 slots.
        IndexInsert(indexed);
        ++indexed;
    }
}

void HashRep::EnsureIndex() const {
    // Too small means starting again from the first entry; otherwise the loop below only adds the
    // entries appended since the last call.
    if (index.size() < entries.size() * 2) {
        index.assign(IndexSizeFor(entries.size()), 0);
        indexed = 0;
    }
    for (; indexed < entries.size(); ++indexed) IndexInsert(indexed);
}

// Needed after a removal, which shifts the later entries and leaves the positions held in the
// index wrong. The next EnsureIndex that needs an index builds it afresh.
void HashRep::Reindex() {
    Descongelar();
    index.clear();
    indexed = 0;
    if (entries.size() < kIndexFrom) index.shrink_to_fit();
}

HashRep::~HashRep() {
    if (base && RefSoltar(base->refs)) delete base;
}

// Turns a derived hash into a plain one: copies the prototype's entries and lays its own values
// over them by position. With a=1, b=2 in the prototype and an own 9 at position 1, the result is
// a=1, b=9. Requires a non-null base, which is released last because the copy reads from it.
void HashRep::Desligar() {
    std::vector<Hash::Entry> propias = base->entries;
    for (Hash::Entry& e : entries) propias[e.pos].value = std::move(e.value);
    entries = std::move(propias);
    propios = 0;
    index.clear();
    index.shrink_to_fit();
    indexed = 0;
    scans = 0;
    HashRep* b = base;
    base = nullptr;
    if (RefSoltar(b->refs)) delete b;
}

Hash::Hash() : rep_(new HashRep) {}

Hash::Hash(std::initializer_list<std::pair<Str, Value>> items) : rep_(new HashRep) {
    rep_->entries.reserve(items.size());
    // Set rather than Append, so a repeated key keeps its first position and takes its last value.
    for (const auto& kv : items) Set(kv.first, kv.second);
}

const Value& Hash::Get(std::string_view key) const noexcept {
    const Value* v = Find(key);
    return v ? *v : kNilValor;
}

Hash& Hash::Set(Str key, Value v) {
    const std::uint32_t h = Str::HashBytes(key.view());
    const std::ptrdiff_t i = rep_->Claves().Lookup(key.view(), h);
    if (i >= 0) {
        SetAt(static_cast<std::size_t>(i), std::move(v));
        return *this;
    }
    // A new key cannot be held as an override, since overrides only refer to positions in the
    // prototype.
    rep_->Materializar();
    rep_->AppendEntry(std::move(key), std::move(v), h);
    return *this;
}

void Hash::SetAt(std::size_t i, Value v) {
    HashRep& r = *rep_;
    r.Descongelar();
    if (!r.base) {
        r.entries[i].value = std::move(v);
        return;
    }
    // A position already overridden is written in place, so there is at most one own entry for it.
    if (Entry* propio = r.Propio(i)) {
        propio->value = std::move(v);
        return;
    }
    const Entry& e = r.base->entries[i];
    // Own entries lie in the order they were first written; the position stored in each ties it to
    // the prototype's entry.
    r.entries.push_back(Entry{e.key, std::move(v), e.hash, static_cast<std::uint32_t>(i)});
    // One bit per overridden position, so position 5 sets bit 5. The check is required: shifting a
    // 64-bit value by 64 or more is undefined.
    if (i < 64) r.propios |= std::uint64_t{1} << i;
}

// Makes no lookup, unlike Set: a key already present gets a second entry, so the caller must know
// that it is new.
Hash& Hash::Append(Str key, Value v) {
    const std::uint32_t h = Str::HashBytes(key.view());
    rep_->Materializar();
    rep_->AppendEntry(std::move(key), std::move(v), h);
    return *this;
}

Hash& Hash::Append(const Entry& e) {
    rep_->Materializar();
    rep_->AppendEntry(e.key, e.value, e.hash);
    return *this;
}

Value& Hash::operator[](std::string_view key) {
    const std::ptrdiff_t i = IndexOf(key);
    // The position found above still holds afterwards, because the full copy keeps the prototype's
    // order. The reference returned lasts only until the entries are moved or removed.
    rep_->Materializar();
    if (i >= 0) return rep_->entries[static_cast<std::size_t>(i)].value;
    Set(Str(key), Value());
    return rep_->entries.back().value;
}

bool Hash::Remove(std::string_view key) {
    const std::ptrdiff_t i = IndexOf(key);
    if (i < 0) return false;
    rep_->Materializar();
    // Erasing, rather than swapping with the last entry, keeps the order of the rest at linear
    // cost.
    rep_->entries.erase(rep_->entries.begin() + i);
    rep_->Reindex();
    return true;
}

void Hash::clear() noexcept {
    if (rep_->base) {
        HashRep* b = rep_->base;
        rep_->base = nullptr;
        if (RefSoltar(b->refs)) delete b;
    }
    rep_->entries.clear();
    rep_->index.clear();
    rep_->indexed = 0;
    rep_->propios = 0;
    rep_->scans = 0;
}

void Hash::reserve(std::size_t n) {
    rep_->Materializar();
    rep_->entries.reserve(n);
}

void Hash::Congelar() const { qv::Congelar(Value(*this)); }

// A derived hash is cloned by sharing its prototype and copying only its own values, so the cost
// follows the overrides and not the number of keys.
Hash Hash::Clone() const {
    Hash out;
    if (rep_->base) {
        out.rep_->base = rep_->base;
        RefRetener(rep_->base->refs);
        out.rep_->propios = rep_->propios;
    }
    // A plain copy builds its own index if it is ever looked into.
    out.rep_->entries = rep_->entries;
    return out;
}

// Gives the prototype itself, not a copy, hence the extra reference; a plain hash has none.
std::optional<Hash> Hash::Prototipo() const {
    if (!rep_->base) return std::nullopt;
    RefRetener(rep_->base->refs);
    return Hash(rep_->base);
}

Hash Hash::Derivado(std::size_t propios) const {
    // Cloning keeps derivation one level deep: the new hash refers to the same prototype, not to
    // this derived one. `propios` is only a capacity hint and is not used here.
    if (rep_->base) return Clone();
    // Derived hashes look up keys here, maybe from several threads: frozen with the first.
    if (!rep_->Congelado()) Congelar();
    Hash out;
    out.rep_->base = rep_;
    RefRetener(rep_->refs);
    out.rep_->entries.reserve(propios);
    return out;
}

// ---- freezing ----

void Congelar(const Value& v) {
    // A walk with a list of its own rather than recursion: a value may be nested deeply.
    std::vector<const Value*> pendientes{&v};
    // Arrays held more than once, met already: a value may hold itself.
    std::unordered_set<const ArrayRep*> vistos;
    const auto congelarRep = [&](HashRep& r) {
        if (r.Congelado()) return;
        // EnsureIndex writes to the representation, so it runs before the mark and later lookups
        // find the index complete. A derived hash needs none of its own.
        if (!r.base && r.entries.size() >= HashRep::kIndexFrom) r.EnsureIndex();
        // Marked before its values are walked, so that a hash holding itself ends the walk.
        r.scans = HashRep::kCongelado;
        // The list points at values inside their containers; they stay put because the walk adds
        // and removes no elements.
        for (const Hash::Entry& e : r.entries) {
            if (e.value.IsArray() || e.value.IsHash()) pendientes.push_back(&e.value);
        }
    };
    while (!pendientes.empty()) {
        const Value& x = *pendientes.back();
        pendientes.pop_back();
        if (const Array* a = x.ArrayPtr()) {
            ArrayRep* r = a->rep_;
            // One reference is the one followed here: an array held once is met once.
            if (std::atomic_ref<std::uint32_t>(r->refs).load(std::memory_order_relaxed) > 1 &&
                !vistos.insert(r).second) {
                // Arrays carry no mark, so this set is what ends the walk for one that holds
                // itself: its items were queued at the first meeting.
                continue;
            }
            for (const Value& e : r->items) {
                if (e.IsArray() || e.IsHash()) pendientes.push_back(&e);
            }
        } else if (const Hash* h = x.HashPtr()) {
            HashRep& r = *h->rep_;
            // A derived hash's own values are walked with it; its keys are its prototype's.
            if (r.base) congelarRep(*r.base);
            congelarRep(r);
        }
    }
}

// ---- Value ----

void Value::SoltarCompartido() noexcept {
    // Ends the payload but leaves kind_ as it was, so the caller must set a new kind and payload
    // or be destroying the value.
    switch (kind_) {
        case Kind::String: u_.s.~Str(); break;
        case Kind::Array: u_.a.~Array(); break;
        case Kind::Hash: u_.h.~Hash(); break;
        case Kind::Callable:
            if (RefSoltar(u_.c->refs)) delete u_.c;
            break;
        case Kind::Object:
            if (RefSoltar(u_.o->refs)) delete u_.o;
            break;
        default: break;
    }
}

Value::Value(Callable fn) : kind_(Kind::Callable) {
    u_.c = new CallableRep{1, std::move(fn)};
}

Value::Value(std::shared_ptr<TObject> o) {
    // A null pointer becomes nil, so a value built here with kind Object has an object behind it.
    if (!o) {
        kind_ = Kind::Nil;
        return;
    }
    kind_ = Kind::Object;
    u_.o = new ObjectRep{1, std::move(o)};
}

// Returns a reference, so other kinds get a lasting empty string instead of a temporary.
const Str& Value::AsStr() const noexcept { return kind_ == Kind::String ? u_.s : kEmptyStr; }

// Other kinds get a new empty array; changing it does not touch this value.
Array Value::AsArray() const { return kind_ == Kind::Array ? u_.a : Array(); }

Hash Value::AsHash() const { return kind_ == Kind::Hash ? u_.h : Hash(); }

const Callable* Value::AsCallable() const noexcept { return kind_ == Kind::Callable ? &u_.c->fn : nullptr; }

std::shared_ptr<TObject> Value::AsObject() const noexcept {
    return kind_ == Kind::Object ? u_.o->obj : nullptr;
}

Value Value::Call(std::span<const Value> args) const {
    if (kind_ != Kind::Callable || !u_.c->fn) return Value();
    // Hold the callable while it runs: it may drop the last other reference to itself.
    CallableRep* rep = u_.c;
    RefRetener(rep->refs);
    struct Release {
        CallableRep* r;
        ~Release() {
            if (RefSoltar(r->refs)) delete r;
        }
    } guard{rep};
    // Uses `rep` and not u_.c, because the call may assign to this very Value. The guard lets go
    // after the result is built, and also when the function throws.
    return rep->fn(args);
}

bool DeepEquals(const Value& a, const Value& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Nil: return true;
        case Kind::Logical: return a.AsBool() == b.AsBool();
        case Kind::Number: return SameNumber(a.AsNumber(), b.AsNumber());
        case Kind::String: return a.AsStr() == b.AsStr();
        case Kind::Date: return a.AsDate() == b.AsDate();
        case Kind::Timestamp: return a.AsTimestamp() == b.AsTimestamp();
        case Kind::Array: {
            const Array& x = *a.ArrayPtr();
            const Array& y = *b.ArrayPtr();
            if (x.SameAs(y)) return true;
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!DeepEquals(x[i], y[i])) return false;
            }
            return true;
        }
        case Kind::Hash: {
            const Hash& x = *a.HashPtr();
            const Hash& y = *b.HashPtr();
            if (x.SameAs(y)) return true;
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                // Compared position by position, so order counts: a=1, b=2 differs from b=2, a=1.
                if (!(x.KeyAt(i) == y.KeyAt(i)) || !DeepEquals(x.ValueAt(i), y.ValueAt(i))) return false;
            }
            return true;
        }
        // Compares the address of the stored function, so two values are equal only when they
        // share one CallableRep.
        case Kind::Callable: return a.AsCallable() == b.AsCallable();
        // Compares the object pointers, so two values made separately from the same object are
        // equal.
        case Kind::Object: return a.AsObject() == b.AsObject();
    }
    return false;
}

}  // namespace qv
