// Sub-commands, their enumerator and icon locations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "enum_commands.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "icon_location.hpp"
#include "platform/com/ref.hpp"
#include "server_counts.hpp"
#include "shell_items.hpp"
#include "sub_menu.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Short names for the flag bits the cases combine.
constexpr std::uint32_t FILES = ipc::ActionFlags::FILES;
constexpr std::uint32_t FOLDERS = ipc::ActionFlags::FOLDERS;
constexpr std::uint32_t MULTI = ipc::ActionFlags::MULTISELECT;

using shellhost::SelectedItem;
using shellhost::Selection;

// Each call gets its own new IpcSlot unless one is passed in, so sub-menus share a slot only when
// a test hands them the same one. The library path matches the one the first IconLocation case
// resolves "@DLL" against.
com::Ref<SubMenuObject> make_sub_menu(std::uint32_t flags, std::string menu = "Lock",
                                      std::string icon = "", SharedIpcSlot slot = nullptr) {
    if (!slot)
        slot = std::make_shared<IpcSlot>();
    const ipc::Action action("Lock", menu, "", {flags}, std::move(icon));
    return com::Ref<SubMenuObject>(
        SubMenuObject::create(new_sub_menu(action, std::move(slot), "/opt/t/libtarnshell.so")));
}

SelectedItem file(std::string path) {
    return {.path = std::move(path)};
}
// Differs from file() only in setting kind to folder.
SelectedItem folder(std::string path) {
    return {.path = std::move(path), .kind = shellhost::ItemKind::folder};
}

