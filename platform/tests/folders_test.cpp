#include "platform/folders.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testkit/testkit.hpp"

namespace {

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
    const auto set = [](std::optional<testkit::ScopedVariable>& slot, const char* name,
                        const char* value) {
        if (value != nullptr) {
            slot.emplace(name, value);
        } else {
            slot.emplace(name, std::nullopt);
        }
    };
    for (const auto& c : cases) {
        std::optional<testkit::ScopedVariable> data;
        std::optional<testkit::ScopedVariable> home;
        set(data, "XDG_DATA_HOME", c.data_home);
        set(home, "HOME", c.home);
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
