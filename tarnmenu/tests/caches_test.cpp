#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apicache.hpp"
#include "drvstatus.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

constexpr const char* kDeadScenario = R"({"api_info": {"error": "no API here"}})";

std::size_t api_info_requests(const testkit::FileServer& server) {
    const auto lines = server.request_lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& l) {
        return l.find("\"GetApiInfo\"") != std::string::npos;
    }));
}

// C: a plain folder, X: a file server, Y: a network drive without one.
class DriveCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TARN_SKIP_WITHOUT_FUSE();
        api_server_.emplace();
        dead_server_.emplace(kDeadScenario);
        drives_.emplace();
        drives_->add('c', local_.path());
        drives_->add('x', api_server_->mount_point());
        drives_->add('y', dead_server_->mount_point());
    }

    testkit::TempDir local_;
    std::optional<testkit::FileServer> api_server_;
    std::optional<testkit::FileServer> dead_server_;
    std::optional<testkit::DriveMap> drives_;
};

TEST_F(DriveCacheTest, StartUpScanChecksEveryDrive) {
    EXPECT_EQ(logical_drive_roots(), (std::vector<std::string>{"C:\\", "X:\\", "Y:\\"}));
    ApiFileCache api_cache;
    DriveStatusCache cache(api_cache);
    const auto& records = cache.drives();
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records.at("C:\\").state, DriveState::LocalDrive);
    EXPECT_EQ(records.at("C:\\").volume_serial, 0U);
    EXPECT_EQ(records.at("X:\\").state, DriveState::ApiDrive);
    EXPECT_EQ(records.at("X:\\").volume_serial, volume_serial_number("X:\\"));
    EXPECT_NE(records.at("X:\\").volume_serial, 0U);
    EXPECT_EQ(records.at("Y:\\").state, DriveState::NetworkDrive);
    EXPECT_NE(records.at("Y:\\").volume_serial, 0U);
    EXPECT_EQ(records.at("X:\\").root, "X:\\");

    // The API file cache holds X: only: asking again for X: makes no new exchange.
    EXPECT_EQ(api_info_requests(*api_server_), 1U);
    EXPECT_TRUE(api_cache.get_or_load("X:\\").has_value());
    EXPECT_EQ(api_info_requests(*api_server_), 1U);
    const auto before = api_info_requests(*dead_server_);
    EXPECT_FALSE(api_cache.get_or_load("Y:\\").has_value());
    EXPECT_EQ(api_info_requests(*dead_server_), before + 1);
}

TEST_F(DriveCacheTest, GetStateRules) {
    ApiFileCache api_cache;
    DriveStatusCache cache(api_cache);

    // No record: Unchecked, nothing created.
    EXPECT_EQ(cache.get_state("Q:\\"), DriveState::Unchecked);
    EXPECT_EQ(cache.drives().count("Q:\\"), 0U);

    // Another share mapped to Y: with a file server: a new serial number, checked again.
    testkit::FileServer new_share;
    drives_->add('y', new_share.mount_point());
    EXPECT_NE(volume_serial_number("Y:\\"), cache.drives().at("Y:\\").volume_serial);
    EXPECT_EQ(cache.get_state("Y:\\"), DriveState::ApiDrive);
    EXPECT_EQ(cache.drives().at("Y:\\").volume_serial, volume_serial_number("Y:\\"));

    // A disconnected file-server drive reads serial 0, which counts as unchanged.
    drives_->remove('x');
    EXPECT_EQ(volume_serial_number("X:\\"), 0U);
    EXPECT_EQ(cache.get_state("X:\\"), DriveState::ApiDrive);

    // A local record is answered without looking at the drive.
    drives_->remove('c');
    EXPECT_EQ(cache.get_state("C:\\"), DriveState::LocalDrive);
}

