#pragma once

#include <string>
#include <string_view>

namespace qv {

constexpr char kPathSeparator = '/';
// Line ending of messages that list items one per line.
inline constexpr const char* kLineEnding = "\n";

bool FileExists(const std::string& path);
// Reads a whole regular file of at most maxBytes. On failure answers false with the
// reason in *error.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr,
                   std::size_t maxBytes = static_cast<std::size_t>(-1));
// Replaces the file's content; the file is created owner-only when missing.
bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error = nullptr);
bool DeleteFile(const std::string& path);

// The system's temporary directory (TMPDIR when it names a directory, else /tmp).
std::string TempDirectory();

// Creates a new, empty, uniquely named file `prefix` + random characters in the
// temporary directory, exclusively and with owner-only permissions. Answers its
// path, or "" with the reason in *error.
std::string CreateTempFile(std::string_view prefix, std::string* error = nullptr);

}  // namespace qv
