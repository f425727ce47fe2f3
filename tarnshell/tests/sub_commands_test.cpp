// Sub-commands, their enumerator and icon locations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "enum_commands.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "icon_location.hpp"
#include "shell_items.hpp"
#include "sub_menu.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t FILES = ipc::ActionFlags::FILES;
constexpr std::uint32_t FOLDERS = ipc::ActionFlags::FOLDERS;
constexpr std::uint32_t MULTI = ipc::ActionFlags::MULTISELECT;

SubMenuObject* make_sub_menu(std::uint32_t flags, std::string menu = "Lock", std::string icon = "",
                             SharedIpcSlot slot = nullptr) {
    if (!slot)
        slot = std::make_shared<IpcSlot>();
    const ipc::Action action("Lock", menu, "", {flags}, std::move(icon));
    return SubMenuObject::create(new_sub_menu(action, std::move(slot), "/opt/t/libtarnshell.so"));
}

TestItem file(std::string path) {
    return {.path = std::move(path)};
}
TestItem folder(std::string path) {
    return {.path = std::move(path), .is_folder = true};
}

TEST(SubMenuState, FollowsTheSelectionAndTheFlags) {
    struct Case {
        const char* name;
        std::vector<TestItem> items;
        std::uint32_t flags;
        com::EXPCMDSTATE state;
    };
    const Case cases[] = {
        {"no flags, one file", {file("X:\\a")}, 0, com::ECS_ENABLED},
        {"no flags, two files", {file("X:\\a"), file("X:\\b")}, 0, com::ECS_DISABLED},
        {"files, three files",
         {file("X:\\a"), file("X:\\b"), file("X:\\c")},
         FILES | MULTI,
         com::ECS_ENABLED},
        {"folders, folder and file",
         {folder("X:\\d"), file("X:\\a")},
         FOLDERS | MULTI,
         com::ECS_DISABLED},
        {"folders, two folders",
         {folder("X:\\d"), folder("X:\\e")},
         FOLDERS | MULTI,
         com::ECS_ENABLED},
        {"folders alone, one folder", {folder("X:\\d")}, FOLDERS, com::ECS_ENABLED},
        {"folders alone, one file", {file("X:\\a")}, FOLDERS, com::ECS_DISABLED},
        {"files alone, one folder", {folder("X:\\d")}, FILES, com::ECS_ENABLED},
        {"all, mixed", {folder("X:\\d"), file("X:\\a")}, FILES | FOLDERS | MULTI, com::ECS_ENABLED},
        {"unknown bits only, two folders",
         {folder("X:\\d"), folder("X:\\e")},
         0x10,
         com::ECS_DISABLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestItemArray items(c.items);
        SubMenuObject* sub_menu = make_sub_menu(c.flags);
        com::EXPCMDSTATE state = 99;
        EXPECT_EQ(sub_menu->GetState(&items, com::FALSE, &state), com::S_OK);
        EXPECT_EQ(state, c.state);
        sub_menu->Release();
        EXPECT_EQ(items.outstanding(), 0);
    }
}

TEST(SubMenuState, FailedCallsLeaveTheirRuleOut) {
    SubMenuObject* folders_only = make_sub_menu(FOLDERS);
    TestItemArray two_files({file("X:\\a"), file("X:\\b")});
    two_files.count_fails = true;
    two_files.attributes_fail = true;
    com::EXPCMDSTATE state = 99;
    EXPECT_EQ(folders_only->GetState(&two_files, com::FALSE, &state), com::S_OK);
    EXPECT_EQ(state, com::ECS_ENABLED);

    two_files.count_fails = false;  // the size rule alone still disables
    EXPECT_EQ(folders_only->GetState(&two_files, com::FALSE, &state), com::S_OK);
    EXPECT_EQ(state, com::ECS_DISABLED);

    testkit::StdoutCapture capture;
    EXPECT_EQ(folders_only->GetState(nullptr, com::FALSE, &state), com::S_OK);
    EXPECT_EQ(state, com::ECS_ENABLED);
    EXPECT_THAT(capture.lines(),
                ElementsAre("Action Lock GetState() called", "  Return menu state=0x0000"));
    EXPECT_EQ(folders_only->GetState(nullptr, com::FALSE, nullptr), com::E_POINTER);
    folders_only->Release();
}

TEST(SubMenu, TitleIconAndFixedAnswers) {
    SubMenuObject* plain = make_sub_menu(FILES, std::string("Lo\0ck", 5), "");
    com::LPWSTR text = nullptr;
    ASSERT_EQ(plain->GetTitle(nullptr, &text), com::S_OK);
    EXPECT_EQ(take_text(text), "Lo");  // shown up to the NUL
    text = reinterpret_cast<com::LPWSTR>(0x1);
    EXPECT_EQ(plain->GetIcon(nullptr, &text), com::E_NOTIMPL);
    ASSERT_EQ(plain->GetToolTip(nullptr, &text), com::S_OK);
    EXPECT_FALSE(take_text(text).empty());
    com::EXPCMDFLAGS flags = 99;
    EXPECT_EQ(plain->GetFlags(&flags), com::S_OK);
    EXPECT_EQ(flags, com::ECF_DEFAULT);
    com::IEnumExplorerCommand* none = nullptr;
    EXPECT_EQ(plain->EnumSubCommands(&none), com::E_NOTIMPL);
    com::GUID guid;
    EXPECT_EQ(plain->GetCanonicalName(&guid), com::E_NOTIMPL);
    EXPECT_EQ(plain->GetTitle(nullptr, nullptr), com::E_POINTER);
    plain->Release();

    SubMenuObject* shell_icon = make_sub_menu(FILES, "Lock", "@SHELL,5");
    testkit::StdoutCapture capture;
    ASSERT_EQ(shell_icon->GetIcon(nullptr, &text), com::S_OK);
    EXPECT_EQ(take_text(text), "shell32.dll,5");
    EXPECT_THAT(capture.lines(), ElementsAre("Action Lock menu GetIcon()",
                                             "  Returning icon path=\"shell32.dll,5\""));
    shell_icon->Release();
}

TEST(IconLocation, ResolvesTheThreeForms) {
    struct Case {
        std::string text;
        std::string dll_path;
        std::optional<std::u16string> location;
    };
    const Case cases[] = {
        {"@DLL,3", "/opt/t/libtarnshell.so", u"/opt/t/libtarnshell.so,3"},
        {"@DLL,0", "", u",0"},                    // the package folder is not known
        {"@DLL,1@DLL", "/p/h.so", u"/p/h.so,1"},  // every marker is removed
        {"@SHELL,-4", "/p/h.so", u"shell32.dll,-4"},
        {"@SHELL,1 @SHELL", "", u"shell32.dll,1 shell32.dll"},
        {std::string("@SHELL,\0"
                     "1",
                     9),
         "", std::nullopt},
        {"imageres.dll,12", "/p/h.so", u"imageres.dll,12"},
        {"x@DLL,2", "/p/h.so", u"x@DLL,2"},  // markers count only at the start
        {"@dll,2", "/p/h.so", u"@dll,2"},    // and only in this case
        {std::string("lib\0.dll,1", 10), "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resolve_icon_location(c.text, c.dll_path), c.location);
    }
}

class EnumeratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::unique_lock guard(list_->lock);
        for (const char* name : {"A", "B", "C"})
            list_->entries.push_back(make_sub_menu(FILES, name)->face());
    }
    std::string title(com::IExplorerCommand* command) {
        com::LPWSTR text = nullptr;
        EXPECT_EQ(command->GetTitle(nullptr, &text), com::S_OK);
        return take_text(text);
    }
    SharedSubMenuList list_ = std::make_shared<SubMenuList>();
};

