/*
 * Implements IoError for errno codes. Factory functions build each kind, condition maps an error
 * to a portable IoCondition, message gives its text and debug gives a detailed form. Only the Os
 * kind carries an errno code; the other kinds carry text or nothing.
 */
#include "platform/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Names the class of an errno value for debug; any code not listed is "Uncategorized".
const char* kind_name(int code) {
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

// Escapes only quotes and backslashes: a"b becomes "a\"b".
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

IoError IoError::os(int code) {
    // An Os error stores no text; message reads it from the system each time it is called.
    return {IoErrorKind::Os, code, {}};
}
IoError IoError::invalid_data() {
    return {IoErrorKind::InvalidData, 0, {}};
}
IoError IoError::write_zero() {
    return {IoErrorKind::WriteZero, 0, "failed to write whole buffer"};
}
IoError IoError::timed_out() {
    return {IoErrorKind::TimedOut, 0, "timed out"};
}
IoError IoError::other(std::string text) {
    return {IoErrorKind::Other, 0, std::move(text)};
}

IoCondition IoError::condition() const {
    // The TimedOut kind has no code, so it is checked first; every other kind that is not Os maps
    // to Other.
    if (kind == IoErrorKind::TimedOut)
        return IoCondition::TimedOut;
    if (kind != IoErrorKind::Os)
        return IoCondition::Other;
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
    return msg;
}

std::string IoError::message() const {
    switch (kind) {
        case IoErrorKind::Os:
            return system_message(code);
        case IoErrorKind::InvalidData:
            // An InvalidData error with no text still gets a readable message.
            return text.empty() ? "invalid data" : text;
        default:
            return text;
    }
}

// For example, IoError::os(ENOENT) prints as Os { code: 2, kind: NotFound, message: "No such file
// or directory" }.
std::string IoError::debug() const {
    switch (kind) {
        case IoErrorKind::Os:
            return "Os { code: " + std::to_string(code) + ", kind: " + kind_name(code) +
                   ", message: " + quoted(system_message(code)) + " }";
        case IoErrorKind::InvalidData:
            return text.empty() ? "Kind(InvalidData)"
                                : "Custom { kind: InvalidData, error: " + quoted(text) + " }";
        case IoErrorKind::WriteZero:
            return "Error { kind: WriteZero, message: " + quoted(text) + " }";
        case IoErrorKind::TimedOut:
            return "Custom { kind: TimedOut, error: " + quoted(text) + " }";
        case IoErrorKind::Other:
            return "Custom { kind: Other, error: " + quoted(text) + " }";
    }
    // Reached only by a kind value that is none of the enumerators.
    return {};
}

}  // namespace platform
