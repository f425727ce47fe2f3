#pragma once
// The user's standard folders.

#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace platform {

// The user's local application-data folder: $XDG_DATA_HOME when it holds an absolute path,
// otherwise $HOME/.local/share. Fails (IoErrorKind::Other) when neither variable gives one.
// The folder need not exist.
std::expected<std::filesystem::path, IoError> local_app_data();

}  // namespace platform
