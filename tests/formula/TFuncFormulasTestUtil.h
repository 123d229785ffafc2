#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ValueConvert.h"
#include "engine/formula/TFuncFormulas.h"

namespace qv::testing_funcs {

// A value as a short, exact description: texts quoted, numbers with their decimals,
// so that a table states kind and text form at once.
inline std::string Shape(const Value& v) {
    switch (v.kind()) {
        case Kind::Nil:
            return "nil";
        case Kind::Logical:
            return v.AsBool() ? "true" : "false";
        case Kind::Number:
            return "n:" + NumberText(v.AsNumber());
        case Kind::String:
            return "'" + v.AsStr().str() + "'";
        case Kind::Date:
            return "d:" + DateIsoText(v.AsDate());
        case Kind::Hash: {
            std::string s = "{";
            for (const auto& e : *v.HashPtr()) {
                if (s.size() > 1) s += ", ";
                s += e.key.str() + ": " + Shape(e.value);
            }
            return s + "}";
        }
        default:
            return KindName(v.kind());
    }
}

struct CallCase {
    const char* name;
    std::vector<Value> args;
    std::string expected;  // Shape of the answer
};

inline void RunCalls(TFuncFormulas& f, const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        Array args;
        for (const Value& a : c.args) args.Add(a);
        std::string described = std::string(c.name) + "(";
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            described += (i ? ", " : "") + Shape(c.args[i]);
        }
        described += ")";
        EXPECT_EQ(Shape(f.Ejecutar(Value(c.name), Value(args))), c.expected) << described;
    }
}

// Numbers as a formula hands them over: a number read from text keeps its decimals.
inline Value N(const char* text) {
    return Value(ReadLeadingNumber(text).value);
}

}  // namespace qv::testing_funcs