TEST_F(EnumeratorTest, HandsOutOneEntryPerCallInListOrder) {
    EnumObject* enumerator = EnumObject::create(list_);
    com::IExplorerCommand* slot = nullptr;
    com::ULONG fetched = 99;

    EXPECT_EQ(enumerator->Next(0, &slot, &fetched), com::S_OK);  // nothing asked, nothing given
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(slot, nullptr);

    std::vector<std::string> titles;
    for (int i = 0; i < 2; ++i) {
        fetched = 99;
        ASSERT_EQ(enumerator->Next(1, &slot, &fetched), com::S_OK);
        EXPECT_EQ(fetched, 1u);
        titles.push_back(title(slot));
        slot->Release();
    }
    // Asking for more than one still hands out one entry and says so with S_FALSE; the slots
    // after the first are never written.
    com::IExplorerCommand* slots[3] = {nullptr, nullptr, nullptr};
    fetched = 99;
    ASSERT_EQ(enumerator->Next(3, slots, &fetched), com::S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(slots[1], nullptr);
    titles.push_back(title(slots[0]));
    slots[0]->Release();
    EXPECT_THAT(titles, ElementsAre("A", "B", "C"));

    for (int i = 0; i < 2; ++i) {
        fetched = 99;
        com::IExplorerCommand* untouched = reinterpret_cast<com::IExplorerCommand*>(0x1);
        EXPECT_EQ(enumerator->Next(1, &untouched, &fetched), com::S_FALSE);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(untouched, reinterpret_cast<com::IExplorerCommand*>(0x1));
    }
    EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), com::E_POINTER);
    EXPECT_EQ(enumerator->Skip(1), com::E_NOTIMPL);
    EXPECT_EQ(enumerator->Reset(), com::E_NOTIMPL);
    com::IEnumExplorerCommand* clone = nullptr;
    EXPECT_EQ(enumerator->Clone(&clone), com::E_NOTIMPL);
    enumerator->Release();
}

