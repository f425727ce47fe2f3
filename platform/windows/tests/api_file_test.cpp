// The API file channel and the drive calls against the FUSE file server that scripts/wine-test
// mounts on the Linux side and maps in Wine as the network drive X:.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apicache.hpp"
#include "drvstatus.hpp"
#include "platform/drives.hpp"
#include "platform/files.hpp"
#include "tarnclientapi/api_file.hpp"
#include "wine.hpp"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kScenario = R"({
  "api_info": {"result": {"server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield", "menu_desc": "Tarnfield actions",
    "menu_icon": {"icon_type": "App", "icon_index": 0},
    "actions": [{"name": "Archive", "description": "Archive the file",
                 "flags": ["FILES", "MULTISELECT"]}]}},
  "actions": {"Archive": {"result": {"status": "OK", "client_action": "NOACTION",
                                     "refresh_original": false}}},
  "faults": FAULTS
})";

std::string scenario(const std::string& faults = "{}") {
    std::string text = kScenario;
    text.replace(text.find("FAULTS"), 6, faults);
    return text;
}

class MappedDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = wintest::mapped_server();
        TARN_SKIP_WITHOUT_MAPPED_SERVER(server_);
        server_->set_scenario(scenario());
        requests_before_ = server_->request_lines().size();
    }
    void TearDown() override {
        if (server_)
            server_->set_scenario(scenario());
    }

    std::vector<std::string> new_requests() const {
        auto lines = server_->request_lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(requests_before_));
        return lines;
    }

    std::optional<wintest::MappedServer> server_;
    std::size_t requests_before_ = 0;
};

TEST_F(MappedDrive, IsARemoteDriveInTheDriveList) {
    const auto roots = tarnmenu::logical_drive_roots();
    EXPECT_THAT(roots, Contains(server_->root));
    EXPECT_THAT(roots, Contains("C:\\"));
    EXPECT_EQ(platform::drive_type(server_->root), platform::DriveType::Remote);
    EXPECT_EQ(platform::drive_type("x:\\"), platform::DriveType::Remote) << "either case";
    EXPECT_EQ(platform::drive_type("C:\\"), platform::DriveType::Fixed);
    // Windows answers "no root folder" for a path below a root; Wine looks at the drive letter
    // alone.
    const auto below_root = platform::drive_type(server_->root + "Docs");
    if (wintest::running_under_wine() && below_root == platform::DriveType::Remote)
        std::cout << "Wine gives the type of the drive for X:\\Docs, not DRIVE_NO_ROOT_DIR\n";
    else
        EXPECT_EQ(below_root, platform::DriveType::NoRootDir);
    EXPECT_EQ(platform::drive_type("abc"), platform::DriveType::NoRootDir);
    EXPECT_TRUE(platform::volume_serial(server_->root).has_value());
    EXPECT_FALSE(platform::volume_serial("Q:\\").has_value());
    EXPECT_EQ(platform::path_attributes(server_->root + "Docs").value().is_directory, true);
    EXPECT_EQ(platform::path_attributes(server_->root + "Docs\\report.txt").value().is_directory,
              false);
    EXPECT_FALSE(platform::path_attributes(server_->root + "Docs\\none.txt").has_value());
}

TEST_F(MappedDrive, ApiFileLoadsTheMenuAndRunsAnAction) {
    auto file = api::ApiFile::create(server_->root);
    ASSERT_TRUE(file.has_value()) << file.error().text();
    EXPECT_TRUE(file->info_loaded);
    EXPECT_EQ(file->menu_name, "Tarnfield");
    ASSERT_EQ(file->actions.size(), 1u);
    EXPECT_EQ(file->actions[0].name, "Archive");

    auto reply = file->send_request(api::request::RunAction{"Archive", {"\\Docs\\report.txt"}, {}});
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    const auto& result = std::get<api::response::ActionResult>(*reply);
    EXPECT_EQ(result.status, "OK");
    EXPECT_THAT(
        new_requests(),
        ::testing::ElementsAre(
            R"({"type":"GetApiInfo","client_version":"0.2.0"})",
            R"({"type":"RunAction","action":"Archive","relative_paths":["\\Docs\\report.txt"]})"));
}