// Read together, the cases give these rules. More than one item needs MULTI, and the unknown bit
// 0x10 does not stand in for it. FOLDERS without FILES disables when any item is a file. FILES
// alone still enables a single folder. With no flags, exactly one item of either kind enables.
TEST(SubMenuState, FollowsTheSelectionAndTheFlags) {
    struct Case {
        const char* name;
        std::vector<SelectedItem> items;
        std::uint32_t flags;
        com::EXPCMDSTATE state;
    };
    const Case cases[] = {
        {"no flags, one file", {file("X:\\a")}, 0, com::ecs_enabled},
        {"no flags, two files", {file("X:\\a"), file("X:\\b")}, 0, com::ecs_disabled},
        {"files, three files",
         {file("X:\\a"), file("X:\\b"), file("X:\\c")},
         FILES | MULTI,
         com::ecs_enabled},
        {"folders, folder and file",
         {folder("X:\\d"), file("X:\\a")},
         FOLDERS | MULTI,
         com::ecs_disabled},
        {"folders, two folders",
         {folder("X:\\d"), folder("X:\\e")},
         FOLDERS | MULTI,
         com::ecs_enabled},
        {"folders alone, one folder", {folder("X:\\d")}, FOLDERS, com::ecs_enabled},
        {"folders alone, one file", {file("X:\\a")}, FOLDERS, com::ecs_disabled},
        {"files alone, one folder", {folder("X:\\d")}, FILES, com::ecs_enabled},
        {"all, mixed", {folder("X:\\d"), file("X:\\a")}, FILES | FOLDERS | MULTI, com::ecs_enabled},
        {"unknown bits only, two folders",
         {folder("X:\\d"), folder("X:\\e")},
         0x10,
         com::ecs_disabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Selection items(c.items);
        com::Ref<SubMenuObject> sub_menu = make_sub_menu(c.flags);
        // 99 is not one of the states, so a call that never writes the result fails the
        // comparison.
        com::EXPCMDSTATE state = 99;
        EXPECT_EQ(sub_menu->GetState(&items, com::bool_false, &state), com::s_ok);
        EXPECT_EQ(state, c.state);
        // The sub-menu is released first; outstanding() must then be zero, so nothing GetState
        // took from the selection outlives the call.
        sub_menu.reset();
        EXPECT_EQ(items.outstanding(), 0);
    }
}

// A failed query on the selection drops the rule that needed it instead of disabling. With both
// count and attributes failing, a folders-only action stays enabled for two files.
TEST(SubMenuState, FailedCallsLeaveTheirRuleOut) {
    const com::Ref<SubMenuObject> folders_only = make_sub_menu(FOLDERS);
    Selection two_files({file("X:\\a"), file("X:\\b")});
    two_files.count_fails = true;
    two_files.attributes_fail = true;
    com::EXPCMDSTATE state = 99;
    EXPECT_EQ(folders_only->GetState(&two_files, com::bool_false, &state), com::s_ok);
    EXPECT_EQ(state, com::ecs_enabled);

    two_files.count_fails = false;  // the size rule alone still disables
    EXPECT_EQ(folders_only->GetState(&two_files, com::bool_false, &state), com::s_ok);
    EXPECT_EQ(state, com::ecs_disabled);

    testkit::StdoutCapture capture;
    // A null selection applies no rule, and the log shows ecs_enabled written as 0x0000. A null
    // result pointer is refused with E_POINTER instead.
    EXPECT_EQ(folders_only->GetState(nullptr, com::bool_false, &state), com::s_ok);
    EXPECT_EQ(state, com::ecs_enabled);
    EXPECT_THAT(capture.lines(),
                ElementsAre("Action Lock GetState() called", "  Return menu state=0x0000"));
    EXPECT_EQ(folders_only->GetState(nullptr, com::bool_false, nullptr), com::e_pointer);
}

TEST(SubMenu, TitleIconAndFixedAnswers) {
    // The title is five bytes with a NUL at index 2, and only "Lo" comes back, so the title is cut
    // at the first NUL.
    const com::Ref<SubMenuObject> plain = make_sub_menu(FILES, std::string("Lo\0ck", 5), "");
    com::LPWSTR text = nullptr;
    ASSERT_EQ(plain->GetTitle(nullptr, &text), com::s_ok);
    EXPECT_EQ(take_text(text), "Lo");  // shown up to the NUL
    // A non-null pointer is planted first, so GetIcon with an empty icon text is checked for its
    // E_NOTIMPL result against a stale value.
    text = reinterpret_cast<com::LPWSTR>(0x1);
    EXPECT_EQ(plain->GetIcon(nullptr, &text), com::e_notimpl);
    ASSERT_EQ(plain->GetToolTip(nullptr, &text), com::s_ok);
    EXPECT_FALSE(take_text(text).empty());
    com::EXPCMDFLAGS flags = 99;
    EXPECT_EQ(plain->GetFlags(&flags), com::s_ok);
    EXPECT_EQ(flags, com::ecf_default);
    com::Ref<com::IEnumExplorerCommand> none;
    EXPECT_EQ(plain->EnumSubCommands(none.put()), com::e_notimpl);
    com::GUID guid;
    EXPECT_EQ(plain->GetCanonicalName(&guid), com::e_notimpl);
    EXPECT_EQ(plain->GetTitle(nullptr, nullptr), com::e_pointer);

    // "@SHELL,5" resolves to "shell32.dll,5", and the resolved path is both returned and logged.
    const com::Ref<SubMenuObject> shell_icon = make_sub_menu(FILES, "Lock", "@SHELL,5");
    testkit::StdoutCapture capture;
    ASSERT_EQ(shell_icon->GetIcon(nullptr, &text), com::s_ok);
    EXPECT_EQ(take_text(text), "shell32.dll,5");
    EXPECT_THAT(capture.lines(), ElementsAre("Action Lock menu GetIcon()",
                                             "  Returning icon path=\"shell32.dll,5\""));
}

// A leading "@DLL" or "@SHELL" marker switches on replacement of every occurrence of both markers.
// "@DLL" becomes the library path, even an empty one (",0"), and "@SHELL" becomes "shell32.dll".
// Text not starting with a marker, or with a marker in another case, passes through. Any embedded
// NUL gives no location at all.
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

// Each test starts with a shared list holding three sub-menus titled A, B and C, appended in that
// order under the list's lock.
class EnumeratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list_->with_locked([](CommandList& list) {
            for (const char* name : {"A", "B", "C"})
                list.append(make_sub_menu(FILES, name).detach()->face());
        });
    }
    std::string title(com::IExplorerCommand* command) {
        com::LPWSTR text = nullptr;
        EXPECT_EQ(command->GetTitle(nullptr, &text), com::s_ok);
        return take_text(text);
    }
    SharedSubMenuList list_ = std::make_shared<SubMenuList>();
};

