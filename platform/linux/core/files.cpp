#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/drives.hpp"

namespace platform {
namespace {

// Delete-on-close removes a file when its last handle closes, not its first: a channel that
// reopens its file and then closes the old handle must keep the file it just opened. The
// open handles of this process are counted per file.
class OpenFiles {
  public:
    void opened(std::uint64_t device, std::uint64_t inode) {
        std::lock_guard lock(mutex_);
        ++counts_[{device, inode}];
    }
    // True when the handle was the last one open on the file.
    bool closed(std::uint64_t device, std::uint64_t inode) {
        std::lock_guard lock(mutex_);
        const auto it = counts_.find({device, inode});
        if (it == counts_.end() || --it->second > 0)
            return false;
        counts_.erase(it);
        return true;
    }

  private:
    std::mutex mutex_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> counts_;
};

OpenFiles& open_files() {
    static OpenFiles files;
    return files;
}

}  // namespace

std::FILE* open_for_append(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "ab");
}

std::expected<PathAttributes, IoError> path_attributes(std::string_view path) {
    const auto native = native_path(path);
    if (!native)
        return std::unexpected(IoError::os(ENOENT));
    struct stat st {};
    if (stat(native->c_str(), &st) != 0)
        return std::unexpected(IoError::os(errno));
    return PathAttributes{S_ISDIR(st.st_mode)};
}

std::expected<ApiFileHandle, IoError> ApiFileHandle::open(std::string_view path) {
    auto native = native_path(path);
    if (!native)
        return std::unexpected(IoError::os(ENOENT));
    const int fd = ::open(native->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(IoError::os(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(IoError::os(error));
    }
    open_files().opened(st.st_dev, st.st_ino);
    return ApiFileHandle(fd, std::move(*native), st.st_dev, st.st_ino);
}

std::expected<std::size_t, IoError> ApiFileHandle::write_at_start(
    std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return std::unexpected(IoError::os(EBADF));
    ssize_t n = 0;
    do {
        n = ::pwrite(fd_, bytes.data(), bytes.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::unexpected(IoError::os(errno));
    return static_cast<std::size_t>(n);
}

std::expected<std::size_t, IoError> ApiFileHandle::read_at_start(std::span<std::uint8_t> buffer) {
    if (fd_ < 0)
        return std::unexpected(IoError::os(EBADF));
    ssize_t n = 0;
    do {
        n = ::pread(fd_, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::unexpected(IoError::os(errno));
    return static_cast<std::size_t>(n);
}

// Delete on close: when this was the last handle on the file, its name goes first (only if the
// name still refers to this file), then the handle.
void ApiFileHandle::close() {
    if (fd_ < 0)
        return;
    if (open_files().closed(device_, inode_)) {
        struct stat st {};
        if (::stat(native_path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
            ::unlink(native_path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