// One positioned read of 4096 bytes: a reply of exactly that size is read whole, one byte more
// is cut and fails.
TEST_F(MappedDrive, RepliesUpTo4096BytesAreReadWhole) {
    server_->set_scenario(scenario(R"({"reply_size": 4096})"));
    auto whole = api::ApiFile::create(server_->root);
    EXPECT_TRUE(whole.has_value()) << whole.error().text();
    server_->set_scenario(scenario(R"({"reply_size": 4097})"));
    auto cut = api::ApiFile::create(server_->root);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().text(), "Not a client API drive");
}

// A failed write reopens the file (delete-on-close, open-always), asks GetApiInfo and writes
// the caller's request again.
TEST_F(MappedDrive, FailedWriteRecoversOnANewHandle) {
    auto file = api::ApiFile::create(server_->root);
    ASSERT_TRUE(file.has_value()) << file.error().text();
    server_->set_scenario(scenario(R"({"fail_writes": 1})"));
    auto reply = file->send_request(api::request::RunAction{"Archive", {"\\Docs\\report.txt"}, {}});
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    EXPECT_TRUE(std::holds_alternative<api::response::ActionResult>(*reply));
    const auto lines = new_requests();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[1], HasSubstr("GetApiInfo"));
    EXPECT_THAT(lines[2], HasSubstr("RunAction"));
}

TEST_F(MappedDrive, DriveStatusCacheTellsTheServerDriveFromLocalOnes) {
    tarnmenu::ApiFileCache api_cache;
    tarnmenu::DriveStatusCache cache(api_cache);
    EXPECT_EQ(cache.get_state(server_->root), tarnmenu::DriveState::ApiDrive);
    EXPECT_NE(cache.drives().at(server_->root).volume_serial, 0u);
    EXPECT_EQ(cache.get_state("C:\\"), tarnmenu::DriveState::LocalDrive);
    EXPECT_EQ(cache.check_drive("abc"), tarnmenu::DriveState::Unchecked);
}

// A folder that no file server serves: the request is read back as the reply, which fails,
// and the file made for it is deleted with its handle.
TEST(LocalFolder, IsNoClientApiDriveAndKeepsNoApiFile) {
    namespace fs = std::filesystem;
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const fs::path folder = fs::path(temp) / ("tarn-api-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const std::string path = wintest::narrow(folder.wstring());
    auto file = api::ApiFile::create(path);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().text(), "Not a client API drive");
    EXPECT_FALSE(fs::exists(folder / "__JSONAPI__"));

    auto missing = api::ApiFile::create(path + "\\none");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "Path does not exist, " + path + "\\none");
    fs::remove_all(folder);
}

// Delete on close: the file lives while any handle is open, and goes with the last one.
TEST(LocalFolder, ApiFileHandleDeletesOnLastClose) {
    namespace fs = std::filesystem;
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const fs::path file = fs::path(temp) / ("tarn-doc-" + std::to_string(GetCurrentProcessId()));
    const std::string path = wintest::narrow(file.wstring());
    auto first = platform::ApiFileHandle::open(path);
    ASSERT_TRUE(first.has_value()) << first.error().debug();
    const std::uint8_t long_text[] = {'l', 'o', 'n', 'g', 'e', 'r'};
    const std::uint8_t short_text[] = {'a', 'b'};
    ASSERT_EQ(first->write_at_start(long_text).value(), 6u);
    ASSERT_EQ(first->write_at_start(short_text).value(), 2u);
    std::uint8_t buffer[16] = {};
    ASSERT_EQ(first->read_at_start(buffer).value(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "abnger");
    {
        auto second = platform::ApiFileHandle::open(path);
        ASSERT_TRUE(second.has_value()) << second.error().debug();
    }
    EXPECT_TRUE(fs::exists(file));
    *first = platform::ApiFileHandle();
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
