// The COM rules of the handler, through the exports of the real libtarnshell.so.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fake_tray.hpp"
#include "handler.hpp"
#include "platform/com/ref.hpp"
#include "shell_items.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A non-null sentinel placed in out-pointers, so a test can see that a call overwrote the pointer,
// with null on failure or the object on success.
void* const kGarbage = reinterpret_cast<void*>(0x1);

class ComRulesTest : public ::testing::Test {
  protected:
    // By member order, runtime_ is constructed before handler_ and destroyed after it.
    testkit::RuntimeDir runtime_;
    HandlerLibrary handler_;
};

TEST_F(ComRulesTest, DllGetClassObjectAnswersEachCase) {
    // An arbitrary class identifier that is not the handler's, used for the other-class case.
    const com::CLSID other_class = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case {
        const char* name;
        const com::CLSID* clsid;
        const com::IID* iid;
        com::HRESULT result;
        bool object;
    };
    // Only a request for the class factory interface yields an object. Asking for IUnknown or
    // IExplorerCommand on the right class answers class_e_classnotavailable, not the object
    // itself.
    const Case cases[] = {
        {"factory", &kCommandClass, &com::IID_IClassFactory, com::s_ok, true},
        {"right class as IUnknown", &kCommandClass, &com::IID_IUnknown,
         com::class_e_classnotavailable, false},
        {"right class as command", &kCommandClass, &com::IID_IExplorerCommand,
         com::class_e_classnotavailable, false},
        {"other class", &other_class, &com::IID_IClassFactory, com::class_e_classnotavailable,
         false},
        {"null class", nullptr, &com::IID_IClassFactory, com::e_invalidarg, false},
        {"null interface", &kCommandClass, nullptr, com::e_invalidarg, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // out starts as kGarbage, so each failing case checks that the call wrote null into it.
        void* out = kGarbage;
        EXPECT_EQ(handler_.get_class_object(c.clsid, c.iid, &out), c.result);
        if (c.object) {
            ASSERT_NE(out, nullptr);
            ASSERT_NE(out, kGarbage);
            com::Ref<com::IClassFactory> factory(static_cast<com::IClassFactory*>(out));
            // The caller holds the only reference.
            EXPECT_EQ(factory->AddRef(), 2u);
            EXPECT_EQ(factory->Release(), 1u);
            // detach keeps Ref from releasing again. The final Release must reach 0, so the
            // factory dies with its last reference.
            EXPECT_EQ(factory.detach()->Release(), 0u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        // Checked after every case, so no case leaves an object or lock alive.
        EXPECT_EQ(handler_.can_unload_now(), com::s_ok);
    }
    EXPECT_EQ(handler_.get_class_object(&kCommandClass, &com::IID_IClassFactory, nullptr),
              com::e_pointer);
}

TEST_F(ComRulesTest, DllGetClassObjectLogsTheRequest) {
    testkit::StdoutCapture capture;
    void* out = nullptr;
    // The IUnknown request is used because it fails after logging. The log lines are checked on
    // that failing path.
    ASSERT_EQ(handler_.get_class_object(&kCommandClass, &com::IID_IUnknown, &out),
              com::class_e_classnotavailable);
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
    // Formats a pointer as 0x followed by lowercase hex, the form the handler's log uses. Null
    // comes out as 0x0.
    const auto hex = [](const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%jx",
                      static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)));
        return std::string(text);
    };
    testkit::StdoutCapture capture;
    com::Ref<com::IClassFactory> factory;
    // The slot address is taken before the call, so the test knows which address the log must name
    // as ppvobject and ppv.
    void** const factory_slot = factory.put_void();
    ASSERT_EQ(handler_.get_class_object(&kCommandClass, &com::IID_IClassFactory, factory_slot),
              com::s_ok);
    com::Ref<com::IExplorerCommand> command;
    void** const command_slot = command.put_void();
    ASSERT_EQ(factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, command_slot),
              com::s_ok);
    // none starts at kGarbage, yet the log must show *ppvobject=0x0. The handler clears the
    // out-pointer before it logs the failed result.
    void* none = kGarbage;
    ASSERT_EQ(factory->CreateInstance(nullptr, &com::IID_IEnumExplorerCommand, &none),
              com::e_nointerface);
    const auto lines = capture.lines();

    EXPECT_THAT(lines, Contains("  ppvobject=" + hex(factory_slot) + ", res=HRESULT(0x00000000)"));
    EXPECT_THAT(lines, Contains("  return ppv=" + hex(factory_slot)));
    EXPECT_THAT(lines, Contains("CreateInstance() called, GUID=Some(A08CE4D0-FA25-44AB-B57C-"
                                "C7B1C323E0B9)"));
    EXPECT_THAT(lines, Contains(HasSubstr(", GUID=25DD1428-8B64-4B3F-94E5-1A7699B29D4A")));
    EXPECT_THAT(lines, Contains("  ppvobject=" + hex(command_slot) + ", *ppvobject=" +
                                hex(command.get()) + ", res=HRESULT(0x00000000)"));
    EXPECT_THAT(
        lines, Contains("  ppvobject=" + hex(&none) + ", *ppvobject=0x0, res=HRESULT(0x80004002)"));
    EXPECT_THAT(lines, Contains("  HRESULT=No such interface supported"));
}

