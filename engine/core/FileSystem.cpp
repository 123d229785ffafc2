#include "engine/core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error, std::size_t maxBytes) {
    out.clear();
    // Non-blocking, so that opening a named pipe cannot wait for a writer forever; only
    // a regular file is read, and its reads block as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetError(error, "cannot open", path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        SetError(error, "cannot read", path, err);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = "cannot read " + path + ": not a regular file";
        return false;
    }
    const auto demasiado = [&] {
        ::close(fd);
        out.clear();
        if (error) *error = "cannot read " + path + ": larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    };
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(0, st.st_size));
    if (size > maxBytes) return demasiado();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // A size the system reports for special files (/proc) may be far from what reads give.
    if (size <= (std::uint64_t{1} << 32)) out.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            out.clear();
            SetError(error, "cannot read", path, err);
            return false;
        }
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) return demasiado();
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error) {
    // No O_TRUNC: ext4 flushes a file truncated to nothing and rewritten when it is
    // closed, which made spooling thousands of pages crawl. The tail is cut afterwards.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetError(error, "cannot open", path, errno);
        return false;
    }
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            SetError(error, "cannot write", path, err);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
        const int err = errno;
        ::close(fd);
        SetError(error, "cannot write", path, err);
        return false;
    }
    if (::close(fd) != 0) {
        SetError(error, "cannot write", path, errno);
        return false;
    }
    return true;
}

bool DeleteFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    struct stat st;
    if (env && *env && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string dir(env);
        while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
        return dir;
    }
    return "/tmp";
}

std::string CreateTempFile(std::string_view prefix, std::string* error) {
    std::string name(prefix);
    // Keep the name inside the directory whatever the prefix holds.
    for (char& c : name) {
        if (c == kPathSeparator || c == '\0') c = '_';
    }
    std::string path = TempDirectory() + kPathSeparator + name + "XXXXXX";
    // mkstemp opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        SetError(error, "cannot create temporary file", path, errno);
        return "";
    }
    ::close(fd);
    return path;
}

}  // namespace qv
