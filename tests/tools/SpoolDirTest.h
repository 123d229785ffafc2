#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"

namespace qv::test {

// Each test spools into a directory of its own (TMPDIR), so that files left behind are
// ours and other processes' temporary files do not interfere. Tearing down fails the
// test when a page file ("qvd_ir_") is left.
class SpoolDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
        std::string templ = TempDirectory() + "/qvd_spool_test_XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        UseTmpdir(dir_);
    }

    void TearDown() override {
        if (oldTmpdir_) {
            ::setenv("TMPDIR", oldTmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EXPECT_EQ(SpoolFiles(), std::vector<std::string>{}) << "temporary page files left behind";
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static void UseTmpdir(const std::string& dir) { ::setenv("TMPDIR", dir.c_str(), 1); }

    // Every "qvd_ir_" entry below the test directory.
    std::vector<std::string> SpoolFiles() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
            if (e.path().filename().string().starts_with("qvd_ir_")) found.push_back(e.path().string());
        }
        return found;
    }

    // An existing directory in which no file can be created (a read-only directory, or
    // /proc when running as root), or "" when there is none.
    std::string UnwritableDirectory() {
        const std::string ro = dir_ + "/ro";
        ::mkdir(ro.c_str(), 0500);
        for (const std::string& candidate : {ro, std::string("/proc")}) {
            UseTmpdir(candidate);
            const bool refused = TempDirectory() == candidate && CreateTempFile("qvd_probe_").empty();
            UseTmpdir(dir_);
            if (refused) return candidate;
        }
        return "";
    }

    std::string dir_;
    std::optional<std::string> oldTmpdir_;
};

}  // namespace qv::test
