// The parts of IoError that every system shares; the native parts (the conditions of error numbers,
// messages, kind names) are in the system's own io_error_native.cpp.

#include "platform/io_error.hpp"

#include <string>

#include "native_error.hpp"

namespace platform {
namespace {

// Wraps the text in double quotes and puts a backslash before each quote or backslash, so a
// message of a"b reads "a\"b" inside debug().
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

// Only the Os kind consults the error number; TimedOut and PermissionDenied map by kind alone, and
// InvalidData, WriteZero and Other all count as Other.
IoCondition IoError::condition() const {
    if (kind == IoErrorKind::TimedOut)
        return IoCondition::TimedOut;
    if (kind == IoErrorKind::PermissionDenied)
        return IoCondition::PermissionDenied;
    if (kind != IoErrorKind::Os)
        return IoCondition::Other;
    return os_condition(code);
}

// An Os error keeps only its number; its text is looked up from the code each time message() or
// debug() needs it.
IoError IoError::os(int code) {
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
IoError IoError::permission_denied(std::string text) {
    return {IoErrorKind::PermissionDenied, 0, std::move(text)};
}
IoError IoError::other(std::string text) {
    return {IoErrorKind::Other, 0, std::move(text)};
}

std::string IoError::message() const {
    switch (kind) {
        case IoErrorKind::Os:
            return system_message(code);
        case IoErrorKind::InvalidData:
            // An InvalidData error made by invalid_data() carries no text, so it reads as invalid
            // data.
            return text.empty() ? "invalid data" : text;
        default:
            return text;
    }
}

// Each kind has its own fixed shape: other("no slot") gives Custom { kind: Other, error: "no slot"
// }, and an InvalidData error without text gives just Kind(InvalidData).
std::string IoError::debug() const {
    switch (kind) {
        case IoErrorKind::Os:
            return "Os { code: " + std::to_string(code) +
                   ", kind: " + std::string(error_kind_name(code)) +
                   ", message: " + quoted(system_message(code)) + " }";
        case IoErrorKind::InvalidData:
            return text.empty() ? "Kind(InvalidData)"
                                : "Custom { kind: InvalidData, error: " + quoted(text) + " }";
        case IoErrorKind::WriteZero:
            return "Error { kind: WriteZero, message: " + quoted(text) + " }";
        case IoErrorKind::TimedOut:
            return "Custom { kind: TimedOut, error: " + quoted(text) + " }";
        case IoErrorKind::PermissionDenied:
            return "Custom { kind: PermissionDenied, error: " + quoted(text) + " }";
        case IoErrorKind::Other:
            return "Custom { kind: Other, error: " + quoted(text) + " }";
    }
    // Reached only for a kind outside the listed ones, which yields an empty text.
    return {};
}

}  // namespace platform
