// The top-level command against a tray program on the real pipe: when it is shown, what it
// asks, and the menu it loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "context_menus.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "shell_items.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

ipc::IpcMessage drive_status(std::string drive) {
    return ipc::GetDriveStatus{std::move(drive)};
}
ipc::IpcMessage action_list(std::string drive) {
    return ipc::GetActionList{std::move(drive)};
}
const ipc::IpcMessage kAppPath = ipc::GetAppPath{};

ipc::MenuConfig archive_menu(std::string title = "Archive", std::string icon = "@DLL,0") {
    ipc::MenuConfig menu(title, "Server actions");
    menu.set_icon(std::move(icon));
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, "@DLL,2"));
    menu.add_action(ipc::Action("Unlock", "Unlock", "", {ipc::ActionFlags::FILES}, ""));
    return menu;
}

FakeTray::Table x_drive(ipc::MenuConfig menu = archive_menu()) {
    return FakeTray::Table().menu("X:\\", std::move(menu)).api_drive("X:\\");
}

class CommandTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (command_ != nullptr)
            command_->Release();
    }

    com::EXPCMDSTATE state(std::vector<std::string> paths) {
        std::vector<TestItem> items;
        for (auto& p : paths)
            items.push_back({.path = std::move(p)});
        TestItemArray array(std::move(items));
        com::EXPCMDSTATE result = 99;
        EXPECT_EQ(command_->GetState(&array, com::TRUE, &result), com::S_OK);
        EXPECT_EQ(array.outstanding(), 0);
        return result;
    }
    std::string title() {
        com::LPWSTR text = nullptr;
        EXPECT_EQ(command_->GetTitle(nullptr, &text), com::S_OK);
        return take_text(text);
    }
    std::optional<std::string> icon() {
        com::LPWSTR text = nullptr;
        if (command_->GetIcon(nullptr, &text) != com::S_OK)
            return std::nullopt;
        return take_text(text);
    }
    std::vector<std::string> sub_titles() {
        com::IEnumExplorerCommand* enumerator = nullptr;
        EXPECT_EQ(command_->EnumSubCommands(&enumerator), com::S_OK);
        std::vector<std::string> titles;
        com::IExplorerCommand* sub = nullptr;
        while (enumerator->Next(1, &sub, nullptr) == com::S_OK) {
            com::LPWSTR text = nullptr;
            EXPECT_EQ(sub->GetTitle(nullptr, &text), com::S_OK);
            titles.push_back(take_text(text));
            sub->Release();
        }
        enumerator->Release();
        return titles;
    }

    testkit::RuntimeDir runtime_;
    ContextMenusObject* command_ = ContextMenusObject::create();
};

TEST_F(CommandTest, AFileOnAServerDriveShowsTheServersMenu) {
    FakeTray tray(x_drive().api_drive("x:\\"));
    EXPECT_EQ(state({"X:\\Docs\\a.txt"}), com::ECS_ENABLED);
    EXPECT_EQ(title(), "Archive");
    EXPECT_EQ(icon(), "/opt/tarnfield/libtarnshell.so,0");
    EXPECT_THAT(sub_titles(), ElementsAre("Lock", "Unlock"));
    EXPECT_THAT(tray.requests(), ElementsAre(kAppPath, drive_status("X:\\"), action_list("X:\\")));
    EXPECT_EQ(tray.connections(), 1);

    // Loaded once: later runs ask the drive status alone; x:\ is the bound drive as well.
    tray.clear_requests();
    EXPECT_EQ(state({"x:\\Other\\b.txt"}), com::ECS_ENABLED);
    EXPECT_EQ(title(), "Archive");  // without items, nothing to ask
    EXPECT_THAT(tray.requests(), ElementsAre(drive_status("x:\\")));
}

