// tarnshell.dll as File Explorer meets it: loaded with LoadLibraryW, its two exports found by
// name, and its objects called through the platform SDK's own interface declarations (not the
// project's), with real shell items of Wine's shell32 as the selection. What its menu shows is
// read through a right-click as the file manager makes it (shellhost's).

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "context_menu.hpp"
#include "fake_tray.hpp"
#include "ipcaction/pipe.hpp"
#include "platform/com/ref.hpp"
#include "shell_items.hpp"
#include "shell_selection.hpp"
#include "wine.hpp"

namespace {

using platform::com::Ref;

const CLSID kCommandClass = wintest::sdk_guid(shellhost::kCommandClass);
// IAgileObject, which older SDK headers lack.
constexpr IID kIidAgileObject = {
    0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(WINAPI*)();

std::wstring dll_path() {
    return wintest::program_folder() + L"tarnshell.dll";
}

class Dll : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryW(dll_path().c_str());
        ASSERT_NE(module_, nullptr) << "cannot load " << wintest::narrow(dll_path());
        get_class_object_ = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        can_unload_now_ = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_NE(get_class_object_, nullptr);
        ASSERT_NE(can_unload_now_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr && can_unload_now_ != nullptr) {
            EXPECT_EQ(can_unload_now_(), S_OK) << "every object released";
        }
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    Ref<IClassFactory> factory() const {
        Ref<IClassFactory> made;
        EXPECT_EQ(get_class_object_(kCommandClass, IID_IClassFactory, made.put_void()), S_OK);
        return made;
    }

    // One right-click on C:\windows, through the handler's class object as the file manager
    // asks for it.
    std::expected<shellhost::ContextMenu, std::string> right_click() {
        return shellhost::ContextMenu::open(
            reinterpret_cast<platform::com::DllGetClassObjectFn>(
                reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject"))),
            &windows_folder_);
    }

    Ref<IExplorerCommand> command() const {
        const Ref<IClassFactory> f = factory();
        if (!f)
            return nullptr;
        Ref<IExplorerCommand> made;
        EXPECT_EQ(f->CreateInstance(nullptr, IID_IExplorerCommand, made.put_void()), S_OK);
        return made;
    }

    HMODULE module_ = nullptr;
    GetClassObjectFn get_class_object_ = nullptr;
    CanUnloadNowFn can_unload_now_ = nullptr;
    shellhost::Selection windows_folder_{
        {{.path = "C:\\windows", .kind = shellhost::ItemKind::folder}}};
};

// The names in the export directory of the loaded image.
std::set<std::string> export_names(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (entry.Size == 0)
        return names;
    const auto* directory =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* name_rvas = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + name_rvas[i]));
    if (directory->NumberOfFunctions != directory->NumberOfNames)
        names.insert("(exports by ordinal only)");
    return names;
}

TEST_F(Dll, ExportsExactlyTheTwoEntryPoints) {
    EXPECT_EQ(export_names(module_),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

// Icon groups 1 to 4, each with a 16, a 32 and a 48 pixel image, and the shell sees four icons.
TEST_F(Dll, CarriesTheFourIconGroups) {
    for (WORD id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));
        ASSERT_NE(found, nullptr);
        const auto* group =
            static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
        ASSERT_NE(group, nullptr);
        const unsigned count = group[4] | (group[5] << 8);
        std::set<unsigned> sides;
        for (unsigned i = 0; i < count; ++i)
            sides.insert(group[6 + 14 * i]);
        EXPECT_EQ(sides, (std::set<unsigned>{16, 32, 48}));
    }
    EXPECT_EQ(ExtractIconExW(dll_path().c_str(), -1, nullptr, nullptr, 0), 4u);
    HICON large = nullptr;
    ASSERT_EQ(ExtractIconExW(dll_path().c_str(), 3, &large, nullptr, 1), 1u);
    EXPECT_NE(large, nullptr);
    DestroyIcon(large);
}

