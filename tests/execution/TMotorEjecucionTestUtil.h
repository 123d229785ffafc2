#pragma once

#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/core/Value.h"

namespace qv::ejecucion_test {

// The value of a JSON text that the test writes; a typo fails the test.
inline Value Leer(const char* json) {
    const JsonReadResult r = JsonRead(json);
    EXPECT_TRUE(r.ok) << json;
    return r.value;
}

}  // namespace qv::ejecucion_test
