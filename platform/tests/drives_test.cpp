/*
 * Tests the drive map, where drive letters are entries in a map folder: listing the drive roots,
 * drive types, volume serials, turning drive paths into native paths, and how the map folder is
 * chosen from the environment. The fixture maps C: and R: to real folders and adds three entries
 * that must be skipped.
 */
#include "platform/drives.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <fstream>
#include <string>

#include "testkit/testkit.hpp"

namespace {

using platform::DriveType;

std::filesystem::path make_shm_folder() {
    // mkdtemp fills in the X's in place and returns null on failure. The folder is under /dev/shm
    // so that R: reports a RAM disk.
    char pattern[] = "/dev/shm/tarn-drive-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    return pattern;
}

// A drive map with: C: a folder on the root file system, R: a folder on tmpfs, and entries the
// map must skip: D: a dangling link, E: a regular file, F: a link to a regular file.
class DriveMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shm_ = make_shm_folder();
        ASSERT_FALSE(shm_.empty());
        map_.add('c', disk_.path());
        map_.add('R', shm_);
        // The link target "gone" is never created, so D: dangles. The entries are named in lower
        // case, as is the letter passed to add for C:.
        std::filesystem::create_directory_symlink(disk_.path() / "gone", map_.folder() / "d:");
        std::ofstream(map_.folder() / "e:") << "not a link";
        const auto file = disk_.write_file("plain.txt", "x");
        std::filesystem::create_symlink(file, map_.folder() / "f:");
    }
    // Only the /dev/shm folder is removed here, and any error is ignored.
    void TearDown() override {
        std::error_code ec;
        if (!shm_.empty())
            std::filesystem::remove_all(shm_, ec);
    }

    testkit::TempDir disk_;
    std::filesystem::path shm_;
    testkit::DriveMap map_;
};

TEST_F(DriveMapTest, ListsMappedRootsInLetterOrderAndSkipsBrokenEntries) {
    std::array<char, 256> buf{};
    // The '#' fill shows any write past the list. Each root takes 4 bytes (letter, colon,
    // backslash, NUL), so two roots take 8 bytes plus a final NUL, 9 in all. The count of 8 leaves
    // out that final NUL, and buf[9] must stay '#'.
    buf.fill('#');
    const std::size_t n = platform::logical_drive_strings(buf);
    ASSERT_EQ(n, 8u);
    EXPECT_EQ(std::string(buf.data(), n + 1), std::string("C:\\\0R:\\\0\0", 9));
    EXPECT_EQ(buf[9], '#');
}

TEST_F(DriveMapTest, TooSmallBufferGivesZeroAndStaysUntouched) {
    // Eight bytes is one short of the 9 needed, so the call returns 0 and writes nothing. Nine
    // bytes is just enough.
    std::array<char, 8> small{};
    small.fill('#');
    EXPECT_EQ(platform::logical_drive_strings(small), 0u);
    EXPECT_EQ(std::string(small.data(), small.size()), "########");
    std::array<char, 9> exact{};
    EXPECT_EQ(platform::logical_drive_strings(exact), 8u);
}

TEST_F(DriveMapTest, DriveTypes) {
    // Only the exact form "X:\" names a root, in either letter case. Entries that are not links to
    // folders, letters with no entry and malformed roots all give NoRootDir.
    const struct {
        const char* root;
        DriveType type;
    } cases[] = {
        {"C:\\", DriveType::Fixed},         {"c:\\", DriveType::Fixed},
        {"R:\\", DriveType::RamDisk},       {"r:\\", DriveType::RamDisk},
        {"D:\\", DriveType::NoRootDir},     {"E:\\", DriveType::NoRootDir},
        {"F:\\", DriveType::NoRootDir},     {"Z:\\", DriveType::NoRootDir},
        {"C:\\Docs", DriveType::NoRootDir}, {"C:", DriveType::NoRootDir},
        {"C:/", DriveType::NoRootDir},      {"abc", DriveType::NoRootDir},
        {"", DriveType::NoRootDir},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::drive_type(c.root), c.type) << c.root;
}

