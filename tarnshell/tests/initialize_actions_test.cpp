// The top-level command against a tray program on the real pipe: when it is shown, what it
// asks, and the menu it loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "context_menus.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "platform/com/ref.hpp"
#include "shell_items.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Builders for the expected requests, compared against what the fake tray recorded.
ipc::IpcMessage drive_status(std::string drive) {
    return ipc::GetDriveStatus{std::move(drive)};
}
ipc::IpcMessage action_list(std::string drive) {
    return ipc::GetActionList{std::move(drive)};
}
const ipc::IpcMessage kAppPath = ipc::GetAppPath{};

// "@DLL,0" resolves against the tray program's app path; with the fake's app path it becomes
// /opt/tarnfield/libtarnshell.so,0. Unlock has an empty icon.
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
    // Builds a selection from the paths. The result starts at 99 so a GetState that never writes
    // it shows up as a wrong state, and outstanding() of 0 checks that the handler released every
    // reference it took on the selection.
    com::EXPCMDSTATE state(std::vector<std::string> paths) {
        std::vector<shellhost::SelectedItem> items;
        for (auto& p : paths)
            items.push_back({.path = std::move(p)});
        shellhost::Selection array(std::move(items));
        com::EXPCMDSTATE result = 99;
        EXPECT_EQ(command_->GetState(&array, com::bool_true, &result), com::s_ok);
        EXPECT_EQ(array.outstanding(), 0);
        return result;
    }
    std::string title() {
        com::LPWSTR text = nullptr;
        // take_text takes ownership of the returned string and converts it to UTF-8.
        EXPECT_EQ(command_->GetTitle(nullptr, &text), com::s_ok);
        return take_text(text);
    }
    // GetIcon failing gives nullopt, kept apart from an empty string.
    std::optional<std::string> icon() {
        com::LPWSTR text = nullptr;
        if (command_->GetIcon(nullptr, &text) != com::s_ok)
            return std::nullopt;
        return take_text(text);
    }
    // Reads one sub-command per Next call until Next stops returning s_ok; a null enumerator gives
    // an empty list.
    std::vector<std::string> sub_titles() {
        com::Ref<com::IEnumExplorerCommand> enumerator;
        EXPECT_EQ(command_->EnumSubCommands(enumerator.put()), com::s_ok);
        std::vector<std::string> titles;
        if (!enumerator)
            return titles;
        com::Ref<com::IExplorerCommand> sub;
        while (enumerator->Next(1, sub.put(), nullptr) == com::s_ok) {
            com::LPWSTR text = nullptr;
            EXPECT_EQ(sub->GetTitle(nullptr, &text), com::s_ok);
            titles.push_back(take_text(text));
        }
        return titles;
    }

    testkit::RuntimeDir runtime_;
    // A fresh object for each test, since a loaded menu and the drive it is bound to stay with the
    // object.
    com::Ref<ContextMenusObject> command_{ContextMenusObject::create()};
};

TEST_F(CommandTest, AFileOnAServerDriveShowsTheServersMenu) {
    FakeTray tray(x_drive().api_drive("x:\\"));
    EXPECT_EQ(state({"X:\\Docs\\a.txt"}), com::ecs_enabled);
    EXPECT_EQ(title(), "Archive");
    EXPECT_EQ(icon(), "/opt/tarnfield/libtarnshell.so,0");
    EXPECT_THAT(sub_titles(), ElementsAre("Lock", "Unlock"));
    // The first GetState asks the app path, the drive status and the action list, in that order,
    // on one connection.
    EXPECT_THAT(tray.requests(), ElementsAre(kAppPath, drive_status("X:\\"), action_list("X:\\")));
    EXPECT_EQ(tray.connections(), 1);

    // Loaded once: later runs ask the drive status alone; x:\ is the bound drive as well.
    tray.clear_requests();
    EXPECT_EQ(state({"x:\\Other\\b.txt"}), com::ecs_enabled);
    EXPECT_EQ(title(), "Archive");  // without items, nothing to ask
    EXPECT_THAT(tray.requests(), ElementsAre(drive_status("x:\\")));
}

