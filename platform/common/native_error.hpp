#pragma once
// Inside the platform layer: what each system's io_error_native.cpp gives the shared IoError.

#include <string_view>

namespace platform {

// The name of a system error number's kind in IoError::debug() (NotFound, BrokenPipe, ...).
std::string_view error_kind_name(int code);

}  // namespace platform
