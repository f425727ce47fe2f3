#pragma once
// The system's message text of an HRESULT, as the log lines show it.

#include <string>

#include "platform/com/types.hpp"

namespace platform::com {

// The system message for `hr` without trailing white space. A result with the NT facility bit
// (0x10000000) is looked up, with that bit cleared, among the NT status messages. Results that
// have no message here get "Unknown error 0x<8 upper-case hex digits>".
std::string hresult_message(HRESULT hr);

}  // namespace platform::com