TEST_F(ComRulesTest, TwoFacesReachOneObject) {
    com::Ref<com::IExplorerCommand> command = handler_.create_command();
    ASSERT_TRUE(command);

    com::Ref<com::IInspectable> unknown;
    ASSERT_EQ(command->QueryInterface(&com::IID_IUnknown, unknown.put_void()), com::s_ok);
    const void* const identity = unknown.get();
    // The identity face is a different pointer from the IExplorerCommand face, even though both
    // belong to one object.
    EXPECT_NE(identity, static_cast<void*>(command.get()));

    // IInspectable and IAgileObject answer with the identity face as well.
    for (const com::IID* iid : {&com::IID_IInspectable, &com::IID_IAgileObject}) {
        com::Ref<com::IUnknown> again;
        ASSERT_EQ(command->QueryInterface(iid, again.put_void()), com::s_ok);
        EXPECT_EQ(static_cast<void*>(again.get()), identity);
    }
    // The identity face hands back the interface face.
    com::Ref<com::IExplorerCommand> face;
    ASSERT_EQ(unknown->QueryInterface(&com::IID_IExplorerCommand, face.put_void()), com::s_ok);
    EXPECT_EQ(face.get(), command.get());
    face.reset();

    // One count behind both faces: command 1 + identity 1.
    EXPECT_EQ(command->AddRef(), 3u);
    EXPECT_EQ(unknown->AddRef(), 4u);
    EXPECT_EQ(unknown->Release(), 3u);
    EXPECT_EQ(command->Release(), 2u);

    void* none = kGarbage;
    // The failed query writes null into none, and the calls that follow reuse none.
    EXPECT_EQ(command->QueryInterface(&com::IID_IShellItem, &none), com::e_nointerface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(command->QueryInterface(&com::IID_IEnumExplorerCommand, &none), com::e_nointerface);
    // A null interface identifier and a null out-pointer both answer e_pointer.
    EXPECT_EQ(command->QueryInterface(nullptr, &none), com::e_pointer);
    EXPECT_EQ(command->QueryInterface(&com::IID_IUnknown, nullptr), com::e_pointer);

    // The IInspectable operations.
    com::ULONG count = 7;
    // iids, name and level start at values the handler must overwrite: nullptr, nullptr and
    // BaseTrust respectively.
    com::IID* iids = reinterpret_cast<com::IID*>(kGarbage);
    EXPECT_EQ(unknown->GetIids(&count, &iids), com::s_ok);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(iids, nullptr);
    EXPECT_EQ(unknown->GetIids(nullptr, &iids), com::e_pointer);
    com::HSTRING name = reinterpret_cast<com::HSTRING>(kGarbage);
    EXPECT_EQ(unknown->GetRuntimeClassName(&name), com::s_ok);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(unknown->GetRuntimeClassName(nullptr), com::e_pointer);
    com::TrustLevel level = com::FullTrust;
    EXPECT_EQ(unknown->GetTrustLevel(&level), com::s_ok);
    EXPECT_EQ(level, com::BaseTrust);
    EXPECT_EQ(unknown->GetTrustLevel(nullptr), com::e_pointer);

    unknown.reset();
    // The command's own reference still keeps the server from unloading.
    EXPECT_EQ(handler_.can_unload_now(), com::s_false);
    // The last release destroys the object, and the server can then unload.
    EXPECT_EQ(command.detach()->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::s_ok);
}

TEST_F(ComRulesTest, CreateInstanceForAnotherInterfaceLeavesNothingAlive) {
    com::Ref<com::IClassFactory> factory = handler_.factory();
    ASSERT_TRUE(factory);
    struct Case {
        const char* name;
        const com::IID* iid;
        bool out;
        com::HRESULT result;
    };
    const Case cases[] = {
        {"enumerator", &com::IID_IEnumExplorerCommand, true, com::e_nointerface},
        {"factory", &com::IID_IClassFactory, true, com::e_nointerface},
        {"null interface", nullptr, true, com::e_pointer},
        {"null out-pointer", &com::IID_IExplorerCommand, false, com::e_pointer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = kGarbage;
        EXPECT_EQ(factory->CreateInstance(nullptr, c.iid, c.out ? &out : nullptr), c.result);
        // out is checked only when an out-pointer and an interface were given. For a null
        // interface the test makes no claim about out.
        if (c.out && c.iid != nullptr) {
            EXPECT_EQ(out, nullptr);
        }
    }
    // Reaching 0 shows that failed CreateInstance calls took no references to the factory.
    EXPECT_EQ(factory.detach()->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::s_ok);
}

TEST_F(ComRulesTest, DllCanUnloadNowFollowsObjectsAndLocks) {
    EXPECT_EQ(handler_.can_unload_now(), com::s_ok);

    com::Ref<com::IClassFactory> factory = handler_.factory();
    ASSERT_TRUE(factory);
    // A living factory alone keeps the server loaded.
    EXPECT_EQ(handler_.can_unload_now(), com::s_false);
    EXPECT_EQ(factory->LockServer(com::bool_true), com::s_ok);
    com::Ref<com::IExplorerCommand> command;
    ASSERT_EQ(factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, command.put_void()),
              com::s_ok);
    factory.reset();
    EXPECT_EQ(handler_.can_unload_now(), com::s_false);  // the command and the lock

    command.reset();
    EXPECT_EQ(handler_.can_unload_now(), com::s_false);  // the lock alone
    // A fresh factory undoes the lock, since the lock belongs to the server and not to the factory
    // that took it.
    factory = handler_.factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->LockServer(com::bool_false), com::s_ok);
    factory.reset();
    // Unloading is allowed again only once the lock is undone and the factory is released.
    EXPECT_EQ(handler_.can_unload_now(), com::s_ok);
}

