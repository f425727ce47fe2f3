#pragma once
// Inside the platform layer: what each system's io_error_native.cpp gives the shared IoError.

#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// The name of a system error number's kind in IoError::debug() (NotFound, BrokenPipe, ...).
std::string_view error_kind_name(int code);
// The condition of a system error number.
IoCondition os_condition(int code);

}  // namespace platform
