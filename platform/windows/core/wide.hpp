#pragma once
// Inside the Windows layer: UTF-8 texts of the interface to and from the UTF-16 of the W calls,
// and the layer's use of HANDLE values.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/native_handle.hpp"

namespace platform::win {

// UTF-16 of a UTF-8 text; nothing when it is not valid UTF-8 or holds a NUL (no W call could
// take it whole).
std::optional<std::wstring> widen(std::string_view text);
// UTF-16 of a UTF-8 text, with U+FFFD for bytes that are not UTF-8.
std::wstring widen_lossy(std::string_view text);
// UTF-8 of a UTF-16 text; nothing when it holds an unpaired surrogate.
std::optional<std::string> narrow(std::wstring_view text);

// The message of `code` from the system's message table (or from `module`'s, when given), without
// its closing line end and blanks; empty when there is none.
std::string format_message(DWORD code, HMODULE module = nullptr);

// The calling thread's last error as an IoError. Read it right after the call that failed; a
// call that failed without setting one still gives an error (ERROR_INTERNAL_ERROR), never the
// code of success.
IoError last_error();

inline HANDLE to_handle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}
inline NativeHandle from_handle(HANDLE handle) {
    return reinterpret_cast<NativeHandle>(handle);
}

}  // namespace platform::win
