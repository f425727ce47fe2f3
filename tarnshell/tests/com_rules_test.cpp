// The COM rules of the handler, through the exports of the real libtarnshell.so.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fake_tray.hpp"
#include "handler.hpp"
#include "shell_items.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

void* const kGarbage = reinterpret_cast<void*>(0x1);

class ComRulesTest : public ::testing::Test {
  protected:
    testkit::RuntimeDir runtime_;
    HandlerLibrary handler_;
};

TEST_F(ComRulesTest, DllGetClassObjectAnswersEachCase) {
    const com::CLSID other_class = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case {
        const char* name;
        const com::CLSID* clsid;
        const com::IID* iid;
        com::HRESULT result;
        bool object;
    };
    const Case cases[] = {
        {"factory", &kCommandClass, &com::IID_IClassFactory, com::S_OK, true},
        {"right class as IUnknown", &kCommandClass, &com::IID_IUnknown,
         com::CLASS_E_CLASSNOTAVAILABLE, false},
        {"right class as command", &kCommandClass, &com::IID_IExplorerCommand,
         com::CLASS_E_CLASSNOTAVAILABLE, false},
        {"other class", &other_class, &com::IID_IClassFactory, com::CLASS_E_CLASSNOTAVAILABLE,
         false},
        {"null class", nullptr, &com::IID_IClassFactory, com::E_INVALIDARG, false},
        {"null interface", &kCommandClass, nullptr, com::E_INVALIDARG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = kGarbage;
        EXPECT_EQ(handler_.get_class_object(c.clsid, c.iid, &out), c.result);
        if (c.object) {
            ASSERT_NE(out, nullptr);
            ASSERT_NE(out, kGarbage);
            auto* factory = static_cast<com::IClassFactory*>(out);
            // The caller holds the only reference.
            EXPECT_EQ(factory->AddRef(), 2u);
            EXPECT_EQ(factory->Release(), 1u);
            EXPECT_EQ(factory->Release(), 0u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(handler_.can_unload_now(), com::S_OK);
    }
    EXPECT_EQ(handler_.get_class_object(&kCommandClass, &com::IID_IClassFactory, nullptr),
              com::E_POINTER);
}

TEST_F(ComRulesTest, DllGetClassObjectLogsTheRequest) {
    testkit::StdoutCapture capture;
    void* out = nullptr;
    ASSERT_EQ(handler_.get_class_object(&kCommandClass, &com::IID_IUnknown, &out),
              com::CLASS_E_CLASSNOTAVAILABLE);
    const auto lines = capture.lines();
    EXPECT_THAT(lines, Contains("DllGetClassObject() called"));
    EXPECT_THAT(lines, Contains("DllGetClassObject() called, rclsid=25DD1428-8B64-4B3F-94E5-"
                                "1A7699B29D4A, riid=00000000-0000-0000-C000-000000000046"));
    EXPECT_THAT(lines, Contains("ExplorerContextMenus IID=25DD1428-8B64-4B3F-94E5-1A7699B29D4A"));
    EXPECT_THAT(lines, Contains("Return E_CLASSNOTAVAILABLE"));
}

// The pointer lines name the out-pointer itself (ppv), the object written through it only as
// *ppvobject.
TEST_F(ComRulesTest, FactoryAndCreateInstanceLogTheOutPointer) {
    const auto hex = [](const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%jx",
                      static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)));
        return std::string(text);
    };
    testkit::StdoutCapture capture;
    void* out = nullptr;
    ASSERT_EQ(handler_.get_class_object(&kCommandClass, &com::IID_IClassFactory, &out), com::S_OK);
    auto* factory = static_cast<com::IClassFactory*>(out);
    void* command = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, &command), com::S_OK);
    void* none = kGarbage;
    ASSERT_EQ(factory->CreateInstance(nullptr, &com::IID_IEnumExplorerCommand, &none),
              com::E_NOINTERFACE);
    const auto lines = capture.lines();
    static_cast<com::IExplorerCommand*>(command)->Release();
    factory->Release();

    EXPECT_THAT(lines, Contains("  ppvobject=" + hex(&out) + ", res=HRESULT(0x00000000)"));
    EXPECT_THAT(lines, Contains("  return ppv=" + hex(&out)));
    EXPECT_THAT(lines, Contains("CreateInstance() called, GUID=Some(A08CE4D0-FA25-44AB-B57C-"
                                "C7B1C323E0B9)"));
    EXPECT_THAT(lines, Contains(HasSubstr(", GUID=25DD1428-8B64-4B3F-94E5-1A7699B29D4A")));
    EXPECT_THAT(lines, Contains("  ppvobject=" + hex(&command) + ", *ppvobject=" + hex(command) +
                                ", res=HRESULT(0x00000000)"));
    EXPECT_THAT(
        lines, Contains("  ppvobject=" + hex(&none) + ", *ppvobject=0x0, res=HRESULT(0x80004002)"));
    EXPECT_THAT(lines, Contains("  HRESULT=No such interface supported"));
}