// Next hands out at most one entry per call. A count of 0 gives S_OK and nothing; a count above
// one gives the entry with S_FALSE. Once the list is used up, Next gives S_FALSE with fetched 0
// and leaves the output untouched. Skip, Reset and Clone are all unimplemented.
TEST_F(EnumeratorTest, HandsOutOneEntryPerCallInListOrder) {
    const com::Ref<EnumObject> enumerator(EnumObject::create(list_));
    ASSERT_TRUE(enumerator);
    com::Ref<com::IExplorerCommand> slot;
    com::ULONG fetched = 99;

    EXPECT_EQ(enumerator->Next(0, slot.put(), &fetched),
              com::s_ok);  // nothing asked, nothing given
    EXPECT_EQ(fetched, 0u);
    EXPECT_FALSE(slot);

    std::vector<std::string> titles;
    for (int i = 0; i < 2; ++i) {
        fetched = 99;
        ASSERT_EQ(enumerator->Next(1, slot.put(), &fetched), com::s_ok);
        EXPECT_EQ(fetched, 1u);
        titles.push_back(title(slot.get()));
    }
    slot.reset();
    // Asking for more than one still hands out one entry and says so with S_FALSE; the slots
    // after the first are never written.
    com::IExplorerCommand* slots[3] = {nullptr, nullptr, nullptr};
    fetched = 99;
    const com::HRESULT hr = enumerator->Next(3, slots, &fetched);
    // The entry is wrapped before the assertions, so its reference is released even if an ASSERT
    // returns early.
    const com::Ref<com::IExplorerCommand> handed_out(slots[0]);
    ASSERT_EQ(hr, com::s_false);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(slots[1], nullptr);
    titles.push_back(title(handed_out.get()));
    EXPECT_THAT(titles, ElementsAre("A", "B", "C"));

    for (int i = 0; i < 2; ++i) {
        fetched = 99;
        // The 0x1 sentinel shows that an exhausted enumerator writes nothing to the output slot.
        com::IExplorerCommand* untouched = reinterpret_cast<com::IExplorerCommand*>(0x1);
        EXPECT_EQ(enumerator->Next(1, &untouched, &fetched), com::s_false);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(untouched, reinterpret_cast<com::IExplorerCommand*>(0x1));
    }
    EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), com::e_pointer);
    EXPECT_EQ(enumerator->Skip(1), com::e_notimpl);
    EXPECT_EQ(enumerator->Reset(), com::e_notimpl);
    com::Ref<com::IEnumExplorerCommand> clone;
    EXPECT_EQ(enumerator->Clone(clone.put()), com::e_notimpl);
}

// A null fetched-count pointer is allowed and the first entry is still handed out.
TEST_F(EnumeratorTest, WithoutAFetchedCountStillHandsOut) {
    const com::Ref<EnumObject> enumerator(EnumObject::create(list_));
    ASSERT_TRUE(enumerator);
    com::Ref<com::IExplorerCommand> slot;
    ASSERT_EQ(enumerator->Next(1, slot.put(), nullptr), com::s_ok);
    EXPECT_EQ(title(slot.get()), "A");
}

// An object whose one member notes, as it is destroyed, whether the library could be unloaded.
class ProbeObject : public com::IInspectable, public com::IEnumExplorerCommand {
  public:
    using Interface = com::IEnumExplorerCommand;
    // The IID this object answers to, for the ComObject wrapper to use.
    static constexpr const com::IID& kOwnIid = com::IID_IEnumExplorerCommand;

    explicit ProbeObject(bool* unloadable) : probe_{unloadable} {}
    com::HRESULT Next(com::ULONG, com::IExplorerCommand**, com::ULONG*) override {
        return com::e_notimpl;
    }
    com::HRESULT Skip(com::ULONG) override { return com::e_notimpl; }
    com::HRESULT Reset() override { return com::e_notimpl; }
    com::HRESULT Clone(com::IEnumExplorerCommand**) override { return com::e_notimpl; }

