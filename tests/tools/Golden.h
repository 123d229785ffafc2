#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/FileSystem.h"

namespace qv::testing_tools {

// Compares `actual` with tests/golden/<name>; QV_UPDATE_GOLDEN=1 rewrites the file
// instead (read the diff before committing it).
inline void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(QV_SOURCE_DIR) + "/tests/golden/" + name;
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(WriteWholeFile(path, actual)) << path;
        return;
    }
    std::string expected, error;
    ASSERT_TRUE(ReadWholeFile(path, expected, &error)) << error << " (run with QV_UPDATE_GOLDEN=1 to create it)";
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

}  // namespace qv::testing_tools