TEST_F(Dll, DllGetClassObjectAnswersEachCase) {
    const CLSID other = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {"factory", &kCommandClass, &IID_IClassFactory, S_OK},
        {"right class as IUnknown", &kCommandClass, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"other class", &other, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(get_class_object_(*c.clsid, *c.iid, &out), c.result);
        if (c.result == S_OK) {
            Ref<IClassFactory> f(static_cast<IClassFactory*>(out));
            ASSERT_TRUE(f);
            EXPECT_EQ(can_unload_now_(), S_FALSE);
            EXPECT_EQ(f->AddRef(), 2u);
            EXPECT_EQ(f->Release(), 1u);
            EXPECT_EQ(f.detach()->Release(), 0u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    // A null out-pointer, and null identifiers (references are addresses in the ABI).
    EXPECT_EQ(get_class_object_(kCommandClass, IID_IClassFactory, nullptr), E_POINTER);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(get_class_object_(*static_cast<const CLSID*>(nullptr), IID_IClassFactory, &out),
              E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Dll, TwoFacesReachOneAgileObject) {
    Ref<IExplorerCommand> cmd = command();
    ASSERT_TRUE(cmd);
    Ref<IUnknown> identity;
    ASSERT_EQ(cmd->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
    EXPECT_NE(static_cast<void*>(identity.get()), static_cast<void*>(cmd.get()));
    Ref<IUnknown> agile;
    ASSERT_EQ(cmd->QueryInterface(kIidAgileObject, agile.put_void()), S_OK);
    EXPECT_EQ(agile.get(), identity.get());
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(cmd->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    Ref<IExplorerCommand> again;
    ASSERT_EQ(identity->QueryInterface(IID_IExplorerCommand, again.put_void()), S_OK);
    EXPECT_EQ(again.get(), cmd.get());
    // Four references on one count: this, the identity, the agile one, and again.
    EXPECT_EQ(cmd.detach()->Release(), 3u);
    EXPECT_EQ(identity.detach()->Release(), 2u);
    EXPECT_EQ(agile.detach()->Release(), 1u);
    EXPECT_EQ(again.detach()->Release(), 0u);
}

TEST_F(Dll, UnloadFollowsObjectsAndServerLocks) {
    EXPECT_EQ(can_unload_now_(), S_OK);
    Ref<IClassFactory> f = factory();
    ASSERT_TRUE(f);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IEnumExplorerCommand, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f.detach()->Release(), 0u);
    EXPECT_EQ(can_unload_now_(), S_FALSE) << "a server lock is held";
    Ref<IClassFactory> unlocker = factory();
    ASSERT_TRUE(unlocker);
    EXPECT_EQ(unlocker->LockServer(FALSE), S_OK);
    unlocker.reset();
    EXPECT_EQ(can_unload_now_(), S_OK);
}

// Without the tray program the command is hidden; texts are the shell's task memory.
TEST_F(Dll, WithoutTheTrayProgramTheCommandIsHidden) {
    const Ref<IExplorerCommand> cmd = command();
    ASSERT_TRUE(cmd);
    const wintest::ShellSelection selection(L"C:\\windows");
    IShellItemArray* items = selection.items();
    ASSERT_NE(items, nullptr);
    EXPCMDSTATE state = ECS_ENABLED;
    EXPECT_EQ(cmd->GetState(items, FALSE, &state), S_OK);
    EXPECT_EQ(state, static_cast<EXPCMDSTATE>(ECS_HIDDEN));
    EXPCMDFLAGS flags = 0;
    EXPECT_EQ(cmd->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, static_cast<EXPCMDFLAGS>(ECF_HASSUBCOMMANDS));
    LPWSTR icon = nullptr;
    EXPECT_EQ(cmd->GetIcon(items, &icon), E_NOTIMPL);
    LPWSTR tip = nullptr;
    ASSERT_EQ(cmd->GetToolTip(items, &tip), S_OK);
    ASSERT_NE(tip, nullptr);
    EXPECT_GT(wcslen(tip), 0u);
    CoTaskMemFree(tip);
    EXPECT_EQ(cmd->GetToolTip(items, nullptr), E_POINTER);
}

// The tray program's package folder makes the handler's own file: "@DLL" icons point into
// <folder>tarnshell.dll, "@SHELL" ones into shell32.dll.
TEST_F(Dll, IconsOfThePackageFolderNameTheDll) {
    ipc::MenuConfig config("Archive", "Server actions");
    config.set_icon("@DLL,0");
    config.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, "@DLL,3"));
    config.add_action(ipc::Action("Find", "Find", "", {ipc::ActionFlags::FILES}, "@SHELL,-4"));
    auto table = tarnshell::testing::FakeTray::Table().menu("C:\\", config).api_drive("C:\\");
    table.app_path = "C:\\P\\";
    tarnshell::testing::FakeTray tray(std::move(table));

    const auto menu = right_click();
    ASSERT_TRUE(menu) << menu.error();
    EXPECT_EQ(menu->command().state_result, platform::com::s_ok);
    EXPECT_EQ(menu->command().state, platform::com::ecs_enabled);
    EXPECT_EQ(menu->command().icon, "C:\\P\\tarnshell.dll,0");
    ASSERT_EQ(menu->sub_commands().size(), 2u);
    EXPECT_EQ(menu->sub_commands()[0].icon, "C:\\P\\tarnshell.dll,3");
    EXPECT_EQ(menu->sub_commands()[1].icon, "shell32.dll,-4");
}

// A tray program that takes the connection and never answers: the command is hidden within the
// handler's menu budget: the deadline of its overlapped read.
TEST_F(Dll, StalledTrayProgramHidesTheCommandInBoundedTime) {
    auto listener = ipc::create_listener();
    ASSERT_TRUE(listener.has_value()) << listener.error().debug();
    std::vector<ipc::Connection> held;
    std::thread server([&] {
        for (;;) {
            auto connection = listener->accept();
            if (!connection)
                return;
            held.push_back(std::move(*connection));  // read nothing, answer nothing
        }
    });
    {
        const auto start = std::chrono::steady_clock::now();
        const auto menu = right_click();
        const auto waited = std::chrono::steady_clock::now() - start;
        if (menu) {
            EXPECT_EQ(menu->command().state_result, platform::com::s_ok);
            EXPECT_EQ(menu->command().state, platform::com::ecs_hidden);
        } else {
            ADD_FAILURE() << menu.error();
        }
        EXPECT_LT(waited, std::chrono::seconds(5)) << "the file manager's thread is held";
    }  // the command object goes before the listener

    listener->close();
    server.join();
}

}  // namespace