  protected:
    // Protected, so the object is destroyed only through a derived type such as
    // ComObject<ProbeObject>, never deleted directly.
    ~ProbeObject() = default;

  private:
    // Its destructor runs while the ProbeObject is being torn down and records can_unload() at
    // that moment.
    struct Probe {
        bool* unloadable;
        ~Probe() { *unloadable = can_unload(); }
    } probe_;
};

// The object is created and released in one statement. The probe saw can_unload() false while the
// members were being destroyed, yet it is true afterwards, so the object stays counted until its
// members are gone.
TEST(ComObject, CountsAnObjectUntilItsMembersAreGone) {
    bool unloadable_meanwhile = true;
    com::Ref<ComObject<ProbeObject>>(ComObject<ProbeObject>::create(&unloadable_meanwhile)).reset();
    EXPECT_FALSE(unloadable_meanwhile);
    EXPECT_TRUE(can_unload());
}

class InvokeTest : public ::testing::Test {
  protected:
    testkit::RuntimeDir runtime_;
};

// The middle item's name lookup fails, so it is left out; the other paths go in selection order in
// one TriggerAction, and the log shows the same list.
TEST_F(InvokeTest, SendsThePathsOfTheSelectionInOrder) {
    FakeTray tray({});
    com::Ref<SubMenuObject> sub_menu = make_sub_menu(FILES | MULTI);
    Selection items({file("X:\\Docs\\b.txt"),
                     {.path = "X:\\bad", .name_fails = true},
                     file("X:\\Docs\\a.txt")});
    testkit::StdoutCapture capture;
    EXPECT_EQ(sub_menu->Invoke(&items, nullptr), com::s_ok);
    EXPECT_THAT(tray.requests(), ElementsAre(ipc::IpcMessage(ipc::TriggerAction{
                                     "Lock", {"X:\\Docs\\b.txt", "X:\\Docs\\a.txt"}})));
    EXPECT_THAT(capture.lines(),
                ElementsAre("Action Lock menu Invoke() called",
                            R"(Trigger action Lock, paths=["X:\\Docs\\b.txt", "X:\\Docs\\a.txt"])",
                            R"(Triggered action "Lock")"));
    sub_menu.reset();
    EXPECT_EQ(items.outstanding(), 0);
}

// An ErrorStatus reply to TriggerAction is logged as an unexpected response, and Invoke still
// returns S_OK.
TEST_F(InvokeTest, AWrongReplyIsLoggedAndStillSucceeds) {
    FakeTray tray(FakeTray::Table().reply_to<ipc::TriggerAction>(ipc::ErrorStatus{"no"}));
    const com::Ref<SubMenuObject> sub_menu = make_sub_menu(FILES);
    Selection items({file("X:\\a.txt")});
    testkit::StdoutCapture capture;
    EXPECT_EQ(sub_menu->Invoke(&items, nullptr), com::s_ok);
    EXPECT_THAT(capture.lines(),
                Contains(R"(Failed to trigger action Lock, err=Custom { kind: Other, error: )"
                         R"("Unexpected response, ErrorStatus { error: \"no\" }" })"));
}

// An unnamed item, a failed count and a null selection all succeed without a request.
// connections() being zero shows that none of them even opened the pipe.
TEST_F(InvokeTest, NothingToNameSendsNothing) {
    FakeTray tray({});
    com::Ref<SubMenuObject> sub_menu = make_sub_menu(FILES);
    Selection unnamed({{.path = "X:\\a", .name_fails = true}});
    Selection uncounted({file("X:\\a")});
    uncounted.count_fails = true;
    EXPECT_EQ(sub_menu->Invoke(&unnamed, nullptr), com::s_ok);
    EXPECT_EQ(sub_menu->Invoke(&uncounted, nullptr), com::s_ok);
    EXPECT_EQ(sub_menu->Invoke(nullptr, nullptr), com::s_ok);
    sub_menu.reset();
    EXPECT_THAT(tray.requests(), IsEmpty());
    EXPECT_EQ(tray.connections(), 0);
}

}  // namespace
}  // namespace tarnshell::testing
