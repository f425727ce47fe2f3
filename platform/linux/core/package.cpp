#include "platform/package.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "base/try.hpp"

namespace platform {
namespace {

// What the kernel appends to the path of a program whose file was unlinked after it started,
// as a package upgrade that replaces the file does.
constexpr std::string_view kDeletedMark = " (deleted)";

// Whether `path` names the file that runs in this process.
bool names_running_file(const std::string& path) {
    struct stat running {};
    struct stat named {};
    if (::stat("/proc/self/exe", &running) != 0)
        return true;  // nothing to compare with: the path is taken as it reads
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == running.st_dev &&
           named.st_ino == running.st_ino;
}

}  // namespace

std::expected<std::string, IoError> executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::unexpected(IoError::os(errno));
        const auto length = static_cast<std::size_t>(n);
        if (length < buffer.size()) {
            std::string path(buffer.data(), length);
            // A file whose own name ends so is still the running one.
            if (path.ends_with(kDeletedMark) && !names_running_file(path))
                path.resize(path.size() - kDeletedMark.size());
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<std::string, IoError> current_package_path() {
    std::string path = TARN_TRY(executable_path());
    const auto slash = path.rfind(kPathSeparator);
    if (slash == std::string::npos)
        return std::unexpected(IoError::other("no folder"));
    path.resize(slash + 1);
    return path;
}

}  // namespace platform
