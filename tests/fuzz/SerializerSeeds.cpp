// Writes seeds for the serializer harness into DIRECTORY: the serialised form of every
// JSON file given and of values with every kind, both whole and as bare bodies (which
// the harness seals itself).
#include <iostream>
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Json.h"
#include "engine/core/ValueSerializer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: SerializerSeeds DIRECTORY [JSON...]\n";
        return 2;
    }
    const std::string dir = argv[1];
    qv::Array values{qv::Value(), true, qv::Value::Int(-42), qv::Value::Num(12.50, 2), "texto ñ €",
                     qv::Value(qv::DateFromSerialOrIso("2026-12-13")),
                     qv::Value(qv::TimestampFromIso("2026-12-13T10:20:30.400")),
                     qv::Value(qv::Array{1, qv::Array{2, qv::Hash{{"k", "v"}}}}),
                     qv::Value(qv::Hash{{"objetos", qv::Array{qv::Hash{{"id", "t"}, {"x", qv::Value::Num(1.5, 1)}}}}})};
    // Records of two kinds, written as changes from the one before; the groups hold cells.
    qv::Array page;
    for (int i = 0; i < 6; ++i) {
        const qv::Hash cell{{"id", "r" + std::to_string(i)}, {"tipo", "texto"},
                            {"y", qv::Value::Num(10.5 * i, 2)}, {"texto", i % 2 ? "a" : "b"}, {"negrita", false}};
        const qv::Hash group{{"id", i}, {"tipo", "grupo"}, {"y", cell}, {"x", cell.Clone()}};
        page.Add(i % 3 ? cell : group);
    }
    values.Add(page);
    for (int i = 2; i < argc; ++i) {
        std::string text;
        if (!qv::ReadWholeFile(argv[i], text)) continue;
        const qv::JsonReadResult r = qv::JsonRead(text);
        if (r.ok) values.Add(r.value);
    }
    int n = 0;
    for (const qv::Value& v : values) {
        const std::string whole = qv::SerializeValue(v);
        const std::string name = dir + "/seed-" + std::to_string(n++);
        // The body lies between the 12-byte header and the 8-byte checksum.
        if (!qv::WriteWholeFile(name + ".qvs", whole) ||
            !qv::WriteWholeFile(name + ".body", whole.substr(12, whole.size() - 20))) {
            std::cerr << "SerializerSeeds: cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}
