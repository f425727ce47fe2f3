#pragma once
// The running program's own files: its executable and the folder it was installed in.

#include <expected>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// What follows an executable's name on this platform (".EXE" on Windows, nothing here).
inline constexpr std::string_view kExecutableSuffix = "";
// The separator of native paths.
inline constexpr char kPathSeparator = '/';

// The full path of the running executable, as the system reports it (bytes, links resolved).
// A program whose file was replaced or removed after it started (an upgrade) still gets the
// path it was started from.
std::expected<std::string, IoError> executable_path();

// The folder of the running executable, ending in kPathSeparator.
std::expected<std::string, IoError> current_package_path();

}  // namespace platform
