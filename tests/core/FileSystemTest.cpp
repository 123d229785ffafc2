/*
 * Exercises the file helpers against the real file system: creating temporary files, writing,
 * reading back with or without a size limit, and deleting. Failures come back as false, with a
 * message where the caller passes a string for it. The tests that create files delete them at the
 * end, so a failed ASSERT can leave some behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/FileSystem.h"

namespace qv {
namespace {

TEST(FileSystem, TempFilesAreUniqueOwnerOnlyAndRemovable) {
    std::set<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        std::string error;
        const std::string p = CreateTempFile("qvd_ir_", &error);
        ASSERT_FALSE(p.empty()) << error;
        // rfind with position 0 can match only at the start, so a result of 0 means the path
        // begins with this prefix.
        EXPECT_EQ(p.rfind(TempDirectory() + "/qvd_ir_", 0), 0u) << p;
        struct stat st;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        paths.insert(p);
    }
    // The set merges equal paths, so 20 entries prove that no name was handed out twice.
    EXPECT_EQ(paths.size(), 20u);
    for (const std::string& p : paths) {
        // The explicit length 3 keeps the NUL and the b; without it the string would end after the
        // a.
        ASSERT_TRUE(WriteWholeFile(p, std::string("a\0b", 3)));
        std::string back;
        ASSERT_TRUE(ReadWholeFile(p, back));
        EXPECT_EQ(back, std::string("a\0b", 3));
        EXPECT_TRUE(DeleteFile(p));
        EXPECT_FALSE(FileExists(p));
    }
}

TEST(FileSystem, PrefixCannotLeaveTheTempDirectory) {
    const std::string p = CreateTempFile("../../etc/x");
    ASSERT_FALSE(p.empty());
    // Each slash in the prefix becomes an underscore, so the dots stay as plain characters of one
    // file name.
    EXPECT_EQ(p.rfind(TempDirectory() + "/.._.._etc_x", 0), 0u) << p;
    DeleteFile(p);
}

TEST(FileSystem, MissingFilesAreReportedNotThrown) {
    // The old content makes it visible that a failed read clears the output.
    std::string out = "old", error;
    EXPECT_FALSE(ReadWholeFile("/nonexistent/dir/file.json", out, &error));
    EXPECT_EQ(out, "");
    EXPECT_EQ(error, "cannot open /nonexistent/dir/file.json: No such file or directory");
    EXPECT_FALSE(ReadWholeFile("/tmp", out, &error));
    EXPECT_FALSE(FileExists("/tmp"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(DeleteFile("/nonexistent/x"));
    EXPECT_FALSE(WriteWholeFile("/nonexistent/dir/x", "a", &error));
}

// A read with a limit stops at it, also for files whose reported size is not what reads
// give (/proc reports 0).
TEST(FileSystem, ReadsStopAtTheLimit) {
    const std::string p = CreateTempFile("limite_");
    ASSERT_TRUE(WriteWholeFile(p, "0123456789"));
    struct Case {
        std::string path;
        std::size_t limit;
        bool ok;
    } cases[] = {{p, 10, true}, {p, 9, false}, {"/proc/self/status", 5, false}, {"/proc/self/status", 1 << 20, true}};
    for (const Case& c : cases) {
        std::string out, error;
        EXPECT_EQ(ReadWholeFile(c.path, out, &error, c.limit), c.ok) << c.path << " " << c.limit;
        if (c.ok) {
            EXPECT_FALSE(out.empty());
        } else {
            EXPECT_EQ(out, "");
            EXPECT_EQ(error, "cannot read " + c.path + ": larger than " + std::to_string(c.limit) + " bytes");
        }
    }
    DeleteFile(p);
}

TEST(FileSystem, MillisecondCounterIsMonotonic) {
    const auto a = MillisecondCounter();
    const auto b = MillisecondCounter();
    // Equality is allowed because both calls can fall within the same millisecond.
    EXPECT_LE(a, b);
}

}  // namespace
}  // namespace qv
