#pragma once
// Inside the Windows layer: the SID of this process's user, and a SID's text for log lines.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace platform::win {

// The user SID of this process's token (TokenUser), as its bytes. The error is the system's,
// taken right after the call that failed.
std::expected<std::vector<std::uint8_t>, IoError> own_user_sid();

// The standard text of a SID (S-1-5-21-...), or "(unreadable SID)".
std::string sid_text(PSID sid);

}  // namespace platform::win
