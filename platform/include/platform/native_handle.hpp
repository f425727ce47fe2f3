#pragma once
// The system's handle of an open pipe end or file as the platform layer keeps it: a file
// descriptor on Linux, the value of a HANDLE on Windows. kInvalidHandle marks none on both.

#include <cstdint>

namespace platform {

#if defined(_WIN32)
using NativeHandle = std::intptr_t;
#else
using NativeHandle = int;
#endif
inline constexpr NativeHandle kInvalidHandle = -1;

}  // namespace platform
