// The system's message of an HRESULT (FormatMessageW), as the handler's log lines show it.

#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/com/hresult_message.hpp"
#include "wide.hpp"

namespace platform::com {
namespace {

constexpr std::uint32_t kNtFacilityBit = 0x10000000u;

}  // namespace

std::string hresult_message(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    std::string message =
        (code & kNtFacilityBit) != 0
            ? win::format_message(code & ~kNtFacilityBit, GetModuleHandleW(L"ntdll.dll"))
            : win::format_message(code);
    if (!message.empty())
        return message;
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "Unknown error 0x%08X", code);
    return std::string(buffer.data());
}

}  // namespace platform::com