TEST_F(DriveCacheTest, CheckAndSetState) {
    ApiFileCache api_cache;
    DriveStatusCache cache(api_cache);

    EXPECT_EQ(cache.check_drive(std::string("X:\\\0", 4)), DriveState::Unchecked);
    EXPECT_EQ(cache.drives().size(), 3U);  // no record for a root with NUL

    EXPECT_EQ(cache.check_drive("Q:\\"), DriveState::Unchecked);  // not mapped
    EXPECT_EQ(cache.drives().at("Q:\\").state, DriveState::Unchecked);
    EXPECT_EQ(cache.check_drive("X:\\Docs"), DriveState::Unchecked);  // not a root

    // x:\ and X:\ are two records.
    EXPECT_EQ(cache.check_drive("x:\\"), DriveState::ApiDrive);
    EXPECT_EQ(cache.drives().count("x:\\"), 1U);
    EXPECT_EQ(cache.drives().count("X:\\"), 1U);

    // set_state stores the current serial number whatever the state.
    cache.set_state("Y:\\", DriveState::LocalDrive);
    EXPECT_EQ(cache.drives().at("Y:\\").state, DriveState::LocalDrive);
    EXPECT_EQ(cache.drives().at("Y:\\").volume_serial, volume_serial_number("Y:\\"));
    EXPECT_NE(cache.drives().at("Y:\\").volume_serial, 0U);
    cache.set_state("R:\\", DriveState::ApiDrive);
    EXPECT_EQ(cache.drives().at("R:\\").state, DriveState::ApiDrive);
    EXPECT_EQ(cache.drives().at("R:\\").volume_serial, 0U);
}

TEST_F(DriveCacheTest, ApiFileCacheLoadsOncePerKey) {
    ApiFileCache api_cache;
    for (int i = 0; i < 3; ++i) {
        auto view = api_cache.get_or_load("X:\\");
        ASSERT_TRUE(view.has_value());
        ASSERT_NE(view->find("X:\\"), nullptr);
        EXPECT_EQ(view->find("X:\\")->path, "X:\\");
        EXPECT_EQ(view->find("X:\\")->menu_name, "Tarnfield");
    }
    EXPECT_EQ(api_info_requests(*api_server_), 1U);

    // x:\ is a key of its own, with an ApiFile of its own.
    ASSERT_TRUE(api_cache.get_or_load("x:\\").has_value());
    EXPECT_EQ(api_info_requests(*api_server_), 2U);
    EXPECT_EQ(api_cache.get_or_load("x:\\")->files().size(), 2U);

    // Every call for a drive without a file server tries again.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(api_cache.get_or_load("Y:\\").has_value());
    EXPECT_EQ(api_info_requests(*dead_server_), 2U);

    // A cached drive that went away is still handed out.
    drives_->remove('x');
    EXPECT_TRUE(api_cache.get_or_load("X:\\").has_value());
}

// The descriptors of this process that are open on `file`.
std::size_t open_descriptors_on(const std::filesystem::path& file) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code link_error;
        if (std::filesystem::read_symlink(entry.path(), link_error) == file)
            ++count;
    }
    return count;
}

TEST_F(DriveCacheTest, RacingLoadsOfOneRootLeaveOneEntry) {
    // Slow answers, so that every thread misses the cache and loads the drive itself.
    api_server_->set_scenario(R"({"api_info": {"result": {"server_version": "1",
        "supported_requests": [], "menu_name": "M", "menu_desc": "", "actions": []}},
        "faults": {"delay_ms": 300}})");
    ApiFileCache api_cache;
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (std::size_t i = 0; i < ok.size(); ++i) {
        threads.emplace_back([&, i] { ok[i] = api_cache.get_or_load("X:\\").has_value() ? 1 : 0; });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
    ASSERT_GE(api_info_requests(*api_server_), 2U) << "no two loads overlapped";
    auto view = api_cache.get_or_load("X:\\");
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->files().size(), 1U);
    // The replaced ApiFiles closed their files: one handle stays open.
    EXPECT_EQ(open_descriptors_on(api_server_->mount_point() / "__JSONAPI__"), 1U);
}

}  // namespace
}  // namespace tarnmenu