// The log opens with the GetState call and its arguments and ends with the returned state. The
// menu is printed in the same text as received and as loaded.
TEST_F(CommandTest, TheLogShowsTheLoad) {
    FakeTray tray(x_drive());
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.front(), HasSubstr("ContextMenu GetState() called, shell_items=Some("));
    EXPECT_THAT(lines.front(), HasSubstr(", okToBeSlow=BOOL(1)"));
    EXPECT_THAT(lines, Contains("Get app path returned path=/opt/tarnfield/"));
    EXPECT_THAT(lines, Contains("Get X:\\ drive status, api_drive=true"));
    // The menu as received and as loaded: one text, in both lines.
    const std::string menu =
        R"(MenuConfig { menu: "Archive", description: "Server actions", icon: "@DLL,0", )"
        R"(actions: [Action { name: "Lock", menu: "Lock", description: "", )"
        R"(flags: ActionFlags(FILES), icon: "@DLL,2" }, Action { name: "Unlock", )"
        R"(menu: "Unlock", description: "", flags: ActionFlags(FILES), icon: "" }] })";
    EXPECT_THAT(lines, Contains("Get action list, menu_config=" + menu));
    EXPECT_THAT(lines, Contains("Menu config=" + menu));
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
    // Only a letter, colon and backslash on a drive the tray program denies leads to a request:
    // the drive status. Every other form is hidden without asking. A first byte outside ASCII
    // counts as no drive letter.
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
    EXPECT_EQ(state({"C:"}), com::ecs_hidden);
    EXPECT_THAT(tray.requests(), ElementsAre(kAppPath));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray.clear_requests();
        EXPECT_EQ(state(c.paths), com::ecs_hidden);
        EXPECT_EQ(tray.requests(), c.requests);
    }
    com::EXPCMDSTATE result = 99;
    // A null selection with bool_false is hidden as well and still returns s_ok.
    EXPECT_EQ(command_->GetState(nullptr, com::bool_false, &result), com::s_ok);
    EXPECT_EQ(result, com::ecs_hidden);
}

TEST_F(CommandTest, BoundToOneDrive) {
    auto table = x_drive();
    table.menus.emplace("Y:\\", archive_menu("Other"));
    table.api_drives.push_back("Y:\\");
    FakeTray tray(table);
    ASSERT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
    tray.clear_requests();
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"Y:\\a.txt"}), com::ecs_hidden);
    EXPECT_THAT(tray.requests(), IsEmpty());  // decided without asking
    EXPECT_THAT(capture.lines(), Contains("initialize_actions() returning false"));
    EXPECT_EQ(title(), "Archive");
}

// With no tray program, connecting and asking the app path both fail with Os code 2 and the drive
// is treated as not an API drive. The title is then empty and there is no icon.
TEST_F(CommandTest, ATrayProgramThatIsNotRunning) {
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_hidden);
    const auto lines = capture.lines();
    EXPECT_THAT(lines, Contains(HasSubstr("Failed to connect to IPC - Os { code: 2")));
    EXPECT_THAT(lines, Contains(HasSubstr("Error getting app path, err=Os { code: 2")));
    EXPECT_THAT(lines, Contains("Not a client API drive - X:\\"));
    EXPECT_EQ(title(), "");
    EXPECT_EQ(icon(), std::nullopt);

    // Once it runs, the same object connects on its next request.
    FakeTray tray(x_drive());
    // A failed connect is not kept, so the same object reaches the tray program started
    // afterwards.
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
    EXPECT_EQ(title(), "Archive");
}

// In contrast, once a connection existed and its tray program went away, the object keeps the
// broken connection and the new tray program sees no connection.
TEST_F(CommandTest, ATrayProgramThatWentAwayHidesTheCommand) {
    {
        FakeTray tray(x_drive());
        ASSERT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
    }
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_hidden);
    EXPECT_THAT(capture.lines(), Contains(HasSubstr("Failed to get X:\\ drive status - Os {")));

    // The broken connection stays: a tray program started again is not reached by this object.
    FakeTray again(x_drive());
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_hidden);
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
    // Each case uses a new object, because a menu loaded once is not fetched again. A title
    // containing NUL gives "Tarnfield Drive". "@SHELL,-4" maps to shell32.dll,-4. An empty icon or
    // one containing NUL makes GetIcon fail. With no app path, "@DLL,0" becomes ",0".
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
        command_ = com::Ref<ContextMenusObject>(ContextMenusObject::create());
        {
            FakeTray tray(c.table);
            EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
            EXPECT_EQ(title(), c.title);
            EXPECT_EQ(icon(), c.icon);
            command_.reset();  // before its tray program goes
        }
    }
}

