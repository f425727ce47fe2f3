// The user's folders and the tray program's log file on Windows.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "log_facility.hpp"
#include "platform/folders.hpp"
#include "wine.hpp"

namespace {

namespace fs = std::filesystem;

TEST(WinFolders, LocalAppDataIsTheKnownFolder) {
    const auto folder = platform::local_app_data();
    ASSERT_TRUE(folder.has_value()) << folder.error().debug();
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
    EXPECT_TRUE(fs::is_directory(*folder)) << folder->string();
}

// The log file opens by its UTF-16 path, so a folder name outside the ANSI code page works.
TEST(WinFolders, LogFileInAFolderWithAnyName) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const fs::path folder =
        fs::path(temp) / (L"tarn-log-\u00DC\u4E2D-" + std::to_wstring(GetCurrentProcessId()));
    {
        auto log = tarnmenu::LogFacility::start(folder, "Tarnfield.log");
        ASSERT_TRUE(log.has_value()) << log.error();
        (*log)->write(tarnmenu::LogLevel::Info, "test", "hello");
    }
    EXPECT_NE(wintest::read_file((folder / "Tarnfield.log").wstring()).find("hello"),
              std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
