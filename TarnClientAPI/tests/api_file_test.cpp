// The API file channel on ordinary folders and files (a real file system, no file server).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/files.hpp"
#include "tarnclientapi/api_file.hpp"
#include "test_bytes.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The first request create is expected to send; in a plain folder it is read back unchanged as the
// reply.
constexpr std::string_view kGetApiInfo = R"({"type":"GetApiInfo","client_version":"0.2.0"})";

// Splits captured output at each '\n'. A final newline adds no empty line, and empty text gives no
// lines: for "a\nb\n", start reaches 4, which equals the size, after "b", so the result is
// {"a","b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // When no newline remains, end is npos, so substr takes the rest of the text and the loop
        // then stops.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

class ApiFileTest : public ::testing::Test {
  protected:
    // Each test gets a fresh root that holds "share" with a "Sub" folder, and a "drives" folder
    // whose "x:" link points at "share". TARNFIELD_DRIVES names that drives folder, and the tests
    // expect drive paths such as "X:\\" to reach "share".
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarn-api-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the buffer itself, so pattern then names the
        // directory it made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "share";
        fs::create_directories(dir_ / "Sub");
        fs::create_directories(root_ / "drives");
        fs::create_directory_symlink(dir_, root_ / "drives" / "x:");
        ASSERT_EQ(setenv("TARNFIELD_DRIVES", (root_ / "drives").c_str(), 1), 0);
    }
    void TearDown() override {
        // Unsetting the variable keeps the drive mapping from reaching tests that run later in the
        // same process.
        unsetenv("TARNFIELD_DRIVES");
        fs::remove_all(root_);
    }

    // Runs ApiFile::create and returns its error text with the lines it printed.
    std::pair<std::string, std::vector<std::string>> create_failure(const std::string& path) {
        ::testing::internal::CaptureStdout();
        // Only output printed during create is captured, so the returned lines are exactly the
        // exchange's log.
        auto file = ApiFile::create(path);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(file.has_value()) << path;
        // When create succeeds by mistake, the error text is left empty, so the caller's
        // comparison fails as well.
        return {file ? std::string() : file.error().text(), lines_of(out)};
    }

    fs::path root_;
    fs::path dir_;
};

TEST_F(ApiFileTest, PlainFolderIsNoClientApiDrive) {
    const std::string sent = "send_request: " + std::string(kGetApiInfo);
    const std::string received = "Received response data: " + std::string(kGetApiInfo);
    // A native path, with or without a trailing slash, and the drive forms in either letter case,
    // with or without a subfolder, are all expected to fail the same way.
    for (const std::string& path : {dir_.string(), dir_.string() + "/", std::string("X:\\"),
                                    std::string("x:"), std::string("X:\\Sub")}) {
        const auto [error, lines] = create_failure(path);
        EXPECT_EQ(error, "Not a client API drive") << path;
        ASSERT_EQ(lines.size(), 3u) << path;
        EXPECT_EQ(lines[0], sent);
        EXPECT_EQ(lines[1], received);
        // The echoed request has no server_version, so the body fault is logged, and a body fault
        // carries no position.
        EXPECT_THAT(lines[2], ::testing::StartsWith("GetAPIInfo error: "));
        EXPECT_THAT(lines[2], ::testing::HasSubstr("server_version"));
        EXPECT_THAT(lines[2], ::testing::Not(::testing::HasSubstr(" at line ")));
        // The API file made for the exchange is removed again after the failure, in the folder and
        // in "Sub".
        EXPECT_FALSE(fs::exists(dir_ / "__JSONAPI__")) << path;
        EXPECT_FALSE(fs::exists(dir_ / "Sub" / "__JSONAPI__")) << path;
    }
    // Nothing was made beside the folder either.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST_F(ApiFileTest, PathFaults) {
    std::ofstream(dir_ / "file.txt") << "x";
    // Each case pairs a path with the full error text, which repeats the path as given. "Q:" has
    // no link under drives, so it does not exist.
    const std::pair<std::string, std::string> cases[] = {
        {(dir_ / "missing").string(), "Path does not exist, " + (dir_ / "missing").string()},
        {"Q:\\", "Path does not exist, Q:\\"},
        {"X:\\missing", "Path does not exist, X:\\missing"},
        {"relative", "Path does not exist, relative"},
        {(dir_ / "file.txt").string(), "Path is not a directory, " + (dir_ / "file.txt").string()},
        {"X:\\file.txt", "Path is not a directory, X:\\file.txt"},
    };
    for (const auto& [path, text] : cases) {
        const auto [error, lines] = create_failure(path);
        EXPECT_EQ(error, text);
        // These faults are found before any exchange starts, so nothing is printed.
        EXPECT_TRUE(lines.empty()) << path;
    }
}

