// The program's own files on Windows: its module file name and its package folder.

#include <windows.h>

#include <array>

#include "platform/package.hpp"
#include "wide.hpp"

// Declared here: the compiler's headers lack it; kernel32 exports it (Windows 8 and later).
extern "C" __declspec(dllimport) LONG WINAPI GetCurrentPackagePath(UINT32* length, PWSTR path);

namespace platform {
namespace {

constexpr std::size_t kPathUnits = 256;

// The text before the first zero unit of `buffer`, as UTF-8.
std::expected<std::string, IoError> text_of(const std::array<wchar_t, kPathUnits>& buffer) {
    std::wstring_view text(buffer.data(), buffer.size());
    text = text.substr(0, text.find(L'\0'));
    auto narrow = win::narrow(text);
    if (!narrow)
        return std::unexpected(IoError::os(ERROR_NO_UNICODE_TRANSLATION));
    return std::move(*narrow);
}

}  // namespace

std::expected<std::string, IoError> executable_path() {
    std::array<wchar_t, kPathUnits> buffer{};
    if (GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())) == 0)
        return std::unexpected(win::last_error());
    return text_of(buffer);
}

std::expected<std::string, IoError> current_package_path() {
    std::array<wchar_t, kPathUnits> buffer{};
    UINT32 length = static_cast<UINT32>(buffer.size());
    const LONG result = GetCurrentPackagePath(&length, buffer.data());
    if (result != ERROR_SUCCESS)
        return std::unexpected(IoError::os(static_cast<int>(result)));
    auto folder = text_of(buffer);
    if (folder && (folder->empty() || folder->back() != kPathSeparator))
        folder->push_back(kPathSeparator);
    return folder;
}

}  // namespace platform
