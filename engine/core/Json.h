#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include <string_view>

#include "engine/core/Value.h"

namespace qv {

// Where and why a JSON text could not be read. Line and column are 1-based
// (the column counts bytes).
struct JsonError {
    std::size_t offset = 0;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;

    // "line L, column C: message"
    std::string Describe() const;
};

struct JsonReadResult {
    bool ok = false;
    Value value;  // nil when !ok
    JsonError error;
};

// Containers nested deeper than this are refused, so hostile input cannot exhaust
// the stack of the recursive walks over values.
constexpr std::size_t kJsonMaxDepth = 512;

// Reads one JSON document: objects become hashes with their key order (a repeated
// key keeps its first position and its last value), numbers keep the decimals
// written, strings keep their bytes. Never throws; a failure names its position.
JsonReadResult JsonRead(std::string_view text);

// What a reader of many records needs of one before building it: whether JsonRead
// accepts the text, whether it is an object, its keys in order (a repeated key as often
// as written) and whether any of its values is an object or an array. Nothing is built,
// so this costs a fraction of JsonRead.
struct JsonObjetoLeido {
    bool ok = false;
    bool objeto = false;
    bool anidado = false;
    std::vector<std::string> claves;
};
JsonObjetoLeido JsonLeerClaves(std::string_view text);

// Writes a value as JSON. Numbers keep their decimals, dates are "YYYY-MM-DD"
// ("" for the empty date), timestamps "YYYY-MM-DDTHH:MM:SS.fff", callables and
// objects null. `pretty` indents by two blanks. Containers nested deeper than
// kJsonMaxDepth (which only a value holding itself can reach) are written as null.
std::string JsonWrite(const Value& v, bool pretty = false);

// The same text appended to `out`. Pretty text is laid out as if `levels` containers
// deep (each line of it indented two blanks more per level): a value inside
// a larger document, written apart.
void JsonWriteTo(std::string& out, const Value& v, bool pretty = false, std::size_t levels = 0);

// The same text written over `out` from `at` (at most its size) on, `out` grown as
// needed; returns where the text ends. What `out` holds past that is left there: a
// buffer written again and again (a document's pages) is not cleared, which would zero
// what is written over anyway.
std::size_t JsonWriteAt(std::string& out, std::size_t at, const Value& v, bool pretty = false,
                        std::size_t levels = 0);

}  // namespace qv
