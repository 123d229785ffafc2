#include "engine/core/ValueSerializer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Json.h"

namespace qv {
namespace {

// Layout: "QVS3", payload length (8 bytes LE), payload, checksum of the payload (8 bytes LE).
constexpr char kMagic[4] = {'Q', 'V', 'S', '3'};
constexpr std::size_t kHeader = 12;
constexpr std::size_t kTrailer = 8;

enum Tag : unsigned char {
    kNil = 0,
    kFalse = 1,
    kTrue = 2,
    kInt = 3,
    kReal = 4,
    kString = 5,
    kDate = 6,
    kTimestamp = 7,
    kArray = 8,
    kHash = 9,
    kStringRef = 10,  // a text written before in the same value, by its number
    kHashDelta = 11,  // a hash with the keys of a shape, as the changes from that shape's last hash
};

// Keys and short texts repeat in every record of a page ("tipo", "#000000", "solid"):
// each is written once and then by its number in the order of first appearance.
constexpr std::size_t kMaxDictText = 24;

// The records of a page come in a few kinds, each with its own key sequence, and
// consecutive records of a kind differ in a few values. A hash written in full with
// kMinShapeKeys..kMaxShapeKeys keys registers its key sequence as a shape (numbered in
// order, on both sides); a later hash with the same keys is written as a delta: its
// shape's number, a bitmap of the entries whose value differs from the last hash of
// that shape, and those values. Smaller hashes gain nothing; the bound on larger ones
// keeps the bitmap on the stack.
constexpr std::size_t kMinShapeKeys = 4;
constexpr std::size_t kMaxShapeKeys = 1024;
constexpr std::size_t kMaxShapes = 65536;

// A change record is read as a hash derived from its shape's first one, holding only the
// values that differ; past 64 keys, only while it holds at most this many.
constexpr std::size_t kMaxPropiosLejanos = 16;

// Bits set in a byte (without the instruction, counting them is a call).
constexpr std::array<unsigned char, 256> kBits = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(std::popcount(b));
    return t;
}();

constexpr bool ShapeSized(std::size_t n) noexcept { return n >= kMinShapeKeys && n <= kMaxShapeKeys; }

std::uint64_t Word(const char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Four independent lanes over 8-byte words, so that pages of hundreds of kilobytes are
// checked at memory speed. Each step is a bijection of its lane (xor, then multiply by
// an odd constant), so bytes that differ in one word always give a different sum; the
// length is checked apart.
std::uint64_t Checksum(std::string_view s) noexcept {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                             0x082EFA98EC4E6C89ull};
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 32; p += 32, n -= 32) {
        for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ Word(p + 8 * k)) * kMul;
    }
    char tail[32] = {};
    std::memcpy(tail, p, n);
    for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ Word(tail + 8 * k)) * kMul;
    std::uint64_t h = s.size();
    for (int k = 0; k < 4; ++k) h ^= (lane[k] ^ (lane[k] >> 29)) * (2 * k + 3);
    return h;
}

