/*
 * Tests the helpers that handle Windows-style path texts byte by byte. common_drive_root finds the
 * drive root that all paths share, and strip_drive_prefix removes the first two characters.
 * server_paths_to_local puts server-relative paths on a drive, and join_to_root joins a text to a
 * root by Windows rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "paths.hpp"

namespace tarnmenu {
namespace {

using Paths = std::vector<std::string>;

// The root is the first two characters, the second a colon, plus a following backslash when every
// path has one. Differing letters, differing letter case, an empty list and a bare "X:" all fail.
// Characters are counted as UTF-8 sequences, so a two-byte character and a colon make a three-byte
// root.
TEST(CommonDriveRoot, SharedRootOrFailure) {
    struct Case {
        Paths paths;
        std::optional<std::string> root;
    };
    const Case cases[] = {
        {{"X:\\a.txt", "X:\\b\\c.txt"}, "X:\\"},
        {{"X:\\"}, "X:\\"},
        {{"X:\\a.txt", "Y:\\b.txt"}, std::nullopt},
        {{"X:\\a.txt", "x:\\b.txt"}, std::nullopt},  // bytes differ
        {{}, std::nullopt},
        {{"X:"}, std::nullopt},
        {{"X:\\a.txt", "X:"}, std::nullopt},
        {{"\xC3\xA4:\\a"}, "\xC3\xA4:"},  // one two-byte character and a colon
        {{"ab\xC3\xA4"}, std::nullopt},   // the fourth byte does not begin a character
        {{"X:\\\xC3\xA4"}, "X:\\"},
    };
    for (const auto& c : cases) {
        const auto root = common_drive_root(c.paths);
        if (c.root) {
            ASSERT_TRUE(root.has_value()) << ::testing::PrintToString(c.paths);
            EXPECT_EQ(*root, *c.root);
        } else {
            EXPECT_FALSE(root.has_value()) << ::testing::PrintToString(c.paths);
        }
    }
}

// Removes the first two characters and keeps the rest in input order. An entry that leaves
// nothing, such as "X:", is dropped, as is one whose split would fall inside a multi-byte
// sequence.
TEST(StripDrivePrefix, KeepsOrderAndDropsUnusable) {
    EXPECT_EQ(strip_drive_prefix({"X:\\a", "X:", "X:\\b"}), (Paths{"\\a", "\\b"}));
    EXPECT_EQ(strip_drive_prefix({"X:\\"}), (Paths{"\\"}));
    EXPECT_EQ(strip_drive_prefix({"\xC3\xA4\xC3\xA4"}), (Paths{"\xC3\xA4"}));
    EXPECT_EQ(strip_drive_prefix({"X\xC3\xA4"}), Paths{});  // third byte inside a character
    EXPECT_EQ(strip_drive_prefix({}), Paths{});
}

// Only texts that begin with a backslash are kept, each prefixed with the root's letter and colon.
// Relative and empty texts are dropped.
TEST(ServerPathsToLocal, OnlyBackslashTextsOnTheRootsDrive) {
    EXPECT_EQ(server_paths_to_local({"\\a\\b", "c\\d", "", "\\e"}, "X:\\"),
              (Paths{"X:\\a\\b", "X:\\e"}));
    EXPECT_EQ(server_paths_to_local({"\\Projects\\new.txt"}, "Y:\\"),
              (Paths{"Y:\\Projects\\new.txt"}));
}

TEST(JoinToRoot, WindowsJoinRules) {
    struct Case {
        const char* text;
        const char* joined;
    };
    const Case cases[] = {
        {"\\Docs\\a.txt", "X:\\Docs\\a.txt"},
        {"Docs\\a.txt", "X:\\Docs\\a.txt"},
        {"Y:\\other.txt", "Y:\\other.txt"},
        {"\\\\server\\share\\f", "\\\\server\\share\\f"},
        {"//server/share", "//server/share"},
        {"\\\\?\\Y:\\f", "\\\\?\\Y:\\f"},
        {"Y:f", "Y:f"},
        // Two separators without a share name name no share: taken on the root's drive.
        {"\\\\server", "X:\\\\server"},
        {"\\\\server\\", "X:\\\\server\\"},
        {"/a.txt", "X:/a.txt"},
        {"", "X:\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_to_root("X:\\", c.text), c.joined) << c.text;
}

}  // namespace
}  // namespace tarnmenu