TEST_F(ApiFileTest, ExistingFileIsOverwrittenThenDeleted) {
    // A longer earlier content keeps its tail behind the request; bytes that are not UTF-8 show
    // as U+FFFD.
    const std::string old = std::string(kGetApiInfo.size(), '#') + "tail\xff\xfe";
    std::ofstream(dir_ / "__JSONAPI__", std::ios::binary) << old;
    // The reply is the new request plus the old tail, so it still lacks server_version, and the
    // file is deleted afterwards.
    const auto [error, lines] = create_failure("X:\\");
    EXPECT_EQ(error, "Not a client API drive");
    EXPECT_THAT(lines, ElementsAre("send_request: " + std::string(kGetApiInfo),
                                   "Received response data: " + std::string(kGetApiInfo) +
                                       "tail\xEF\xBF\xBD\xEF\xBF\xBD",
                                   "GetAPIInfo error: missing field `server_version`"));
    EXPECT_FALSE(fs::exists(dir_ / "__JSONAPI__"));
}

TEST_F(ApiFileTest, FileSystemFaultsOfTheExchange) {
    // A file whose writes all fail while every open works: the recovery runs once.
    if (fs::exists("/dev/full")) {
        // The request is logged twice, then the write's system message and the final verdict
        // appear as two separate error lines.
        fs::create_symlink("/dev/full", dir_ / "__JSONAPI__");
        const auto [error, lines] = create_failure("X:\\");
        EXPECT_EQ(error, "Not a client API drive");
        EXPECT_THAT(lines, ElementsAre("send_request: " + std::string(kGetApiInfo),
                                       "send_request: " + std::string(kGetApiInfo),
                                       "GetAPIInfo error: " + platform::IoError::os(28).message(),
                                       "GetAPIInfo error: Not a client API drive"));
        // The link itself is removed at the end, not the device it points to.
        EXPECT_FALSE(fs::is_symlink(dir_ / "__JSONAPI__"));
    }
    // A file that yields nothing.
    if (fs::exists("/dev/null")) {
        // Reading yields zero bytes, which is reported as no response, and the request is sent
        // only once.
        fs::create_symlink("/dev/null", dir_ / "__JSONAPI__");
        const auto [error, lines] = create_failure("X:\\");
        EXPECT_EQ(error, "Not a client API drive");
        EXPECT_THAT(lines, ElementsAre("send_request: " + std::string(kGetApiInfo),
                                       "GetAPIInfo error: No response returned"));
    }
    // An API file that cannot be opened: the system's message.
    fs::create_directory(dir_ / "__JSONAPI__");
    const auto [error, lines] = create_failure("X:\\");
    EXPECT_EQ(error, platform::IoError::os(21).message());
    EXPECT_THAT(error, ::testing::StartsWith("Is a directory"));
    EXPECT_TRUE(lines.empty());
}

// The second, shorter write covers only its own 7 bytes. The 18-byte first write keeps bytes 7 to
// 17, `:"request"}`, which follow it in the read.
TEST(ApiFileHandle, ShortWriteLeavesTheLongerTail) {
    // The process id in the name keeps test processes that run at the same time apart.
    const fs::path path =
        fs::temp_directory_path() / ("tarn-api-handle-" + std::to_string(getpid()));
    {
        auto handle = platform::ApiFileHandle::open(path.string());
        ASSERT_TRUE(handle.has_value());
        ASSERT_TRUE(handle->write_at_start(test::bytes_of("{\"long\":\"request\"}")).has_value());
        ASSERT_TRUE(handle->write_at_start(test::bytes_of("{\"a\":1}")).has_value());
        std::array<std::uint8_t, kReplyBufferSize> buffer{};
        auto read = handle->read_at_start(buffer);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(*read)),
                  "{\"a\":1}:\"request\"}");
    }
    // Closing the handle at the end of the block deletes its file.
    EXPECT_FALSE(fs::exists(path));
}

// A drive form is joined with a backslash and a POSIX path with a slash. A trailing separator is
// not doubled, and bare "X:" still gets one.
TEST(ApiFilePath, JoinsWithOneSeparator) {
    EXPECT_EQ(api_file_path("X:\\"), "X:\\__JSONAPI__");
    EXPECT_EQ(api_file_path("C:\\Temp"), "C:\\Temp\\__JSONAPI__");
    EXPECT_EQ(api_file_path("X:"), "X:\\__JSONAPI__");
    EXPECT_EQ(api_file_path("/srv/share"), "/srv/share/__JSONAPI__");
    EXPECT_EQ(api_file_path("/srv/share/"), "/srv/share/__JSONAPI__");
}

}  // namespace
}  // namespace api
