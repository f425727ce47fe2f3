#pragma once
// Files addressed by Windows-style paths (X:\Docs\a.txt). A path on a drive letter is mapped
// through the drive map (drives.hpp); a path that begins with "/" is taken as a native path;
// anything else, and a path on a drive that is not mapped, does not exist. On Windows paths are
// native; the API file is CreateFileW (read and write, shared for read, write and delete,
// OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE alone), read and written at offset 0 through the offset
// of an OVERLAPPED record on its synchronous handle, and deleted by the system with its last
// handle.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/native_handle.hpp"

namespace platform {

// Opens `path` (a native path) for appending in binary mode, creating it when missing: the C
// library's stream, or null. On Windows the path's UTF-16 form is used (_wfopen), so that any
// folder name works.
std::FILE* open_for_append(const std::filesystem::path& path);

struct PathAttributes {
    bool is_directory = false;
};

// The attributes of `path`, links followed.
std::expected<PathAttributes, IoError> path_attributes(std::string_view path);

// An open file for the API channel: read and write, opened always (created when missing),
// deleted when the last handle of this process on that file closes. Move-only.
class ApiFileHandle {
  public:
    static std::expected<ApiFileHandle, IoError> open(std::string_view path);

    ApiFileHandle() = default;
    ApiFileHandle(ApiFileHandle&& other) noexcept;
    ApiFileHandle& operator=(ApiFileHandle&& other) noexcept;
    ApiFileHandle(const ApiFileHandle&) = delete;
    ApiFileHandle& operator=(const ApiFileHandle&) = delete;
    ~ApiFileHandle();

    // One positioned write of all `bytes` at offset 0; returns the count the call reported.
    std::expected<std::size_t, IoError> write_at_start(std::span<const std::uint8_t> bytes);
    // One positioned read at offset 0; end of file is 0 bytes.
    std::expected<std::size_t, IoError> read_at_start(std::span<std::uint8_t> buffer);

    bool is_open() const { return fd_ >= 0; }

  private:
    ApiFileHandle(NativeHandle fd, std::string native_path, std::uint64_t device,
                  std::uint64_t inode)
        : fd_(fd), native_path_(std::move(native_path)), device_(device), inode_(inode) {}
    void close();

    NativeHandle fd_ = kInvalidHandle;
    std::string native_path_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace platform
