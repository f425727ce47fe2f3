#include <cstdlib>
#include <filesystem>

#include "testkit/testkit.hpp"

namespace testkit {

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name_))
        previous_ = old;
    ::setenv(name_, value.c_str(), 1);
}

ScopedVariable::ScopedVariable(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = std::getenv(name_))
        previous_ = old;
    ::unsetenv(name_);
}

ScopedVariable::~ScopedVariable() {
    if (previous_) {
        ::setenv(name_, previous_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

std::size_t open_fd_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace testkit
