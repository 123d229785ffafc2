#include "engine/core/ValueSerializer.h"

#include <cstring>

#include "engine/core/Json.h"

namespace qv {
namespace {

// Layout: "QVS1", payload length (8 bytes LE), payload, FNV-1a 64 of the payload (8 bytes LE).
constexpr char kMagic[4] = {'Q', 'V', 'S', '1'};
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
};

std::uint64_t Fnv64(std::string_view s) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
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

void PutVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

std::uint64_t ZigZag(std::int64_t v) noexcept {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t UnZigZag(std::uint64_t v) noexcept {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

void PutBytes(std::string& out, std::string_view s) {
    PutVarint(out, s.size());
    out.append(s);
}

void Write(std::string& out, const Value& v, std::size_t depth) {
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
        case Kind::String:
            out.push_back(static_cast<char>(kString));
            PutBytes(out, v.AsStringView());
            return;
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
            for (const Value& item : *v.ArrayPtr()) Write(out, item, depth + 1);
            return;
        case Kind::Hash:
            if (depth >= kJsonMaxDepth) break;
            out.push_back(static_cast<char>(kHash));
            PutVarint(out, v.HashPtr()->size());
            for (const Hash::Entry& e : *v.HashPtr()) {
                PutBytes(out, e.key.view());
                Write(out, e.value, depth + 1);
            }
            return;
        default: break;
    }
    out.push_back(static_cast<char>(kNil));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool Read(Value& out, std::size_t depth) {
        if (p_ >= end_) return Fail("truncated value");
        const unsigned char tag = static_cast<unsigned char>(*p_++);
        switch (tag) {
            case kNil: out = Value(); return true;
            case kFalse: out = Value(false); return true;
            case kTrue: out = Value(true); return true;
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
                out = Value(n);
                return true;
            }
            case kString: {
                std::string_view s;
                if (!Bytes(s)) return false;
                out = Value(s);
                return true;
            }
            case kDate: {
                std::uint64_t z;
                if (!Varint(z)) return false;
                const std::int64_t jd = UnZigZag(z);
                if (jd != 0 && OutsideCalendar(jd)) return Fail("bad date");
                out = Value(Date{static_cast<std::int32_t>(jd)});
                return true;
            }
            case kTimestamp: {
                std::uint64_t z;
                if (!Varint(z)) return false;
                out = Value(Timestamp{UnZigZag(z)});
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
                out = Value(a);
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
                    std::string_view key;
                    if (!Bytes(key)) return false;
                    Value item;
                    if (!Read(item, depth + 1)) return false;
                    h.Set(Str(key), std::move(item));
                }
                out = Value(h);
                return true;
            }
            default: return Fail("unknown value tag " + std::to_string(tag));
        }
    }

    bool AtEnd() const { return p_ == end_; }
    const std::string& error() const { return error_; }

private:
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
    bool Bytes(std::string_view& s) {
        std::uint64_t n;
        if (!Varint(n)) return false;
        if (n > static_cast<std::uint64_t>(end_ - p_)) return Fail("truncated text");
        s = std::string_view(p_, static_cast<std::size_t>(n));
        p_ += n;
        return true;
    }

    const char* p_;
    const char* end_;
    std::string error_;
};

}  // namespace

std::string SerializeValue(const Value& v) {
    std::string out(kMagic, sizeof kMagic);
    PutFixed64(out, 0);
    Write(out, v, 0);
    const std::size_t payload = out.size() - kHeader;
    std::string len;
    PutFixed64(len, payload);
    out.replace(sizeof kMagic, 8, len);
    PutFixed64(out, Fnv64(std::string_view(out).substr(kHeader)));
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
    if (Fnv64(body) != GetFixed64(bytes.data() + kHeader + payload)) {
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