TEST_F(ComRulesTest, TwoFacesReachOneObject) {
    com::IExplorerCommand* command = handler_.create_command();
    ASSERT_NE(command, nullptr);

    void* identity = nullptr;
    ASSERT_EQ(command->QueryInterface(&com::IID_IUnknown, &identity), com::S_OK);
    EXPECT_NE(identity, static_cast<void*>(command));
    auto* unknown = static_cast<com::IInspectable*>(identity);

    // IInspectable and IAgileObject answer with the identity face as well.
    for (const com::IID* iid : {&com::IID_IInspectable, &com::IID_IAgileObject}) {
        void* again = nullptr;
        ASSERT_EQ(command->QueryInterface(iid, &again), com::S_OK);
        EXPECT_EQ(again, identity);
        unknown->Release();
    }
    // The identity face hands back the interface face.
    void* face = nullptr;
    ASSERT_EQ(unknown->QueryInterface(&com::IID_IExplorerCommand, &face), com::S_OK);
    EXPECT_EQ(face, static_cast<void*>(command));
    command->Release();

    // One count behind both faces: command 1 + identity 1.
    EXPECT_EQ(command->AddRef(), 3u);
    EXPECT_EQ(unknown->AddRef(), 4u);
    EXPECT_EQ(unknown->Release(), 3u);
    EXPECT_EQ(command->Release(), 2u);

    void* none = kGarbage;
    EXPECT_EQ(command->QueryInterface(&com::IID_IShellItem, &none), com::E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(command->QueryInterface(&com::IID_IEnumExplorerCommand, &none), com::E_NOINTERFACE);
    EXPECT_EQ(command->QueryInterface(nullptr, &none), com::E_POINTER);
    EXPECT_EQ(command->QueryInterface(&com::IID_IUnknown, nullptr), com::E_POINTER);

    // The IInspectable operations.
    com::ULONG count = 7;
    com::IID* iids = reinterpret_cast<com::IID*>(kGarbage);
    EXPECT_EQ(unknown->GetIids(&count, &iids), com::S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(iids, nullptr);
    EXPECT_EQ(unknown->GetIids(nullptr, &iids), com::E_POINTER);
    com::HSTRING name = reinterpret_cast<com::HSTRING>(kGarbage);
    EXPECT_EQ(unknown->GetRuntimeClassName(&name), com::S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(unknown->GetRuntimeClassName(nullptr), com::E_POINTER);
    com::TrustLevel level = com::FullTrust;
    EXPECT_EQ(unknown->GetTrustLevel(&level), com::S_OK);
    EXPECT_EQ(level, com::BaseTrust);
    EXPECT_EQ(unknown->GetTrustLevel(nullptr), com::E_POINTER);

    unknown->Release();
    EXPECT_EQ(handler_.can_unload_now(), com::S_FALSE);
    EXPECT_EQ(command->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::S_OK);
}

TEST_F(ComRulesTest, CreateInstanceForAnotherInterfaceLeavesNothingAlive) {
    com::IClassFactory* factory = handler_.factory();
    ASSERT_NE(factory, nullptr);
    struct Case {
        const char* name;
        const com::IID* iid;
        bool out;
        com::HRESULT result;
    };
    const Case cases[] = {
        {"enumerator", &com::IID_IEnumExplorerCommand, true, com::E_NOINTERFACE},
        {"factory", &com::IID_IClassFactory, true, com::E_NOINTERFACE},
        {"null interface", nullptr, true, com::E_POINTER},
        {"null out-pointer", &com::IID_IExplorerCommand, false, com::E_POINTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = kGarbage;
        EXPECT_EQ(factory->CreateInstance(nullptr, c.iid, c.out ? &out : nullptr), c.result);
        if (c.out && c.iid != nullptr) {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::S_OK);
}

TEST_F(ComRulesTest, DllCanUnloadNowFollowsObjectsAndLocks) {
    EXPECT_EQ(handler_.can_unload_now(), com::S_OK);

    com::IClassFactory* factory = handler_.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(handler_.can_unload_now(), com::S_FALSE);
    EXPECT_EQ(factory->LockServer(com::TRUE), com::S_OK);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, &out), com::S_OK);
    auto* command = static_cast<com::IExplorerCommand*>(out);
    factory->Release();
    EXPECT_EQ(handler_.can_unload_now(), com::S_FALSE);  // the command and the lock

    command->Release();
    EXPECT_EQ(handler_.can_unload_now(), com::S_FALSE);  // the lock alone
    factory = handler_.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(com::FALSE), com::S_OK);
    factory->Release();
    EXPECT_EQ(handler_.can_unload_now(), com::S_OK);
}

// A command whose menu is loaded hands out sub-commands and enumerators that outlive it; they
// keep the server loaded and the shared connection open.
TEST_F(ComRulesTest, SubCommandsOutliveTheirCommandOnTheSameConnection) {
    ipc::MenuConfig menu("Archive", "");
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, ""));
    FakeTray tray(FakeTray::Table().menu("X:\\", menu).api_drive("X:\\"));
    TestItemArray items({{.path = "X:\\Docs\\a.txt"}});

    com::IExplorerCommand* command = handler_.create_command();
    ASSERT_NE(command, nullptr);
    com::EXPCMDSTATE state = com::ECS_HIDDEN;
    ASSERT_EQ(command->GetState(&items, com::TRUE, &state), com::S_OK);
    ASSERT_EQ(state, com::ECS_ENABLED);

    com::IEnumExplorerCommand* enumerator = nullptr;
    ASSERT_EQ(command->EnumSubCommands(&enumerator), com::S_OK);
    com::IExplorerCommand* lock = nullptr;
    ASSERT_EQ(enumerator->Next(1, &lock, nullptr), com::S_OK);
    ASSERT_NE(lock, nullptr);

    EXPECT_EQ(command->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::S_FALSE);
    enumerator->Release();
    EXPECT_EQ(handler_.can_unload_now(), com::S_FALSE);

    tray.clear_requests();
    EXPECT_EQ(lock->Invoke(&items, nullptr), com::S_OK);
    EXPECT_THAT(tray.requests(),
                Contains(ipc::IpcMessage(ipc::TriggerAction{"Lock", {"X:\\Docs\\a.txt"}})));
    EXPECT_EQ(tray.connections(), 1);  // the command's connection, still open

    EXPECT_EQ(lock->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::S_OK);
    EXPECT_EQ(items.outstanding(), 0);
}

}  // namespace
}  // namespace tarnshell::testing
