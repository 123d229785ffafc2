#pragma once

#include <string>
#include <string_view>

#include "engine/core/Value.h"

namespace qv {

// Binary form of values for temporary page files. Every kind round-trips with its
// key order, decimals and integer exactness, except callables and objects, which
// cannot leave the process and are stored as nil. The bytes carry a magic, their
// length and a checksum, so truncated or altered files are detected.
std::string SerializeValue(const Value& v);

// The envelope (magic, length, checksum) around a body written elsewhere: lets tests
// and fuzzers hand the decoder bodies of their own.
std::string SealSerializedBody(std::string_view body);

// The very same plain value: same kind and, for numbers, exactness, decimals and bits
// (-0 is not 0). Containers, callables and objects are never the same. Two such values
// serialize, and print, alike.
bool SameScalar(const Value& a, const Value& b) noexcept;

struct DeserializeResult {
    bool ok = false;
    Value value;
    std::string error;  // why the bytes were refused
};

// Never throws. What it allocates grows linearly with the bytes: counts are checked
// against what is left, and a change record copies only the entries of a shape read before.
// The hashes read as changes to a shape's first one come back derived (Hash::Derivado)
// from a copy of it that only they hold: changing any hash read back changes no other.
DeserializeResult DeserializeValue(std::string_view bytes);

}  // namespace qv