void PutFixed64(std::string& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

std::uint64_t GetFixed64(const char* p) noexcept {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

// The writer's output: bytes go in through a pointer with one room check per item,
// instead of std::string's bookkeeping on every byte.
class Salida {
public:
    // `room`: the bytes expected, grown into at once (growing by halves copies and
    // zeroes the page file's bytes over again).
    Salida(std::string& s, std::size_t room) : s_(s), n_(s.size()) { s_.resize(n_ + std::max<std::size_t>(room, 4096)); }
    ~Salida() { s_.resize(n_); }
    Salida(const Salida&) = delete;
    Salida& operator=(const Salida&) = delete;

    char* Room(std::size_t k) {
        if (n_ + k > s_.size()) s_.resize(std::max(s_.size() * 2, n_ + k));
        return s_.data() + n_;
    }
    void Advance(std::size_t k) { n_ += k; }
    void push_back(char c) {
        *Room(1) = c;
        ++n_;
    }
    void append(std::string_view v) {
        std::memcpy(Room(v.size()), v.data(), v.size());
        n_ += v.size();
    }

private:
    std::string& s_;
    std::size_t n_;  // bytes written; s_ is longer while writing
};

void PutVarint(Salida& out, std::uint64_t v) {
    char* p = out.Room(10);
    std::size_t k = 0;
    while (v >= 0x80) {
        p[k++] = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    p[k++] = static_cast<char>(v);
    out.Advance(k);
}

void PutFixed64(Salida& out, std::uint64_t v) {
    char* p = out.Room(8);
    for (int k = 0; k < 8; ++k) p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    out.Advance(8);
}

std::uint64_t ZigZag(std::int64_t v) noexcept {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t UnZigZag(std::uint64_t v) noexcept {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

void PutBytes(Salida& out, std::string_view s) {
    PutVarint(out, s.size());
    out.append(s);
}

// The texts already written, by their bytes: open addressing over (hash, number + 1).
// Numbers found by a 32-bit hash: open addressing over (hash, number + 1), 0 = free.
// The caller tells numbers with the same hash apart.
class Numeros {
public:
    explicit Numeros(std::size_t slots) : slots_(slots) {}

    // The number in a slot of hash `h` that `igual` accepts, or -1.
    template <class Igual>
    std::int64_t Find(std::uint32_t h, Igual igual) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.number == 0) return -1;
            if (slot.hash == h && igual(slot.number - 1)) return slot.number - 1;
        }
    }
    void Insert(std::uint32_t h, std::uint32_t number) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Place(Slot{h, number + 1});
        ++count_;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = 0;  // 0 = free
    };
    void Place(Slot s) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = s.hash & mask;
        while (slots_[i].number != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (const Slot& o : old) {
            if (o.number != 0) Place(o);
        }
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

class Dictionary {
public:
    Dictionary() : numeros_(1024) {}

    // The number of a text seen before, or -1 after recording it as the next one.
    std::int64_t FindOrAdd(std::string_view s, std::uint32_t h) {
        const std::int64_t k = numeros_.Find(h, [&](std::uint32_t n) { return texts_[n] == s; });
        if (k >= 0) return k;
        numeros_.Insert(h, static_cast<std::uint32_t>(texts_.size()));
        texts_.push_back(s);
        return -1;
    }

private:
    Numeros numeros_;
    std::vector<std::string_view> texts_;  // views into the value being written
};

std::uint32_t Word32(const char* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Keys and most texts are a few bytes long: compared in place with overlapping words
// rather than through a call to memcmp for each.
inline bool SameBytes(const char* a, const char* b, std::size_t n) noexcept {
    if (a == b) return true;
    if (n >= 8) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        return Word(a) == Word(b) && Word(a + n - 8) == Word(b + n - 8);
    }
    if (n >= 4) return Word32(a) == Word32(b) && Word32(a + n - 4) == Word32(b + n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline bool SameStr(const Str& a, const Str& b) noexcept {
    const std::size_t n = a.size();
    return n == b.size() && SameBytes(a.data(), b.data(), n);
}

// Exactness and decimals, and the integer or the double's bits.
std::pair<std::uint32_t, std::uint64_t> NumberWords(const Number& n) noexcept {
    const std::uint32_t form = static_cast<std::uint32_t>(n.isInt) | static_cast<std::uint32_t>(n.dec) << 1;
    return {form, n.isInt ? static_cast<std::uint64_t>(n.i) : std::bit_cast<std::uint64_t>(n.d)};
}

}  // namespace

// Scalars that a delta may leave out: the reader keeps the previous record's value, so
// it must be the very same (numbers with their exactness, decimals and bits, so -0 is
// not 0). Containers always count as changed, so that two decoded records never share
// one.
bool SameScalar(const Value& a, const Value& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Nil: return true;
        case Kind::Logical: return a.AsBool() == b.AsBool();
        case Kind::Number: {
            // Folded into words: comparing the fields as they stand makes the compiler
            // spill both numbers and read them back in one load, which stalls.
            return NumberWords(a.AsNumber()) == NumberWords(b.AsNumber());
        }
        case Kind::String: return SameStr(a.AsStr(), b.AsStr());
        case Kind::Date: return a.AsDate().jd == b.AsDate().jd;
        case Kind::Timestamp: return a.AsTimestamp().ms == b.AsTimestamp().ms;
        default: return false;
    }
}

namespace {

bool SameKeys(const Hash& a, const Hash& b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Hash::Entry& x = a.EntryAt(i);
        const Hash::Entry& y = b.EntryAt(i);
        if (x.hash != y.hash || !SameStr(x.key, y.key)) return false;
    }
    return true;
}

// Order matters: the same keys in another order are another shape.
std::uint32_t ShapeHash(const Hash& entries) noexcept {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = entries.size();
    for (const Hash::Entry& e : entries) h = (h + e.hash) * kMul;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The writer's shapes: for each, the last hash written with it (a view into the value
// being written, which also holds the keys), found by the hash of the key sequence.
class Shapes {
public:
    Shapes() : numeros_(256) {}

    // The shape used last with as many keys, or -1: records of a kind mostly follow one
    // another or records of kinds with another number of keys, so it is tried first.
    std::int64_t Candidate(std::size_t n) const noexcept {
        const Recent& recent = recent_[n % recent_.size()];
        return recent.size == n ? static_cast<std::int64_t>(recent.number) : -1;
    }
    // The shape with exactly these keys (of hash `h`), or -1.
    std::int64_t Find(const Hash& entries, std::uint32_t h) noexcept {
        const std::int64_t k =
            numeros_.Find(h, [&](std::uint32_t n) { return SameKeys(*last_[n], entries); });
        if (k >= 0) Remember(entries.size(), static_cast<std::uint32_t>(k));
        return k;
    }
    // The next number, as the reader counts them, even when these keys have one already
    // (a hash holding a hash of its own keys registers both).
    void Register(const Hash* hash, std::uint32_t h) {
        if (last_.size() >= kMaxShapes) return;
        const auto number = static_cast<std::uint32_t>(last_.size());
        last_.push_back(hash);
        numeros_.Insert(h, number);
        Remember(hash->size(), number);
    }
    const Hash& Last(std::size_t shape) const noexcept { return *last_[shape]; }
    void SetLast(std::size_t shape, const Hash* hash) noexcept { last_[shape] = hash; }

private:
    void Remember(std::size_t n, std::uint32_t shape) noexcept {
        recent_[n % recent_.size()] = Recent{static_cast<std::uint32_t>(n), shape};
    }
    struct Recent {
        std::uint32_t size = 0;  // 0 = none: shapes have kMinShapeKeys keys at least
        std::uint32_t number = 0;
    };
    Numeros numeros_;
    std::vector<const Hash*> last_;
    std::array<Recent, 64> recent_{};
};

class Writer {
public:
    Writer(std::string& out, std::size_t room) : out_(out, room) {}

    void Write(const Value& v, std::size_t depth) {
        Salida& out = out_;
        switch (v.kind()) {
            case Kind::Logical: out.push_back(static_cast<char>(v.AsBool() ? kTrue : kFalse)); return;
            case Kind::Number: {
                const Number n = v.AsNumber();
                if (n.isInt) {
                    out.push_back(static_cast<char>(kInt));
                    PutVarint(out, ZigZag(n.i));
                } else {
                    out.push_back(static_cast<char>(kReal));
                    std::uint64_t bits;
                    std::memcpy(&bits, &n.d, sizeof bits);
                    PutFixed64(out, bits);
                }
                PutVarint(out, n.dec);
                return;
            }
            case Kind::String: {
                const std::string_view s = v.AsStringView();
                if (s.size() <= kMaxDictText) {
                    const std::int64_t k = dictionary_.FindOrAdd(s, Str::HashBytes(s));
                    if (k >= 0) {
                        out.push_back(static_cast<char>(kStringRef));
                        PutVarint(out, static_cast<std::uint64_t>(k));
                        return;
                    }
                }
                out.push_back(static_cast<char>(kString));
                PutBytes(out, s);
                return;
            }
            case Kind::Date:
                out.push_back(static_cast<char>(kDate));
                PutVarint(out, ZigZag(v.AsDate().jd));
                return;
            case Kind::Timestamp:
                out.push_back(static_cast<char>(kTimestamp));
                PutVarint(out, ZigZag(v.AsTimestamp().ms));
                return;
            case Kind::Array:
                // Only a value holding itself gets this deep; cut it rather than recurse forever.
                if (depth >= kJsonMaxDepth) break;
                out.push_back(static_cast<char>(kArray));
                PutVarint(out, v.ArrayPtr()->size());
                for (const Value& item : *v.ArrayPtr()) Write(item, depth + 1);
                return;
            case Kind::Hash:
                if (depth >= kJsonMaxDepth) break;
                WriteHash(*v.HashPtr(), depth);
                return;
            default: break;
        }
        out.push_back(static_cast<char>(kNil));
    }

private:
    void WriteHash(const Hash& hash, std::size_t depth) {
        const Hash& entries = hash;
        if (!ShapeSized(entries.size())) {
            WriteEntries(hash, depth);
            return;
        }
        unsigned char changed[(kMaxShapeKeys + 7) / 8];
        std::int64_t shape = shapes_.Candidate(entries.size());
        if (shape < 0 ||
            !Changes(shapes_.Last(static_cast<std::size_t>(shape)), entries, changed)) {
            const std::uint32_t h = ShapeHash(entries);
            shape = shapes_.Find(entries, h);
            if (shape < 0) {
                WriteFull(hash, h, depth);
                return;
            }
            Changes(shapes_.Last(static_cast<std::size_t>(shape)), entries, changed);
        }
        WriteDelta(hash, static_cast<std::size_t>(shape), changed, depth);
    }

    // Marks in `changed` the values that differ from `before`'s, while the keys are the
    // same; false when a key is not.
    bool Changes(const Hash& before, const Hash& now, unsigned char* changed) {
        const std::size_t n = now.size();
        if (before.size() != n) return false;
        if (const Prototipos* par = ParDe(before, now)) {
            if (!par->mismasClaves) return false;
            std::memcpy(changed, par->distintos.data(), (n + 7) / 8);
            const auto revisar = [&](std::size_t i) {
                const auto bit = static_cast<unsigned char>(1u << (i & 7));
                if (SameScalar(before.ValueAt(i), now.ValueAt(i))) {
                    changed[i >> 3] &= static_cast<unsigned char>(~bit);
                } else {
                    changed[i >> 3] |= bit;
                }
            };
            before.PorCadaPropio(revisar);
            now.PorCadaPropio(revisar);
            return true;
        }
        std::memset(changed, 0, (n + 7) / 8);
        for (std::size_t i = 0; i < n; ++i) {
            const Hash::Entry& a = before.EntryAt(i);
            const Hash::Entry& b = now.EntryAt(i);
            if (a.hash != b.hash || !SameStr(a.key, b.key)) return false;
            if (!SameScalar(a.value, b.value)) changed[i >> 3] |= static_cast<unsigned char>(1u << (i & 7));
        }
        return true;
    }

    // Two records derived from prototypes differ where their prototypes differ and where
    // either holds a value of its own: the first part is worked out once for each pair of
    // prototypes (a page's records come from a few), the second is a few values a record.
    struct Prototipos {
        const void* idA = nullptr;
        const void* idB = nullptr;
        Hash a, b;  // held, so that no other prototype can take their addresses meanwhile
        bool mismasClaves = false;
        std::array<unsigned char, (kMaxShapeKeys + 7) / 8> distintos{};
    };
    static constexpr std::size_t kMaxParesPrototipos = 256;

    const Prototipos* ParDe(const Hash& before, const Hash& now) {
        const void* a = before.PrototipoId();
        const void* b = now.PrototipoId();
        if (!a || !b) return nullptr;
        // Records of a row come in the same order row after row: the search starts after
        // the pair found last.
        for (std::size_t k = 0; k < pares_.size(); ++k) {
            const std::size_t i = (ultimoPar_ + k) % pares_.size();
            if (pares_[i].idA == a && pares_[i].idB == b) {
                ultimoPar_ = i;
                return &pares_[i];
            }
        }
        if (pares_.size() >= kMaxParesPrototipos) return nullptr;
        Prototipos& p = pares_.emplace_back();
        p.idA = a;
        p.idB = b;
        p.a = *before.Prototipo();
        p.b = *now.Prototipo();
        p.mismasClaves = p.a.SameAs(p.b) || SameKeys(p.a, p.b);
        if (p.mismasClaves) {
            for (std::size_t i = 0; i < p.a.size(); ++i) {
                if (!SameScalar(p.a.ValueAt(i), p.b.ValueAt(i))) {
                    p.distintos[i >> 3] |= static_cast<unsigned char>(1u << (i & 7));
                }
            }
        }
        ultimoPar_ = pares_.size() - 1;
        return &p;
    }

    void WriteFull(const Hash& hash, std::uint32_t h, std::size_t depth) {
        // The reader refuses repeated keys in a shape. A Hash never holds them unless a
        // caller appended a key twice; write what the reader would have kept.
        const Hash* full = &hash;
        if (HasRepeatedKeys(hash)) {
            Hash& unique = deduplicated_.emplace_back();
            for (const Hash::Entry& e : hash) unique.Set(e.key, e.value);
            full = &unique;
            h = ShapeHash(unique);
        }
        WriteEntries(*full, depth);
        if (ShapeSized(full->size())) shapes_.Register(full, h);
    }

    void WriteEntries(const Hash& hash, std::size_t depth) {
        Salida& out = out_;
        out.push_back(static_cast<char>(kHash));
        PutVarint(out, hash.size());
        for (const Hash::Entry& e : hash) {
            // A key: 0 and its bytes the first time, then its number + 1.
            const std::string_view key = e.key.view();
            const std::int64_t k = key.size() <= kMaxDictText ? dictionary_.FindOrAdd(key, e.hash) : -1;
            if (k >= 0) {
                PutVarint(out, static_cast<std::uint64_t>(k) + 1);
            } else {
                out.push_back(0);
                PutBytes(out, key);
            }
            Write(e.value, depth + 1);
        }
    }

    void WriteDelta(const Hash& hash, std::size_t shape, const unsigned char* changed, std::size_t depth) {
        const Hash& now = hash;
        const std::size_t bytes = (now.size() + 7) / 8;
        out_.push_back(static_cast<char>(kHashDelta));
        PutVarint(out_, shape);
        out_.append(std::string_view(reinterpret_cast<const char*>(changed), bytes));
        for (std::size_t b = 0; b < bytes; ++b) {
            for (unsigned bits = changed[b]; bits != 0; bits &= bits - 1) {
                Write(now.ValueAt(b * 8 + static_cast<std::size_t>(std::countr_zero(bits))), depth + 1);
            }
        }
        // Only now: the values above may hold hashes of this same shape.
        shapes_.SetLast(shape, &hash);
    }

    // Keys compared by their hashes in a table kept between calls (a stamp per slot
    // tells this call's entries from older ones).
    bool HasRepeatedKeys(const Hash& entries) {
        const std::size_t size = std::bit_ceil(2 * entries.size());
        if (seen_.size() < size) {
            seen_.assign(size, Seen{});
            stamp_ = 0;
        }
        if (++stamp_ == 0) {
            seen_.assign(seen_.size(), Seen{});
            stamp_ = 1;
        }
        const std::size_t mask = seen_.size() - 1;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Hash::Entry& e = entries.EntryAt(k);
            std::size_t i = e.hash & mask;
            for (; seen_[i].stamp == stamp_; i = (i + 1) & mask) {
                const Hash::Entry& o = entries.EntryAt(seen_[i].entry);
                if (o.hash == e.hash && o.key == e.key) return true;
            }
            seen_[i] = Seen{stamp_, static_cast<std::uint32_t>(k)};
        }
        return false;
    }

    struct Seen {
        std::uint32_t stamp = 0;
        std::uint32_t entry = 0;
    };

    Salida out_;
    Dictionary dictionary_;
    Shapes shapes_;
    std::vector<Seen> seen_;
    std::uint32_t stamp_ = 0;
    std::deque<Hash> deduplicated_;  // kept alive: shapes point at them
    std::deque<Prototipos> pares_;  // their addresses are handed out
    std::size_t ultimoPar_ = 0;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool Read(Value& out, std::size_t depth) {
        if (p_ >= end_) return Fail("truncated value");
        const unsigned char tag = static_cast<unsigned char>(*p_++);
        switch (tag) {
            case kNil: Poner(out, Value()); return true;
            case kFalse: Poner(out, false); return true;
            case kTrue: Poner(out, true); return true;
            case kInt:
            case kReal: {
                Number n;
                if (tag == kInt) {
                    std::uint64_t z;
                    if (!Varint(z)) return false;
                    n = Number::Int(UnZigZag(z));
                } else {
                    if (end_ - p_ < 8) return Fail("truncated number");
                    const std::uint64_t bits = GetFixed64(p_);
                    p_ += 8;
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    n = Number::Real(d, 0);
                }
                std::uint64_t dec;
                if (!Varint(dec)) return false;
                if (dec > Number::kMaxDecimals) return Fail("bad decimals");
                n.dec = static_cast<std::uint16_t>(dec);
                Poner(out, n);
                return true;
            }
            case kString: {
                std::string_view s;
                if (!Bytes(s)) return false;
                Str texto(s);
                Poner(out, std::move(texto));
                if (s.size() <= kMaxDictText) textos_.push_back(out);
                return true;
            }
            case kStringRef: {
                const Value* texto = Referencia();
                if (!texto) return false;
                Poner(out, *texto);
                return true;
            }
            case kDate: {
                std::uint64_t z;
                if (!Varint(z)) return false;
                const std::int64_t jd = UnZigZag(z);
                if (jd != 0 && OutsideCalendar(jd)) return Fail("bad date");
                Poner(out, Date{static_cast<std::int32_t>(jd)});
                return true;
            }
            case kTimestamp: {
                std::uint64_t z;
                if (!Varint(z)) return false;
                Poner(out, Timestamp{UnZigZag(z)});
                return true;
            }
            case kArray: {
                if (depth >= kJsonMaxDepth) return Fail("nesting too deep");
                std::uint64_t n;
                if (!Varint(n)) return false;
                // Every element takes at least one byte.
                if (n > static_cast<std::uint64_t>(end_ - p_)) return Fail("bad element count");
                Array a;
                a.reserve(static_cast<std::size_t>(n));
                for (std::uint64_t k = 0; k < n; ++k) {
                    Value item;
                    if (!Read(item, depth + 1)) return false;
                    a.Add(std::move(item));
                }
                Poner(out, a);
                return true;
            }
            case kHash: {
                if (depth >= kJsonMaxDepth) return Fail("nesting too deep");
                std::uint64_t n;
                if (!Varint(n)) return false;
                // Every entry takes at least two bytes (key length and value tag).
                if (n > static_cast<std::uint64_t>(end_ - p_) / 2) return Fail("bad entry count");
                Hash h;
                h.reserve(static_cast<std::size_t>(n));
                for (std::uint64_t k = 0; k < n; ++k) {
                    Str key;
                    if (!Clave(key)) return false;
                    Value item;
                    if (!Read(item, depth + 1)) return false;
                    h.Set(std::move(key), std::move(item));
                }
                // The writer's shape has n keys: one merged here would misalign its changes.
                if (ShapeSized(static_cast<std::size_t>(n)) && shapes_.size() < kMaxShapes) {
                    if (h.size() != n) return Fail("duplicate key");
                    shapes_.push_back(Forma{Prototipo(h), Value(h)});
                }
                Poner(out, h);
                return true;
            }
            case kHashDelta: {
                if (depth >= kJsonMaxDepth) return Fail("nesting too deep");
                std::uint64_t shape;
                if (!Varint(shape)) return false;
                if (shape >= shapes_.size()) return Fail("bad shape reference");
                // Shapes stay where they are while others are added, and a prototype is
                // never replaced; the last record is, by a hash of this shape below.
                Forma& forma = shapes_[static_cast<std::size_t>(shape)];
                const Hash& prototipo = forma.prototipo;
                const Hash* before = forma.ultimo.HashPtr();
                Value guardado;  // holds the last record once a value below may replace it
                const std::size_t n = prototipo.size();
                const std::size_t bytes = (n + 7) / 8;
                if (static_cast<std::size_t>(end_ - p_) < bytes) return Fail("truncated shape bitmap");
                const auto* changed = reinterpret_cast<const unsigned char*>(p_);
                p_ += bytes;
                if (n % 8 != 0 && (changed[bytes - 1] >> (n % 8)) != 0) return Fail("bad shape bitmap");
                // A record holds only the values that differ from its shape's first one: a
                // few in a row of a table, where a full copy took all of them. Only the
                // positions that changed and those where the last record differs from the
                // first are visited: those it held itself, or every one after a plain copy.
                std::array<unsigned char, (kMaxShapeKeys + 7) / 8> visitar;
                std::size_t propios = 0;  // at most this many values of its own
                if (before->PrototipoId()) {
                    std::memcpy(visitar.data(), changed, bytes);
                    before->PorCadaPropio(
                        [&](std::size_t i) { visitar[i >> 3] |= static_cast<unsigned char>(1u << (i & 7)); });
                    for (std::size_t b = 0; b < bytes; ++b) propios += kBits[visitar[b]];
                } else {
                    std::memset(visitar.data(), 0xFF, bytes);
                    for (std::size_t i = 0; i < n; ++i) {
                        propios += (changed[i >> 3] >> (i & 7)) & 1u ||
                                   !SameScalar(before->ValueAt(i), prototipo.ValueAt(i));
                    }
                }
                // A position past the 64th is searched among the values a derived hash
                // holds: with many of them, a plain copy is cheaper to read.
                const bool derivado = n <= 64 || propios <= kMaxPropiosLejanos;
                // What a derived last record holds itself differs from the first one already.
                const bool comparar = !before->PrototipoId();
                Hash h = derivado ? prototipo.Derivado(propios) : Hash();
                if (!derivado) {
                    // Every entry, in order.
                    h.reserve(n);
                    std::memset(visitar.data(), 0xFF, bytes);
                }
                for (std::size_t b = 0; b < bytes; ++b) {
                    for (unsigned bits = visitar[b]; bits != 0; bits &= bits - 1) {
                        const auto k = static_cast<unsigned>(std::countr_zero(bits));
                        const std::size_t i = b * 8 + k;
                        if (i >= n) break;
                        if (changed[b] & (1u << k)) {
                            if (guardado.IsNil() && p_ < end_ && AnidaValores(static_cast<unsigned char>(*p_))) {
                                guardado = forma.ultimo;
                                before = guardado.HashPtr();
                            }
                            Value item;
                            if (!Read(item, depth + 1)) return false;
                            if (!derivado) {
                                h.Append(prototipo.KeyAt(i), std::move(item));
                            } else if (!SameScalar(item, prototipo.ValueAt(i))) {
                                h.SetAt(i, std::move(item));
                            }
                            continue;
                        }
                        const Value& item = before->ValueAt(i);
                        // The writer always rewrites containers: two records never share one.
                        if (item.IsArray() || item.IsHash()) return Fail("delta keeps a container");
                        if (!derivado) {
                            h.Append(prototipo.KeyAt(i), item);
                        } else if (!comparar || !SameScalar(item, prototipo.ValueAt(i))) {
                            h.SetAt(i, item);
                        }
                    }
                }
                Poner(out, h);
                forma.ultimo = out;
                return true;
            }
            default: return Fail("unknown value tag " + std::to_string(tag));
        }
    }

    bool AtEnd() const { return p_ == end_; }
    const std::string& error() const { return error_; }

private:
    // Built in place: assigning a value costs a move and a release more, for each of the
    // millions a page file holds. Only from what cannot throw, or `out` would be left
    // destroyed.
    template <class T>
    static void Poner(Value& out, T&& v) noexcept {
        static_assert(std::is_nothrow_constructible_v<Value, T&&>);
        out.~Value();
        ::new (static_cast<void*>(&out)) Value(std::forward<T>(v));
    }

    static bool OutsideCalendar(std::int64_t jd) { return jd < 1721426 || jd > 5373484; }

    bool Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }
    bool Varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ >= end_) return Fail("truncated number");
            const unsigned char c = static_cast<unsigned char>(*p_++);
            v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
            if (!(c & 0x80)) return true;
        }
        return Fail("bad varint");
    }
    // A text written before: its number, checked against those seen so far.
    const Value* Referencia() {
        std::uint64_t k;
        if (!Varint(k)) return nullptr;
        if (k >= textos_.size()) {
            Fail("bad text reference");
            return nullptr;
        }
        return &textos_[static_cast<std::size_t>(k)];
    }
    bool Clave(Str& key) {
        if (p_ < end_ && *p_ == 0) {
            ++p_;
            std::string_view s;
            if (!Bytes(s)) return false;
            key = Str(s);
            if (s.size() <= kMaxDictText) textos_.emplace_back(key);
            return true;
        }
        std::uint64_t k;
        if (!Varint(k)) return false;
        if (k == 0 || k > textos_.size()) return Fail("bad text reference");
        key = textos_[static_cast<std::size_t>(k - 1)].AsStr();
        return true;
    }
    bool Bytes(std::string_view& s) {
        std::uint64_t n;
        if (!Varint(n)) return false;
        if (n > static_cast<std::uint64_t>(end_ - p_)) return Fail("truncated text");
        s = std::string_view(p_, static_cast<std::size_t>(n));
        p_ += n;
        return true;
    }

    // The first hash read with a shape's keys, as the records of that shape derive from
    // it: a copy of its own, so that changing the record handed out (a page's texts are
    // patched) changes none of the others. Containers are left out (nil): a change
    // record always holds its containers itself.
    static Hash Prototipo(const Hash& h) {
        Hash p;
        p.reserve(h.size());
        for (const Hash::Entry& e : h) {
            if (e.value.IsArray() || e.value.IsHash()) {
                p.Append(e.key, Value());
            } else {
                p.Append(e);
            }
        }
        return p;
    }

    static bool AnidaValores(unsigned char tag) noexcept { return tag == kArray || tag == kHash || tag == kHashDelta; }

    struct Forma {
        Hash prototipo;
        Value ultimo;  // the last hash read with its keys
    };

    const char* p_;
    const char* end_;
    std::string error_;
    // The texts numbered so far, in the writer's order: as values, which a text value is
    // copied from in place.
    std::vector<Value> textos_;
    std::deque<Forma> shapes_;  // by shape number
};

}  // namespace

