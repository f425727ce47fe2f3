#include "wide.hpp"

#include <limits>

namespace platform::win {
namespace {

std::optional<std::wstring> to_wide(std::string_view text, DWORD flags) {
    if (text.empty())
        return std::wstring();
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, text.data(), length, out.data(), units) != units)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::wstring> widen(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    return to_wide(text, MB_ERR_INVALID_CHARS);
}

std::wstring widen_lossy(std::string_view text) {
    return to_wide(text, 0).value_or(std::wstring());
}

std::optional<std::string> narrow(std::wstring_view text) {
    if (text.empty())
        return std::string();
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), bytes,
                            nullptr, nullptr) != bytes)
        return std::nullopt;
    return out;
}

std::string format_message(DWORD code, HMODULE module) {
    wchar_t* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // With ALLOCATE_BUFFER the buffer argument receives the address of the system's buffer.
    const DWORD length =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        std::wstring_view view(text, length);
        while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' ||
                                 view.back() == L' ' || view.back() == L'\t'))
            view.remove_suffix(1);
        message = narrow(view).value_or(std::string());
    }
    if (text != nullptr)
        LocalFree(text);
    return message;
}

IoError last_error() {
    const DWORD code = GetLastError();
    return IoError::os(static_cast<int>(code != ERROR_SUCCESS ? code : ERROR_INTERNAL_ERROR));
}

}  // namespace platform::win
