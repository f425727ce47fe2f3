#pragma once
// The running program's own files: its executable and the folder it was installed in.

#include <expected>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// What follows an executable's name on this platform, and the separator of native paths.
#if defined(_WIN32)
inline constexpr std::string_view kExecutableSuffix = ".EXE";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr std::string_view kExecutableSuffix = "";
inline constexpr char kPathSeparator = '/';
#endif

// The full path of the running executable, as the system reports it (bytes, links resolved).
// A program whose file was replaced or removed after it started (an upgrade) still gets the
// path it was started from. On Windows: GetModuleFileNameW into 256 UTF-16 units (a longer path
// is cut by the system), as UTF-8; a path that is not valid UTF-16 is an error.
std::expected<std::string, IoError> executable_path();

// The folder the program was installed in, ending in kPathSeparator. Linux: the folder of the
// running executable. Windows: GetCurrentPackagePath into 256 units; a process that does not
// run as a packaged application fails with that call's error (15700,
// APPMODEL_ERROR_NO_PACKAGE).
std::expected<std::string, IoError> current_package_path();

}  // namespace platform
