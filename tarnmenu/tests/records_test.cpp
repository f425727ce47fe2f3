/*
 * Tests the records handed to pages. It checks FileDetail rows built from Windows-style paths on a
 * mapped drive, and the compact JSON that to_json gives for each page record, compared with a
 * shared fixture file. It also checks that StoredActionState replaces its state whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "filedetail.hpp"
#include "page_json.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

// Maps X: onto a temporary folder holding a.txt and the folders Docs\Plans, so FileDetail::create
// can tell folders from files on disk.
class FileDetailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() / "Docs" / "Plans");
        dir_.write_file("a.txt", "a");
        drives_.add('x', dir_.path());
    }
    testkit::TempDir dir_;
    testkit::DriveMap drives_;
};

// A row holds the name, the parent path with a trailing backslash, whether the entry is a folder,
// and the mark flag passed in. A path that does not exist counts as a file, and a bare name gets
// the parent "\\". A root, a drive without a backslash, an empty path and a path ending in ".."
// give no row.
TEST_F(FileDetailTest, RowsFromPaths) {
    struct Case {
        const char* path;
        std::optional<FileDetail> row;
    };
    const Case cases[] = {
        {"X:\\a.txt", FileDetail{"a.txt", "X:\\", false, true}},
        {"X:\\Docs\\Plans\\", FileDetail{"Plans", "X:\\Docs\\", true, true}},
        {"X:\\Docs\\Plans", FileDetail{"Plans", "X:\\Docs\\", true, true}},
        {"X:\\Docs\\report.docx", FileDetail{"report.docx", "X:\\Docs\\", false, true}},
        {"X:\\Docs", FileDetail{"Docs", "X:\\", true, true}},
        {"X:\\missing\\b.txt", FileDetail{"b.txt", "X:\\missing\\", false, true}},
        {"report.docx", FileDetail{"report.docx", "\\", false, true}},
        {"X:\\", std::nullopt},
        {"X:", std::nullopt},
        {"", std::nullopt},
        {"X:\\Docs\\..", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDetail::create(c.path, true), c.row) << c.path;
    EXPECT_FALSE(FileDetail::create("X:\\a.txt", false)->is_marked);
}

// The page records in their JSON forms, shared with the page tests of the front end: each
// member of the fixture, written compactly, is what to_json must give for the record built here.
class PageJson : public ::testing::Test {
  protected:
    // Reads the fixture once for the whole suite; a parse error fails the suite's setup.
    static void SetUpTestSuite() {
        std::ifstream in(TARNMENU_PAGE_RECORDS);
        std::stringstream text;
        text << in.rdbuf();
        fixture_.Parse(text.str().c_str());
        ASSERT_FALSE(fixture_.HasParseError()) << TARNMENU_PAGE_RECORDS;
    }

    // Writes the named member compactly with rapidjson's Writer, so it compares byte for byte with
    // to_json. A missing member fails the test and yields an empty text.
    static std::string expected(const char* name) {
        const bool present = fixture_.IsObject() && fixture_.HasMember(name);
        EXPECT_TRUE(present) << name << " in " << TARNMENU_PAGE_RECORDS;
        if (!present)
            return {};
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        fixture_[name].Accept(writer);
        return buffer.GetString();
    }

    // Shared by every test in the suite and filled by SetUpTestSuite before any of them runs.
    static inline rapidjson::Document fixture_;
};

// Covers empty and full action states, a name with quotes, an empty file list and app details. It
// also covers an absent drive, bare and full server actions, icons with and without a library, a
// Yes/No UI action, and drives with and without their optional icon, commands and actions.
TEST_F(PageJson, RecordForms) {
    EXPECT_EQ(to_json(ActionState{}), expected("action_state_empty"));
    EXPECT_EQ(to_json(ActionState{"Check In",
                                  {FileDetail{"report.docx", "X:\\Docs\\", false, true},
                                   FileDetail{"Plans", "X:\\Docs\\", true, true},
                                   FileDetail{"a \"q\".txt", "X:\\", false, false}}}),
              expected("action_state"));
    EXPECT_EQ(to_json(std::vector<FileDetail>{}), expected("file_list_empty"));
    EXPECT_EQ(to_json(AppDetails{"File Explorer Menu for Tarnfield", "1.0.0",
                                 "Tarnfield Explorer context menu"}),
              expected("app_details"));
    EXPECT_EQ(to_json(std::optional<ApiFileDetails>{}), expected("drive_absent"));

    const api::ServerAction bare{
        "Archive", "Archive it", {"FILES", "files"}, std::nullopt, std::nullopt};
    EXPECT_EQ(to_json(bare), expected("server_action_bare"));
    EXPECT_EQ(to_json(api::ActionIcon{api::IconType::Custom, 2, std::nullopt}),
              expected("icon_custom"));
    const api::ActionIcon app_icon{api::IconType::App, -3, std::string("lib.dll")};
    EXPECT_EQ(to_json(app_icon), expected("icon_app"));
    EXPECT_EQ(to_json(api::ClientUIAction{api::UIAction::YesNoDialog, "T", "Sure?\n",
                                          api::MessageLevel::Warn}),
              expected("ui_action_yes_no"));

    const ApiFileDetails bare_drive{"X:\\", true, "1.0", "Menu", "Desc", std::nullopt, {}, {}};
    EXPECT_EQ(to_json(std::optional(bare_drive)), expected("drive_bare"));

    const api::ServerAction lock{
        "Lock",
        "Check out for editing",
        {"FILES", "files"},
        api::ClientUIAction{api::UIAction::CheckInDialog, "", "", api::MessageLevel::Error},
        app_icon};
    const api::ServerAction publish{
        "Publish", "Publish it", {"FOLDERS", "MULTISELECT"}, std::nullopt, std::nullopt};
    const ApiFileDetails drive{"X:\\",
                               true,
                               "2.1",
                               "Tarnfield",
                               "Tarnfield document server",
                               api::ActionIcon{api::IconType::Shell, 4, std::nullopt},
                               {"GetApiInfo", "RunAction"},
                               {lock, publish}};
    EXPECT_EQ(to_json(std::optional(drive)), expected("drive"));
}

// A fresh store holds an empty ActionState. replace swaps the whole state: after two replacements
// only the second remains, with nothing kept from the first.
TEST(StoredActionState, ReplacedWhole) {
    StoredActionState stored;
    EXPECT_EQ(stored.get(), ActionState{});
    stored.replace(ActionState{"A", {FileDetail{"n", "X:\\", false, true}}});
    stored.replace(ActionState{"B", {}});
    EXPECT_EQ(stored.get(), (ActionState{"B", {}}));
}

}  // namespace
}  // namespace tarnmenu
