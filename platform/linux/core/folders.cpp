/*
 * Finds the per-user application-data folder: XDG_DATA_HOME when it holds an absolute path, else
 * HOME plus ".local/share", else an error.
 */
#include "platform/folders.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// The variable's value when it is an absolute path.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all count as absent, so the lookup falls through to the
    // next source.
    if (value == nullptr || std::string_view(value).empty())
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

}  // namespace

std::expected<std::filesystem::path, IoError> local_app_data() {
    if (auto data = absolute_variable("XDG_DATA_HOME"))
        return *data;
    if (auto home = absolute_variable("HOME"))
        return *home / ".local" / "share";
    return std::unexpected(
        IoError::other("no local application-data folder: neither "
                       "XDG_DATA_HOME nor HOME names a folder"));
}

}  // namespace platform
