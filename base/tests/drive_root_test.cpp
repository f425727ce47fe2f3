// The drive-letter and drive-root rules on one table of path beginnings.

#include "base/drive_root.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DriveRoot, Rules) {
    using Root = std::optional<std::string_view>;
    const struct {
        std::string path;
        bool letter;   // has_drive_letter
        bool root;     // is_drive_root
        Root leading;  // leading_three_chars
        Root ascii;    // ascii_drive_root
    } cases[] = {
        {"X:\\", true, true, "X:\\", "X:\\"},
        {"x:\\", true, true, "x:\\", "x:\\"},
        {"X:\\Docs\\a.txt", true, false, "X:\\", "X:\\"},
        {"X:", true, false, std::nullopt, std::nullopt},
        {"X:a", true, false, "X:a", std::nullopt},
        {"X:/", true, false, "X:/", std::nullopt},
        {"1:\\", false, false, "1:\\", "1:\\"},
        {"/./", false, false, "/./", std::nullopt},
        {"\\\\server\\share", false, false, "\\\\s", std::nullopt},
        {"", false, false, std::nullopt, std::nullopt},
        {"X", false, false, std::nullopt, std::nullopt},
        {"\xC3\x84:\\", false, false, "\xC3\x84:", std::nullopt},  // Ä:\ is four bytes
        {"ab\xC3\xA9", false, false, std::nullopt, std::nullopt},  // cuts a character
        {"\xC3\xA9x", false, false, "\xC3\xA9x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::has_drive_letter(c.path), c.letter) << c.path;
        EXPECT_EQ(base::is_drive_root(c.path), c.root) << c.path;
        EXPECT_EQ(base::leading_three_chars(c.path), c.leading) << c.path;
        EXPECT_EQ(base::ascii_drive_root(c.path), c.ascii) << c.path;
    }
}

}  // namespace
