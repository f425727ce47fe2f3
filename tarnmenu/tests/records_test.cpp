#include <gtest/gtest.h>

#include <filesystem>

#include "filedetail.hpp"
#include "page_json.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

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

TEST(PageJson, RecordForms) {
    EXPECT_EQ(to_json(ActionState{}), R"({"action_name":"","list":[]})");
    EXPECT_EQ(to_json(ActionState{"Check In", {FileDetail{"a \"q\".txt", "X:\\", false, true}}}),
              R"({"action_name":"Check In","list":[{"name":"a \"q\".txt","path":"X:\\",)"
              R"("is_dir":false,"is_marked":true}]})");
    EXPECT_EQ(to_json(std::vector<FileDetail>{}), "[]");
    EXPECT_EQ(to_json(AppDetails{"File Explorer Menu for Tarnfield", "1.0.0",
                                 "Tarnfield Explorer context menu"}),
              R"(["File Explorer Menu for Tarnfield","1.0.0","Tarnfield Explorer context menu"])");
    EXPECT_EQ(to_json(std::optional<ApiFileDetails>{}), "null");

    api::ServerAction bare{"Archive", "Archive it", {"FILES", "files"}, std::nullopt, std::nullopt};
    EXPECT_EQ(to_json(bare),
              R"({"type":"ServerAction","name":"Archive","description":"Archive it",)"
              R"("flags":["FILES","files"],"ui_action":null,"icon":null})");
    EXPECT_EQ(to_json(api::ActionIcon{api::IconType::Custom, 2, std::nullopt}),
              R"({"icon_type":"Custom","icon_index":2,"icon_lib":null})");
    EXPECT_EQ(to_json(api::ActionIcon{api::IconType::App, -3, std::string("lib.dll")}),
              R"({"icon_type":"App","icon_index":-3,"icon_lib":"lib.dll"})");
    EXPECT_EQ(to_json(api::ClientUIAction{api::UIAction::YesNoDialog, "T", "Sure?\n",
                                          api::MessageLevel::Warn}),
              R"({"action":"YesNoDialog","title":"T","text":"Sure?\n","message_level":"Warn"})");

    ApiFileDetails empty_drive{"X:\\", true, "1.0", "Menu", "Desc", std::nullopt, {}, {}};
    EXPECT_EQ(to_json(std::optional(empty_drive)),
              R"({"root_path":"X:\\","drive_checked":true,"server_version":"1.0",)"
              R"("menu_name":"Menu","menu_desc":"Desc","menu_icon":null,"supported_reqs":[],)"
              R"("actions":[]})");

    ApiFileDetails full = empty_drive;
    full.menu_icon = api::ActionIcon{api::IconType::Shell, 4, std::nullopt};
    full.supported_reqs = {"GetApiInfo", "RunAction"};
    bare.ui_action =
        api::ClientUIAction{api::UIAction::CheckInDialog, "", "", api::MessageLevel::Error};
    full.actions = {bare};
    EXPECT_EQ(to_json(std::optional(full)),
              R"({"root_path":"X:\\","drive_checked":true,"server_version":"1.0",)"
              R"("menu_name":"Menu","menu_desc":"Desc",)"
              R"("menu_icon":{"icon_type":"Shell","icon_index":4,"icon_lib":null},)"
              R"("supported_reqs":["GetApiInfo","RunAction"],)"
              R"("actions":[{"type":"ServerAction","name":"Archive","description":"Archive it",)"
              R"("flags":["FILES","files"],"ui_action":{"action":"CheckInDialog","title":"",)"
              R"("text":"","message_level":"Error"},"icon":null}]})");
}

TEST(StoredActionState, ReplacedWhole) {
    StoredActionState stored;
    EXPECT_EQ(stored.get(), ActionState{});
    stored.replace(ActionState{"A", {FileDetail{"n", "X:\\", false, true}}});
    stored.replace(ActionState{"B", {}});
    EXPECT_EQ(stored.get(), (ActionState{"B", {}}));
}

}  // namespace
}  // namespace tarnmenu