// A command whose menu is loaded hands out sub-commands and enumerators that outlive it; they
// keep the server loaded and the shared connection open.
TEST_F(ComRulesTest, SubCommandsOutliveTheirCommandOnTheSameConnection) {
    ipc::MenuConfig menu("Archive", "");
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, ""));
    FakeTray tray(FakeTray::Table().menu("X:\\", menu).api_drive("X:\\"));
    shellhost::Selection items({{.path = "X:\\Docs\\a.txt"}});

    com::Ref<com::IExplorerCommand> command = handler_.create_command();
    ASSERT_TRUE(command);
    com::EXPCMDSTATE state = com::ecs_hidden;
    // GetState loads the menu for the selection's drive. Enabled shows that the configured menu
    // was found.
    ASSERT_EQ(command->GetState(&items, com::bool_true, &state), com::s_ok);
    ASSERT_EQ(state, com::ecs_enabled);

    com::Ref<com::IEnumExplorerCommand> enumerator;
    ASSERT_EQ(command->EnumSubCommands(enumerator.put()), com::s_ok);
    com::Ref<com::IExplorerCommand> lock;
    ASSERT_EQ(enumerator->Next(1, lock.put(), nullptr), com::s_ok);
    ASSERT_TRUE(lock);

    // The command dies with its last reference while the enumerator and the sub-command it handed
    // out are still alive.
    EXPECT_EQ(command.detach()->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::s_false);
    enumerator.reset();
    EXPECT_EQ(handler_.can_unload_now(), com::s_false);

    // Requests sent so far are cleared, so only the ones Invoke makes are checked.
    tray.clear_requests();
    EXPECT_EQ(lock->Invoke(&items, nullptr), com::s_ok);
    // Invoke sends the action's name with the selected item's path.
    EXPECT_THAT(tray.requests(),
                Contains(ipc::IpcMessage(ipc::TriggerAction{"Lock", {"X:\\Docs\\a.txt"}})));
    EXPECT_EQ(tray.connections(), 1);  // the command's connection, still open

    EXPECT_EQ(lock.detach()->Release(), 0u);
    EXPECT_EQ(handler_.can_unload_now(), com::s_ok);
    // All shell items handed to the handler have been released again.
    EXPECT_EQ(items.outstanding(), 0);
}

}  // namespace
}  // namespace tarnshell::testing
