// The ownership of ApiFileHandle, which every system shares; opening, I/O and closing are the
// system's own files.cpp.

#include <utility>

#include "platform/files.hpp"

namespace platform {

ApiFileHandle::ApiFileHandle(ApiFileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, kInvalidHandle)),
      native_path_(std::move(other.native_path_)),
      device_(other.device_),
      inode_(other.inode_) {}

ApiFileHandle& ApiFileHandle::operator=(ApiFileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, kInvalidHandle);
        native_path_ = std::move(other.native_path_);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

ApiFileHandle::~ApiFileHandle() {
    close();
}

}  // namespace platform