TEST_F(EnumeratorTest, WithoutAFetchedCountStillHandsOut) {
    EnumObject* enumerator = EnumObject::create(list_);
    com::IExplorerCommand* slot = nullptr;
    ASSERT_EQ(enumerator->Next(1, &slot, nullptr), com::S_OK);
    EXPECT_EQ(title(slot), "A");
    slot->Release();
    enumerator->Release();
}

class InvokeTest : public ::testing::Test {
  protected:
    testkit::RuntimeDir runtime_;
};

TEST_F(InvokeTest, SendsThePathsOfTheSelectionInOrder) {
    FakeTray tray({});
    SubMenuObject* sub_menu = make_sub_menu(FILES | MULTI);
    TestItemArray items({file("X:\\Docs\\b.txt"),
                         {.path = "X:\\bad", .name_fails = true},
                         file("X:\\Docs\\a.txt")});
    testkit::StdoutCapture capture;
    EXPECT_EQ(sub_menu->Invoke(&items, nullptr), com::S_OK);
    EXPECT_THAT(tray.requests(), ElementsAre(ipc::IpcMessage(ipc::TriggerAction{
                                     "Lock", {"X:\\Docs\\b.txt", "X:\\Docs\\a.txt"}})));
    EXPECT_THAT(capture.lines(),
                ElementsAre("Action Lock menu Invoke() called",
                            R"(Trigger action Lock, paths=["X:\\Docs\\b.txt", "X:\\Docs\\a.txt"])",
                            R"(Triggered action "Lock")"));
    sub_menu->Release();
    EXPECT_EQ(items.outstanding(), 0);
}

TEST_F(InvokeTest, AWrongReplyIsLoggedAndStillSucceeds) {
    FakeTray tray(FakeTray::Table().reply_to<ipc::TriggerAction>(ipc::ErrorStatus{"no"}));
    SubMenuObject* sub_menu = make_sub_menu(FILES);
    TestItemArray items({file("X:\\a.txt")});
    testkit::StdoutCapture capture;
    EXPECT_EQ(sub_menu->Invoke(&items, nullptr), com::S_OK);
    EXPECT_THAT(capture.lines(),
                Contains(R"(Failed to trigger action Lock, err=Custom { kind: Other, error: )"
                         R"("Unexpected response, ErrorStatus { error: \"no\" }" })"));
    sub_menu->Release();
}

TEST_F(InvokeTest, NothingToNameSendsNothing) {
    FakeTray tray({});
    SubMenuObject* sub_menu = make_sub_menu(FILES);
    TestItemArray unnamed({{.path = "X:\\a", .name_fails = true}});
    TestItemArray uncounted({file("X:\\a")});
    uncounted.count_fails = true;
    EXPECT_EQ(sub_menu->Invoke(&unnamed, nullptr), com::S_OK);
    EXPECT_EQ(sub_menu->Invoke(&uncounted, nullptr), com::S_OK);
    EXPECT_EQ(sub_menu->Invoke(nullptr, nullptr), com::S_OK);
    sub_menu->Release();
    EXPECT_THAT(tray.requests(), IsEmpty());
    EXPECT_EQ(tray.connections(), 0);
}

}  // namespace
}  // namespace tarnshell::testing
