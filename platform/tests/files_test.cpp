/*
 * Tests file attributes looked up through drive paths, and the API file handle. Opening the handle
 * creates the file if it is missing and keeps any existing content. Reads and writes always start
 * at offset 0 and never truncate. The file is deleted when its last open handle closes, but only
 * while its name still refers to the same file. Failures carry the system error number.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "testkit/testkit.hpp"

namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
    // This is a view over the string's bytes with no copy, so it is valid only while the string
    // lives.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(disk_.path() / "Docs");
        disk_.write_file("a.txt", "hello");
        // Drive X: maps to the temporary folder, which holds a Docs folder and a.txt.
        map_.add('x', disk_.path());
    }

    std::string read_back(platform::ApiFileHandle& file) {
        std::array<std::uint8_t, 64> buf{};
        // Reads at most 64 bytes from offset 0. On an error the test is marked failed and an empty
        // string comes back.
        auto n = file.read_at_start(buf);
        EXPECT_TRUE(n) << n.error().debug();
        return n ? std::string(reinterpret_cast<const char*>(buf.data()), *n) : std::string();
    }

    testkit::TempDir disk_;
    testkit::DriveMap map_;
};

TEST_F(FilesTest, PathAttributes) {
    const struct {
        const char* path;
        bool exists;
        bool is_dir;
    } cases[] = {
        {"X:\\", true, true},
        {"x:\\Docs", true, true},
        {"X:\\a.txt", true, false},
        {"X:\\missing", false, false},
        {"Q:\\", false, false},
        {"abc", false, false},
        {"\\\\srv\\share", false, false},
    };
    for (const auto& c : cases) {
        const auto attrs = platform::path_attributes(c.path);
        ASSERT_EQ(attrs.has_value(), c.exists) << c.path;
        if (attrs) {
            EXPECT_EQ(attrs->is_directory, c.is_dir) << c.path;
        } else {
            // Unmapped drives, relative paths and UNC paths all fail with ENOENT, just as a
            // missing file does.
            EXPECT_TRUE(attrs.error().is_os(ENOENT)) << c.path << " " << attrs.error().debug();
        }
    }
}

TEST_F(FilesTest, ApiFileIsCreatedReadWrittenAtStartAndDeletedOnClose) {
    const auto native = disk_.path() / "__JSONAPI__";
    {
        auto file = platform::ApiFileHandle::open("X:\\__JSONAPI__");
        ASSERT_TRUE(file) << file.error().debug();
        EXPECT_TRUE(std::filesystem::exists(native));
        EXPECT_EQ(read_back(*file), "");  // a new file: end of file is 0 bytes

        ASSERT_EQ(file->write_at_start(bytes("{\"long\":\"request\"}")), 18u);
        EXPECT_EQ(read_back(*file), "{\"long\":\"request\"}");
        // Nothing truncates: a shorter request leaves the tail of the longer one behind.
        ASSERT_EQ(file->write_at_start(bytes("{\"s\":1}")), 7u);
        EXPECT_EQ(read_back(*file), "{\"s\":1}:\"request\"}");
    }
    EXPECT_FALSE(std::filesystem::exists(native));
}

TEST_F(FilesTest, ExistingFileIsOpenedNotTruncatedAndDeletedOnClose) {
    disk_.write_file("__JSONAPI__", "left over");
    {
        auto file = platform::ApiFileHandle::open("X:\\__JSONAPI__");
        ASSERT_TRUE(file);
        EXPECT_EQ(read_back(*file), "left over");
    }
    EXPECT_FALSE(std::filesystem::exists(disk_.path() / "__JSONAPI__"));
}

TEST_F(FilesTest, FileIsDeletedWhenItsLastHandleClosesNotItsFirst) {
    // A channel that reopens its file closes the old handle after opening the new one.
    const auto native = disk_.path() / "__JSONAPI__";
    auto old_handle = platform::ApiFileHandle::open("X:\\__JSONAPI__");
    auto new_handle = platform::ApiFileHandle::open("X:\\__JSONAPI__");
    ASSERT_TRUE(old_handle && new_handle);
    *old_handle = platform::ApiFileHandle();
    EXPECT_TRUE(std::filesystem::exists(native));
    ASSERT_TRUE(new_handle->write_at_start(bytes("kept")));
    EXPECT_EQ(read_back(*new_handle), "kept");
    *new_handle = platform::ApiFileHandle();
    EXPECT_FALSE(std::filesystem::exists(native));
}

TEST_F(FilesTest, CloseLeavesAFileThatReplacedTheNameAlone) {
    const auto native = disk_.path() / "__JSONAPI__";
    auto file = platform::ApiFileHandle::open("X:\\__JSONAPI__");
    ASSERT_TRUE(file);
    // After the name is removed and created again, it refers to a different file, which the close
    // must leave alone.
    std::filesystem::remove(native);
    disk_.write_file("__JSONAPI__", "someone else's");
    *file = platform::ApiFileHandle();
    EXPECT_TRUE(std::filesystem::exists(native));
}

TEST_F(FilesTest, MovedHandleKeepsTheFileUntilItsLastOwnerCloses) {
    const auto native = disk_.path() / "__JSONAPI__";
    auto file = platform::ApiFileHandle::open("X:\\__JSONAPI__");
    ASSERT_TRUE(file);
    platform::ApiFileHandle moved = std::move(*file);
    // A moved-from handle is closed: writes fail with EBADF, and destroying it deletes nothing.
    EXPECT_FALSE(file->is_open());
    EXPECT_TRUE(file->write_at_start(bytes("x")).error().is_os(EBADF));
    file = platform::ApiFileHandle();  // destroying the moved-from handle deletes nothing
    EXPECT_TRUE(std::filesystem::exists(native));
    ASSERT_TRUE(moved.write_at_start(bytes("still open")));
    EXPECT_EQ(read_back(moved), "still open");

    platform::ApiFileHandle other;
    other = std::move(moved);
    EXPECT_TRUE(std::filesystem::exists(native));
    // Assigning an empty handle closes the last owner, and that deletes the file.
    other = platform::ApiFileHandle();
    EXPECT_FALSE(std::filesystem::exists(native));
}

TEST_F(FilesTest, OpenFailuresCarryTheSystemError) {
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"Q:\\__JSONAPI__", ENOENT},           // drive not mapped
        {"X:\\nowhere\\__JSONAPI__", ENOENT},  // folder missing
        {"X:\\a.txt\\__JSONAPI__", ENOTDIR},
        {"relative", ENOENT},
    };
    // Each failure keeps the system's error number: an unmapped drive, a relative path or a
    // missing folder gives ENOENT, and a file used as a folder gives ENOTDIR.
    for (const auto& c : cases) {
        const auto file = platform::ApiFileHandle::open(c.path);
        ASSERT_FALSE(file) << c.path;
        EXPECT_TRUE(file.error().is_os(c.code)) << c.path << " " << file.error().debug();
    }
}

}  // namespace
