#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/Json.h"
#include "engine/core/Value.h"

namespace qv::objects_test {

// Values are compared through their JSON text, which shows kinds and decimals.
inline std::string J(const Value& v) {
    return JsonWrite(v);
}

inline Value ParseJson(std::string_view text) {
    JsonReadResult r = JsonRead(text);
    EXPECT_TRUE(r.ok) << r.error.Describe() << " in " << text;
    return r.value;
}

}  // namespace qv::objects_test
