#include "platform/package.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

std::expected<std::string, IoError> executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::unexpected(IoError::os(errno));
        const auto length = static_cast<std::size_t>(n);
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<std::string, IoError> current_package_path() {
    auto path = executable_path();
    if (!path)
        return std::unexpected(path.error());
    const auto slash = path->rfind(kPathSeparator);
    if (slash == std::string::npos)
        return std::unexpected(IoError::other("no folder"));
    path->resize(slash + 1);
    return path;
}

}  // namespace platform
