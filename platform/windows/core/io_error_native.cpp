// The Windows side of IoError: system error codes (GetLastError values).

#include <windows.h>

#include "native_error.hpp"
#include "platform/io_error.hpp"
#include "wide.hpp"

namespace platform {

std::string_view error_kind_name(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "NotFound";
        case ERROR_ACCESS_DENIED:
            return "PermissionDenied";
        case ERROR_PIPE_BUSY:
            return "ResourceBusy";
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return "BrokenPipe";
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
        case ERROR_TIMEOUT:
            return "TimedOut";
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return "AlreadyExists";
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return "InvalidInput";
        default:
            return "Uncategorized";
    }
}

IoCondition os_condition(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return IoCondition::NotFound;
        case ERROR_PIPE_BUSY:
            return IoCondition::Busy;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
        case ERROR_TIMEOUT:
            return IoCondition::TimedOut;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return IoCondition::BrokenPipe;
        case ERROR_ACCESS_DENIED:
            return IoCondition::PermissionDenied;
        default:
            // Windows has no interrupted call to repeat, and a pipe name in use reads as access
            // denied (FILE_FLAG_FIRST_PIPE_INSTANCE).
            return IoCondition::Other;
    }
}

// FormatMessageW from the system's message table.
std::string system_message(int code) {
    std::string message = win::format_message(static_cast<DWORD>(code));
    if (message.empty())
        message = "Unknown error " + std::to_string(code);
    return message;
}

}  // namespace platform
