// The ownership of Library, which every system shares; loading, lookup and unloading are the
// system's own library.cpp.

#include "platform/com/library.hpp"

#include <utility>

namespace platform::com {

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Library::~Library() {
    close();
}

}  // namespace platform::com