TEST_F(DriveMapTest, VolumeSerialOnlyForMappedRoots) {
    // A serial is nonzero and the same for both letter cases. Paths below a root and drives that
    // are unmapped or broken get none.
    const auto c = platform::volume_serial("C:\\");
    ASSERT_TRUE(c);
    EXPECT_NE(*c, 0u);
    EXPECT_EQ(platform::volume_serial("c:\\"), c);
    EXPECT_TRUE(platform::volume_serial("R:\\"));
    EXPECT_FALSE(platform::volume_serial("D:\\"));
    EXPECT_FALSE(platform::volume_serial("Z:\\"));
    EXPECT_FALSE(platform::volume_serial("C:\\Docs"));
}

TEST_F(DriveMapTest, NativePaths) {
    // Backslashes become slashes, "." parts are dropped, and ".." never climbs above the drive
    // folder. Absolute POSIX paths pass through unchanged. Drive-relative, UNC and relative paths,
    // unmapped drives and broken drives give nullopt.
    const std::string c = disk_.path().string();
    const struct {
        const char* path;
        std::optional<std::string> native;
    } cases[] = {
        {"C:\\a\\b.txt", c + "/a/b.txt"},
        {"c:\\a", c + "/a"},
        {"C:", c},
        {"C:\\", c},
        {"C:\\a\\.\\b\\", c + "/a/b"},
        {"C:\\..\\..\\etc", c + "/etc"},  // ".." stops at the drive root
        {"C:\\a\\..\\..\\b", c + "/b"},
        {"/usr/lib", "/usr/lib"},
        {"C:a", std::nullopt},
        {"\\\\server\\share\\a", std::nullopt},
        {"a\\b", std::nullopt},
        {"Z:\\a", std::nullopt},
        {"D:\\a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& t : cases)
        EXPECT_EQ(platform::native_path(t.path), t.native) << t.path;
    // An embedded NUL is rejected instead of cutting the path short.
    EXPECT_EQ(platform::native_path(std::string_view("C:\\a\0b", 6)), std::nullopt);
}

TEST_F(DriveMapTest, RelativeLinkTargetsResolveAgainstTheMapFolder) {
    std::filesystem::create_directory(map_.folder() / "sub");
    // The relative target "sub" resolves against the map folder, not the current folder.
    std::filesystem::create_directory_symlink("sub", map_.folder() / "k:");
    EXPECT_EQ(platform::native_path("K:\\x"), (map_.folder() / "sub" / "x").string());
    EXPECT_EQ(platform::drive_type("K:\\"), DriveType::Fixed);
}

// Restores the environment variables a test changes.
class SavedEnv {
  public:
    explicit SavedEnv(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            // The value is copied at once, because setenv may invalidate the pointer that getenv
            // returned.
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~SavedEnv() {
        // A variable that was missing at the start is removed again instead of being left set.
        for (const auto& [n, v] : saved_) {
            if (v)
                setenv(n.c_str(), v->c_str(), 1);
            else
                unsetenv(n.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DriveMapFolder, ChosenByEnvironment) {
    // The map folder comes first from the dedicated drives variable as it stands, then from an
    // absolute XDG_CONFIG_HOME with a suffix added, then from HOME with ".config" and the suffix
    // added.
    SavedEnv saved{"TARNFIELD_DRIVES", "XDG_CONFIG_HOME", "HOME"};
    setenv("HOME", "/home/u", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("TARNFIELD_DRIVES", "/drives", 1);
    EXPECT_EQ(platform::drive_map_folder(), "/drives");
    unsetenv("TARNFIELD_DRIVES");
    EXPECT_EQ(platform::drive_map_folder(), "/cfg/tarnfield/drives");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(platform::drive_map_folder(), "/home/u/.config/tarnfield/drives");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::drive_map_folder(), "/home/u/.config/tarnfield/drives");
}

TEST(DriveMapFolder, MissingMapHasNoDrives) {
    testkit::TempDir dir;
    SavedEnv saved{"TARNFIELD_DRIVES"};
    // A map folder that does not exist gives no drives, and the list is then only a terminating
    // NUL.
    setenv("TARNFIELD_DRIVES", (dir.path() / "absent").c_str(), 1);
    std::array<char, 16> buf{};
    EXPECT_EQ(platform::logical_drive_strings(buf), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(platform::drive_type("C:\\"), DriveType::NoRootDir);
}

}  // namespace