TEST_F(CommandTest, TheLogShowsTheLoad) {
    FakeTray tray(x_drive());
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.front(), HasSubstr("ContextMenu GetState() called, shell_items=Some("));
    EXPECT_THAT(lines.front(), HasSubstr(", okToBeSlow=BOOL(1)"));
    EXPECT_THAT(lines, Contains("Get app path returned path=/opt/tarnfield/"));
    EXPECT_THAT(lines, Contains("Get X:\\ drive status, api_drive=true"));
    EXPECT_THAT(lines, Contains("Added sub-menu for action Lock"));
    EXPECT_THAT(lines, Contains("Actions/sub-menus initialized, menus=2"));
    EXPECT_THAT(lines, Contains("initialize_actions() returning true"));
    EXPECT_EQ(lines.back(), "  Return menu state=Enabled");
}

TEST_F(CommandTest, HiddenOffAServerDrive) {
    FakeTray tray(x_drive());
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<ipc::IpcMessage> requests;
    };
    const Case cases[] = {
        {"local drive", {"C:\\Windows\\a.txt"}, {drive_status("C:\\")}},
        {"drive alone", {"C:"}, {}},
        {"colon and backslash", {":\\"}, {}},
        {"UNC path", {"\\\\server\\share\\a.txt"}, {}},
        {"shell namespace", {"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"}, {}},
        {"no items", {}, {}},
        {"first letter outside ASCII", {"\xC3\x84:\\a.txt"}, {}},
    };
    // The app path is asked once, by the first run.
    EXPECT_EQ(state({"C:"}), com::ECS_HIDDEN);
    EXPECT_THAT(tray.requests(), ElementsAre(kAppPath));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray.clear_requests();
        EXPECT_EQ(state(c.paths), com::ECS_HIDDEN);
        EXPECT_EQ(tray.requests(), c.requests);
    }
    com::EXPCMDSTATE result = 99;
    EXPECT_EQ(command_->GetState(nullptr, com::FALSE, &result), com::S_OK);
    EXPECT_EQ(result, com::ECS_HIDDEN);
}

TEST_F(CommandTest, BoundToOneDrive) {
    auto table = x_drive();
    table.menus.emplace("Y:\\", archive_menu("Other"));
    table.api_drives.push_back("Y:\\");
    FakeTray tray(table);
    ASSERT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
    tray.clear_requests();
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"Y:\\a.txt"}), com::ECS_HIDDEN);
    EXPECT_THAT(tray.requests(), IsEmpty());  // decided without asking
    EXPECT_THAT(capture.lines(), Contains("initialize_actions() returning false"));
    EXPECT_EQ(title(), "Archive");
}

TEST_F(CommandTest, ATrayProgramThatIsNotRunning) {
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_HIDDEN);
    const auto lines = capture.lines();
    EXPECT_THAT(lines, Contains(HasSubstr("Failed to connect to IPC - Os { code: 2")));
    EXPECT_THAT(lines, Contains(HasSubstr("Error getting app path, err=Os { code: 2")));
    EXPECT_THAT(lines, Contains("Not a client API drive - X:\\"));
    EXPECT_EQ(title(), "");
    EXPECT_EQ(icon(), std::nullopt);

    // Once it runs, the same object connects on its next request.
    FakeTray tray(x_drive());
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
    EXPECT_EQ(title(), "Archive");
}

TEST_F(CommandTest, ATrayProgramThatWentAwayHidesTheCommand) {
    {
        FakeTray tray(x_drive());
        ASSERT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
    }
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_HIDDEN);
    EXPECT_THAT(capture.lines(), Contains(HasSubstr("Failed to get X:\\ drive status - Os {")));

    // The broken connection stays: a tray program started again is not reached by this object.
    FakeTray again(x_drive());
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_HIDDEN);
    EXPECT_EQ(again.connections(), 0);
}

