#pragma once
// Inside the Windows layer: whether the server end of a client's pipe handle is one that this
// process's user may talk to.

#include <windows.h>

#include <expected>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform::win {

// Pipe names are one namespace for every user of the machine, and for every program of a user
// whatever its integrity level, so a client checks the server of pipe `name` on its end
// `handle` before a byte is written. The owner and the mandatory label of the server's
// instance are read in one GetSecurityInfo (OWNER_SECURITY_INFORMATION |
// LABEL_SECURITY_INFORMATION: both need READ_CONTROL only, which GENERIC_READ of a pipe
// includes; the rest of the SACL would need ACCESS_SYSTEM_SECURITY and the security privilege).
// - The owner must be this process's user SID. Another user cannot name our SID as its
//   pipe's owner.
// - The label must not be below medium integrity; an instance without a label is at medium, as
//   the system treats it. A sandboxed program of this user (low integrity, which may still
//   create pipes) can name our SID as its pipe's owner, but the system labels what it creates
//   with its own level, and it cannot raise that.
// A server that fails either check, or cannot be checked, is refused with
// IoErrorKind::PermissionDenied, whose text says what was wrong.
std::expected<void, IoError> check_pipe_server(HANDLE handle, std::string_view name);

}  // namespace platform::win
