#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/RefCount.h"

namespace qv {

// Immutable UTF-8 byte string used for values and hash keys.
// Up to 22 bytes live inline (no allocation for the short keys of renderable
// records); longer texts share one reference-counted buffer, so copying a
// string is a counter increment. The bytes never change and the count is
// atomic, so threads may copy and drop one string at once.
class Str {
public:
    static constexpr std::size_t kInlineCapacity = 22;

    Str() noexcept { SetInlineSize(0); b_[0] = '\0'; }
    Str(std::string_view s) { Assign(s.data(), s.size()); }
    Str(const char* s) { Assign(s, s ? std::strlen(s) : 0); }
    Str(const std::string& s) { Assign(s.data(), s.size()); }
    Str(const Str& o) noexcept { CopyFrom(o); }
    Str(Str&& o) noexcept { std::memcpy(b_, o.b_, sizeof b_); o.SetInlineSize(0); o.b_[0] = '\0'; }
    Str& operator=(const Str& o) noexcept {
        if (this != &o) { Release(); CopyFrom(o); }
        return *this;
    }
    Str& operator=(Str&& o) noexcept {
        if (this != &o) {
            Release();
            std::memcpy(b_, o.b_, sizeof b_);
            o.SetInlineSize(0);
            o.b_[0] = '\0';
        }
        return *this;
    }
    ~Str() { Release(); }

    std::size_t size() const noexcept { return IsHeap() ? HeapRep()->size : InlineSize(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return IsHeap() ? HeapRep()->data : b_; }
    // Always NUL-terminated (the bytes may also hold NULs inside).
    const char* c_str() const noexcept { return data(); }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    // The same bytes as s, compared in place: hash lookups compare keys that are short
    // and, once their hashes match, nearly always equal.
    bool Equals(std::string_view s) const noexcept {
        const char* p = data();
        std::size_t n = size();
        if (n != s.size()) return false;
        const char* q = s.data();
        for (; n >= 8; p += 8, q += 8, n -= 8) {
            std::uint64_t x, y;
            std::memcpy(&x, p, sizeof x);
            std::memcpy(&y, q, sizeof y);
            if (x != y) return false;
        }
        for (; n > 0; ++p, ++q, --n) {
            if (*p != *q) return false;
        }
        return true;
    }

    friend bool operator==(const Str& a, const Str& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Str& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Str& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend bool operator==(const Str& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }

    // Hash of the bytes, shared by the hash index so keys hash once.
    // Eight bytes per step: keys are hashed on every lookup and every insertion.
    // Words are read little-endian, so a key hashed while compiling (Clave) hashes the same.
    static constexpr std::uint32_t HashBytes(std::string_view s) noexcept {
        constexpr std::uint64_t kMul = 0xBF58476D1CE4E5B9ull;
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        const char* p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w = 0;
            if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
                std::memcpy(&w, p, sizeof w);
            } else {
                w = Palabra(p, 8);
            }
            h = (h ^ w) * kMul;
            h ^= h >> 31;
        }
        if (n > 0) {
            h = (h ^ Palabra(p, n)) * kMul;
            h ^= h >> 31;
        }
        h *= 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

private:
    static constexpr std::uint64_t Palabra(const char* p, std::size_t n) noexcept {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        return w;
    }

    struct Rep {
        std::uint32_t refs;
        std::size_t size;
        char data[1];
    };
    static constexpr unsigned char kHeapTag = 0x80;

    bool IsHeap() const noexcept { return static_cast<unsigned char>(b_[23]) == kHeapTag; }
    std::size_t InlineSize() const noexcept { return static_cast<unsigned char>(b_[23]); }
    void SetInlineSize(std::size_t n) noexcept { b_[23] = static_cast<char>(n); }
    Rep* HeapRep() const noexcept {
        Rep* r;
        std::memcpy(&r, b_, sizeof r);
        return r;
    }
    void Assign(const char* s, std::size_t n);
    void CopyFrom(const Str& o) noexcept {
        std::memcpy(b_, o.b_, sizeof b_);
        if (IsHeap()) RefRetener(HeapRep()->refs);
    }
    // Inline strings hold nothing to release, and most strings are inline.
    void Release() noexcept {
        if (IsHeap()) ReleaseHeap();
    }
    void ReleaseHeap() noexcept;

    alignas(8) char b_[24];
};

// A key the code names: hashed while compiling, and remembering where it was last
// found. Records built alike keep their keys at the same positions, so a lookup
// checks that position first and then searches as usual. The position is only a
// hint (the key there is compared), shared by threads without harm.
class Clave {
public:
    explicit consteval Clave(const char* s) : s_(s), h_(Str::HashBytes(s)) {}
    Clave(const Clave&) = delete;
    Clave& operator=(const Clave&) = delete;

    std::string_view view() const noexcept { return s_; }
    operator std::string_view() const noexcept { return s_; }
    std::uint32_t hash() const noexcept { return h_; }
    std::uint32_t Pista() const noexcept { return pista_.load(std::memory_order_relaxed); }
    void Recordar(std::size_t i) const noexcept {
        pista_.store(static_cast<std::uint32_t>(i), std::memory_order_relaxed);
    }

private:
    std::string_view s_;
    std::uint32_t h_;
    mutable std::atomic<std::uint32_t> pista_{0};
};

}  // namespace qv