TEST_F(CommandTest, ServerTitlesAndIcons) {
    struct Case {
        const char* name;
        FakeTray::Table table;
        std::string title;
        std::optional<std::string> icon;
    };
    auto no_app_path = x_drive();
    no_app_path.app_path.reset();
    const Case cases[] = {
        {"NUL in the title", x_drive(archive_menu(std::string("Arc\0hive", 8))), "Tarnfield Drive",
         "/opt/tarnfield/libtarnshell.so,0"},
        {"shell icon", x_drive(archive_menu("Archive", "@SHELL,-4")), "Archive", "shell32.dll,-4"},
        {"no icon", x_drive(archive_menu("Archive", "")), "Archive", std::nullopt},
        {"unknown app path", no_app_path, "Archive", ",0"},
        {"icon with a NUL", x_drive(archive_menu("Archive", std::string("a\0b,1", 5))), "Archive",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextMenusObject* command = ContextMenusObject::create();
        std::swap(command, command_);
        {
            FakeTray tray(c.table);
            EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
            EXPECT_EQ(title(), c.title);
            EXPECT_EQ(icon(), c.icon);
            std::swap(command, command_);
            command->Release();
        }
    }
}

TEST_F(CommandTest, AnEmptyTitleFetchesTheMenuAgainAndReplacesTheSubCommands) {
    auto table = x_drive(archive_menu(""));
    FakeTray tray(table);
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
    EXPECT_EQ(title(), "");
    com::IEnumExplorerCommand* early = nullptr;
    ASSERT_EQ(command_->EnumSubCommands(&early), com::S_OK);
    com::IExplorerCommand* first = nullptr;
    ASSERT_EQ(early->Next(1, &first, nullptr), com::S_OK);

    tray.clear_requests();
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_ENABLED);
    EXPECT_THAT(tray.requests(), ElementsAre(drive_status("X:\\"), action_list("X:\\")));

    // The enumerator made before the reload reads the new list at its position; the entry it
    // handed out earlier stays usable.
    com::IExplorerCommand* second = nullptr;
    ASSERT_EQ(early->Next(1, &second, nullptr), com::S_OK);
    EXPECT_NE(second, first);
    com::LPWSTR text = nullptr;
    ASSERT_EQ(first->GetTitle(nullptr, &text), com::S_OK);
    EXPECT_EQ(take_text(text), "Lock");
    ASSERT_EQ(second->GetTitle(nullptr, &text), com::S_OK);
    EXPECT_EQ(take_text(text), "Unlock");
    first->Release();
    second->Release();
    early->Release();
}

TEST_F(CommandTest, AFailedActionListHidesAndIsAskedAgain) {
    FakeTray tray(FakeTray::Table().api_drive("X:\\"));  // a server drive without a menu
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_HIDDEN);
    EXPECT_EQ(state({"X:\\a.txt"}), com::ECS_HIDDEN);
    EXPECT_THAT(
        capture.lines(),
        Contains(R"(Get action list returned error=Drive X:\ is no longer a client API drive)"));
    EXPECT_THAT(tray.requests(), ElementsAre(kAppPath, drive_status("X:\\"), action_list("X:\\"),
                                             drive_status("X:\\"), action_list("X:\\")));
}

TEST_F(CommandTest, FixedAnswers) {
    com::EXPCMDFLAGS flags = 0;
    testkit::StdoutCapture capture;
    EXPECT_EQ(command_->GetFlags(&flags), com::S_OK);
    EXPECT_EQ(flags, com::ECF_HASSUBCOMMANDS);
    EXPECT_THAT(capture.lines(),
                ElementsAre("ContextMenu GetFlags() called", "  Return flags=0001"));
    EXPECT_EQ(command_->Invoke(nullptr, nullptr), com::E_NOTIMPL);
    com::GUID guid;
    EXPECT_EQ(command_->GetCanonicalName(&guid), com::E_NOTIMPL);
    com::LPWSTR text = nullptr;
    ASSERT_EQ(command_->GetToolTip(nullptr, &text), com::S_OK);
    EXPECT_FALSE(take_text(text).empty());
    EXPECT_EQ(command_->GetTitle(nullptr, nullptr), com::E_POINTER);
    EXPECT_EQ(command_->GetIcon(nullptr, nullptr), com::E_POINTER);
    EXPECT_EQ(command_->GetState(nullptr, com::FALSE, nullptr), com::E_POINTER);
    EXPECT_EQ(command_->EnumSubCommands(nullptr), com::E_POINTER);
    EXPECT_EQ(command_->GetFlags(nullptr), com::E_POINTER);
}

}  // namespace
}  // namespace tarnshell::testing