// An empty title counts as not loaded, so the next GetState asks the drive status and the action
// list again and replaces the sub-commands.
TEST_F(CommandTest, AnEmptyTitleFetchesTheMenuAgainAndReplacesTheSubCommands) {
    auto table = x_drive(archive_menu(""));
    FakeTray tray(table);
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
    EXPECT_EQ(title(), "");
    com::Ref<com::IEnumExplorerCommand> early;
    ASSERT_EQ(command_->EnumSubCommands(early.put()), com::s_ok);
    com::Ref<com::IExplorerCommand> first;
    ASSERT_EQ(early->Next(1, first.put(), nullptr), com::s_ok);

    tray.clear_requests();
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_enabled);
    EXPECT_THAT(tray.requests(), ElementsAre(drive_status("X:\\"), action_list("X:\\")));

    // The enumerator made before the reload reads the new list at its position; the entry it
    // handed out earlier stays usable.
    com::Ref<com::IExplorerCommand> second;
    // The second Next reads the reloaded list at position 1, so it returns a new Unlock while the
    // Lock handed out earlier still answers.
    ASSERT_EQ(early->Next(1, second.put(), nullptr), com::s_ok);
    EXPECT_NE(second.get(), first.get());
    com::LPWSTR text = nullptr;
    ASSERT_EQ(first->GetTitle(nullptr, &text), com::s_ok);
    EXPECT_EQ(take_text(text), "Lock");
    ASSERT_EQ(second->GetTitle(nullptr, &text), com::s_ok);
    EXPECT_EQ(take_text(text), "Unlock");
}

// The drive is an API drive but has no menu, so the action list fails and the command hides. The
// failure is not remembered: each GetState repeats both requests, while the app path is asked only
// once.
TEST_F(CommandTest, AFailedActionListHidesAndIsAskedAgain) {
    FakeTray tray(FakeTray::Table().api_drive("X:\\"));  // a server drive without a menu
    testkit::StdoutCapture capture;
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_hidden);
    EXPECT_EQ(state({"X:\\a.txt"}), com::ecs_hidden);
    EXPECT_THAT(
        capture.lines(),
        Contains(R"(Get action list returned error=Drive X:\ is no longer a client API drive)"));
    EXPECT_THAT(tray.requests(), ElementsAre(kAppPath, drive_status("X:\\"), action_list("X:\\"),
                                             drive_status("X:\\"), action_list("X:\\")));
}

// Answers that need no tray program. The flags say there are sub-commands and are logged as 0001.
// The top-level command has no Invoke or canonical name. Every null output pointer gives
// e_pointer.
TEST_F(CommandTest, FixedAnswers) {
    com::EXPCMDFLAGS flags = 0;
    testkit::StdoutCapture capture;
    EXPECT_EQ(command_->GetFlags(&flags), com::s_ok);
    EXPECT_EQ(flags, com::ecf_hassubcommands);
    EXPECT_THAT(capture.lines(),
                ElementsAre("ContextMenu GetFlags() called", "  Return flags=0001"));
    EXPECT_EQ(command_->Invoke(nullptr, nullptr), com::e_notimpl);
    com::GUID guid;
    EXPECT_EQ(command_->GetCanonicalName(&guid), com::e_notimpl);
    com::LPWSTR text = nullptr;
    ASSERT_EQ(command_->GetToolTip(nullptr, &text), com::s_ok);
    EXPECT_FALSE(take_text(text).empty());
    EXPECT_EQ(command_->GetTitle(nullptr, nullptr), com::e_pointer);
    EXPECT_EQ(command_->GetIcon(nullptr, nullptr), com::e_pointer);
    EXPECT_EQ(command_->GetState(nullptr, com::bool_false, nullptr), com::e_pointer);
    EXPECT_EQ(command_->EnumSubCommands(nullptr), com::e_pointer);
    EXPECT_EQ(command_->GetFlags(nullptr), com::e_pointer);
}

}  // namespace
}  // namespace tarnshell::testing
