// The Linux side of IoError: errno values.

#include "platform/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "native_error.hpp"

namespace platform {

// Names errno values the same way as kind_name in io_error.cpp, but returns views of string
// literals, so nothing is allocated. Codes not listed are "Uncategorized".
std::string_view error_kind_name(int code) {
    switch (code) {
        case ENOENT:
            return "NotFound";
        case EACCES:
        case EPERM:
            return "PermissionDenied";
        case ECONNREFUSED:
            return "ConnectionRefused";
        case ECONNRESET:
            return "ConnectionReset";
        case EPIPE:
            return "BrokenPipe";
        case EADDRINUSE:
            return "AddrInUse";
        case EAGAIN:
            return "WouldBlock";
        case ETIMEDOUT:
            return "TimedOut";
        case EINTR:
            return "Interrupted";
        case EINVAL:
            return "InvalidInput";
        case EEXIST:
            return "AlreadyExists";
        default:
            return "Uncategorized";
    }
}

// EACCES and EPERM both map to PermissionDenied, EPIPE and ECONNRESET both map to BrokenPipe, and
// any code not listed maps to Other.
IoCondition os_condition(int code) {
    switch (code) {
        case ENOENT:
            return IoCondition::NotFound;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return IoCondition::Busy;
        case EINTR:
            return IoCondition::Interrupted;
        case ETIMEDOUT:
            return IoCondition::TimedOut;
        case EPIPE:
        case ECONNRESET:
            return IoCondition::BrokenPipe;
        case EADDRINUSE:
            return IoCondition::AddressInUse;
        case EACCES:
        case EPERM:
            return IoCondition::PermissionDenied;
        default:
            return IoCondition::Other;
    }
}

std::string system_message(int code) {
    char buf[256];
    // GNU strerror_r returns the message, which may not be in buf.
    const char* msg = strerror_r(code, buf, sizeof buf);
    // The text is copied into a std::string, so the result stays valid after buf goes out of
    // scope.
    return msg;
}

}  // namespace platform
