#include "platform/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(LocalAppData, FromTheEnvironment) {
    struct Case {
        const char* data_home;
        const char* home;
        const char* expected;  // nullptr: fails
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, nullptr},
        {"", "", nullptr},
        {"relative", "also/relative", nullptr},
    };
    for (const auto& c : cases) {
        ScopedVariable data("XDG_DATA_HOME", c.data_home);
        ScopedVariable home("HOME", c.home);
        const auto folder = platform::local_app_data();
        const std::string label = std::string(c.data_home ? c.data_home : "(unset)") + " / " +
                                  (c.home ? c.home : "(unset)");
        if (c.expected == nullptr) {
            EXPECT_FALSE(folder.has_value()) << label;
        } else {
            ASSERT_TRUE(folder.has_value()) << label << ": " << folder.error().debug();
            EXPECT_EQ(*folder, std::filesystem::path(c.expected)) << label;
        }
    }
}

}  // namespace
