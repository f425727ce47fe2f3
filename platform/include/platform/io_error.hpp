#pragma once
// The error of every operation that reaches the operating system: pipes, files, processes.

#include <string>

namespace platform {

enum class IoErrorKind {
    Os,           // a system error; `code` holds the system's error number
    InvalidData,  // bytes that do not form what was expected; carries no text unless `text` is set
    WriteZero,    // a write that took no bytes: "failed to write whole buffer"
    TimedOut,     // a bounded wait ran out
    PermissionDenied,  // a check of our own refused the other party; carries `text`, the reason
    Other,             // an error made by the caller, carrying `text`
};

// What an error means to the code that handles it, whatever system reported it. The platform maps
// its native codes here; code outside the platform layer tests these, never the native numbers.
enum class IoCondition {
    NotFound,          // no such file, or no pipe of that name
    Busy,              // every pipe instance is taken; would block
    Interrupted,       // a signal cut the call short: repeat it
    TimedOut,          // a bounded wait ran out
    BrokenPipe,        // the peer has closed or reset the connection
    AddressInUse,      // another live listener holds the name
    PermissionDenied,  // access refused
    Other,             // anything else
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    int code = 0;      // system error number for IoErrorKind::Os
    std::string text;  // the error's own text, if any

    static IoError os(int code);
    static IoError invalid_data();
    static IoError write_zero();
    static IoError timed_out();
    static IoError permission_denied(std::string text);
    static IoError other(std::string text);

    // The native error number test, for the platform layer and its own tests only.
    bool is_os(int c) const { return kind == IoErrorKind::Os && code == c; }

    // The meaning of this error (TimedOut for IoErrorKind::TimedOut, PermissionDenied for
    // IoErrorKind::PermissionDenied; Other for the other kinds that carry no system code).
    IoCondition condition() const;
    bool is(IoCondition c) const { return condition() == c; }

    // The text shown to a user: the system's message, or the error's own text.
    std::string message() const;
    // One-line diagnostic form naming the kind, the code and the message, e.g.
    //   Os { code: 2, kind: NotFound, message: "No such file or directory" }
    //   Kind(InvalidData)
    //   Custom { kind: PermissionDenied, error: "the server of pipe TarnClient runs as ..." }
    //   Custom { kind: Other, error: "Unexpected response, Echo { text: \"\" }" }
    std::string debug() const;

    friend bool operator==(const IoError&, const IoError&) = default;
};

// The system's message for an error number (strerror on Linux, FormatMessageW on Windows).
std::string system_message(int code);

}  // namespace platform