namespace {

// Writes the length into the header that `out` starts with and appends the checksum.
void Seal(std::string& out) {
    const std::uint64_t payload = out.size() - kHeader;
    for (int k = 0; k < 8; ++k) out[sizeof kMagic + k] = static_cast<char>((payload >> (8 * k)) & 0xFF);
    PutFixed64(out, Checksum(std::string_view(out).substr(kHeader)));
}

}  // namespace

std::string SerializeValue(const Value& v) {
    std::string out(kMagic, sizeof kMagic);
    PutFixed64(out, 0);
    // The pages a thread writes one after another are alike in size (up to a point: one
    // large value must not make the next ones zero as much room).
    thread_local std::size_t tAnterior = 0;
    Writer(out, std::min<std::size_t>(tAnterior + tAnterior / 4, std::size_t{1} << 20)).Write(v, 0);
    tAnterior = out.size();
    Seal(out);
    return out;
}

std::string SealSerializedBody(std::string_view body) {
    std::string out(kMagic, sizeof kMagic);
    PutFixed64(out, 0);
    out.append(body);
    Seal(out);
    return out;
}

DeserializeResult DeserializeValue(std::string_view bytes) {
    DeserializeResult r;
    if (bytes.size() < kHeader + kTrailer || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        r.error = "not a serialized value";
        return r;
    }
    const std::uint64_t payload = GetFixed64(bytes.data() + sizeof kMagic);
    if (payload != bytes.size() - kHeader - kTrailer) {
        r.error = "length mismatch (truncated or extended data)";
        return r;
    }
    const std::string_view body = bytes.substr(kHeader, static_cast<std::size_t>(payload));
    if (Checksum(body) != GetFixed64(bytes.data() + kHeader + payload)) {
        r.error = "checksum mismatch (corrupt data)";
        return r;
    }
    Reader reader(body);
    Value v;
    if (!reader.Read(v, 0)) {
        r.error = reader.error();
        return r;
    }
    if (!reader.AtEnd()) {
        r.error = "trailing bytes after value";
        return r;
    }
    r.ok = true;
    r.value = std::move(v);
    return r;
}

}  // namespace qv
