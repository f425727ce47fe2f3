// The system's message of an HRESULT (FormatMessageW), as the handler's log lines show it.

#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/com/hresult_message.hpp"
#include "wide.hpp"

namespace platform::com {
namespace {

constexpr std::uint32_t kNtFacilityBit = 0x10000000u;

// The message of `code` from the system table, or from `module`'s table when it is given.
std::string lookup(std::uint32_t code, HMODULE module) {
    wchar_t* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD length =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        std::wstring_view view(text, length);
        while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' ||
                                 view.back() == L' ' || view.back() == L'\t'))
            view.remove_suffix(1);
        message = win::narrow(view).value_or(std::string());
    }
    if (text != nullptr)
        LocalFree(text);
    return message;
}

}  // namespace

std::string hresult_message(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    std::string message = (code & kNtFacilityBit) != 0
                              ? lookup(code & ~kNtFacilityBit, GetModuleHandleW(L"ntdll.dll"))
                              : lookup(code, nullptr);
    if (!message.empty())
        return message;
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "Unknown error 0x%08X", code);
    return std::string(buffer.data());
}

}  // namespace platform::com
