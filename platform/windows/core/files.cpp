// Files on Windows: attributes and the API file, opened with delete-on-close and read and
// written at offset 0 through a synchronous handle.

#include <windows.h>

#include <utility>

#include "base/try.hpp"
#include "platform/files.hpp"
#include "wide.hpp"

namespace platform {
namespace {

using win::from_handle;
using win::last_error;
using win::to_handle;

std::expected<std::wstring, IoError> wide_path(std::string_view path) {
    auto wide = win::widen(path);
    if (!wide)
        return std::unexpected(IoError::os(ERROR_INVALID_NAME));
    return std::move(*wide);
}

DWORD clamp_length(std::size_t size) {
    return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
}

}  // namespace

std::FILE* open_for_append(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"ab");
}

std::expected<PathAttributes, IoError> path_attributes(std::string_view path) {
    const std::wstring wide = TARN_TRY(wide_path(path));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(last_error());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return PathAttributes{(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
    // A link: the attributes of what it points at.
    const HANDLE target = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error());
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(target, &info);
    IoError error = last_error();
    CloseHandle(target);
    if (!ok)
        return std::unexpected(std::move(error));
    return PathAttributes{(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

std::expected<ApiFileHandle, IoError> ApiFileHandle::open(std::string_view path) {
    const std::wstring wide = TARN_TRY(wide_path(path));
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error());
    return ApiFileHandle(from_handle(handle), std::string(path), 0, 0);
}

// On a synchronous handle, the offset of the OVERLAPPED record makes the call positioned.
std::expected<std::size_t, IoError> ApiFileHandle::write_at_start(
    std::span<const std::uint8_t> bytes) {
    if (fd_ == kInvalidHandle)
        return std::unexpected(IoError::os(ERROR_INVALID_HANDLE));
    OVERLAPPED at_start{};
    DWORD written = 0;
    if (!WriteFile(to_handle(fd_), bytes.data(), clamp_length(bytes.size()), &written, &at_start))
        return std::unexpected(last_error());
    return static_cast<std::size_t>(written);
}

std::expected<std::size_t, IoError> ApiFileHandle::read_at_start(std::span<std::uint8_t> buffer) {
    if (fd_ == kInvalidHandle)
        return std::unexpected(IoError::os(ERROR_INVALID_HANDLE));
    OVERLAPPED at_start{};
    DWORD got = 0;
    if (!ReadFile(to_handle(fd_), buffer.data(), clamp_length(buffer.size()), &got, &at_start)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        return std::unexpected(last_error());
    }
    return static_cast<std::size_t>(got);
}

// The system deletes the file when its last handle closes.
void ApiFileHandle::close() {
    const NativeHandle handle = std::exchange(fd_, kInvalidHandle);
    if (handle != kInvalidHandle)
        CloseHandle(to_handle(handle));
}

}  // namespace platform
