// Memory that runs out inside a COM method: the method answers E_OUTOFMEMORY, nothing leaves it
// as an exception, nothing leaks, and the object stays whole. The program replaces the global
// operator new so that, on the calling thread, the n-th allocation and every later one fail; each
// method is run with n = 0, 1, 2, ... until it runs through without a failure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

#include "class_factory.hpp"
#include "context_menus.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "platform/com/memory.hpp"
#include "platform/com/ref.hpp"
#include "server_counts.hpp"
#include "shell_items.hpp"
#include "tray_watch.hpp"

// This file's operator new takes its memory from malloc, so its operator delete hands it back
// with free; the compiler cannot see that the two belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

thread_local long allocations_left = -1;  // below 0: no failure
thread_local bool failed_one = false;

}  // namespace

void* operator new(std::size_t size) {
    if (allocations_left == 0) {
        failed_one = true;
        throw std::bad_alloc();
    }
    if (allocations_left > 0)
        --allocations_left;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace tarnshell::testing {
namespace {

ipc::MenuConfig archive_menu() {
    ipc::MenuConfig menu("Archive", "Server actions");
    menu.set_icon("@DLL,0");
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, "@DLL,2"));
    menu.add_action(ipc::Action("Unlock", "Unlock", "", {ipc::ActionFlags::FILES}, ""));
    return menu;
}

// Runs `call` with the n-th allocation failing for n = 0, 1, ... until no allocation failed.
// Each run with a failure must answer E_OUTOFMEMORY, or S_OK where the failure met the test's
// own shell items (which answer it with E_OUTOFMEMORY, which the handler takes as an item it
// cannot name). Returns how many runs answered E_OUTOFMEMORY.
int sweep(const std::function<com::HRESULT()>& call) {
    int failures = 0;
    for (long n = 0; n < 100000; ++n) {
        failed_one = false;
        allocations_left = n;
        const com::HRESULT hr = call();
        allocations_left = -1;
        if (!failed_one) {
            EXPECT_EQ(hr, com::s_ok) << "without a failure";
            return failures;
        }
        if (hr == com::e_outofmemory)
            ++failures;
        else
            EXPECT_EQ(hr, com::s_ok) << "allocation " << n;
    }
    ADD_FAILURE() << "the call never ran through";
    return failures;
}

class AllocationTest : public ::testing::Test {
  protected:
    void SetUp() override { TrayWatch::process().forget(); }

    testkit::RuntimeDir runtime_;
    FakeTray tray_{FakeTray::Table().menu("X:\\", archive_menu()).api_drive("X:\\")};
    shellhost::Selection items_{{{.path = "X:\\a.txt"}}};
};

TEST_F(AllocationTest, TheCommandAnswersOutOfMemoryAndStaysWhole) {
    com::Ref<ContextMenusObject> command(ContextMenusObject::create());
    ASSERT_TRUE(command);
    com::EXPCMDSTATE state = 99;
    EXPECT_GT(sweep([&] { return command->GetState(&items_, com::bool_true, &state); }), 0);
    com::LPWSTR title = nullptr;
    // GetTitle of a loaded command, Next and a sub-command's GetTitle may need no memory of
    // their own (short log lines, a short reply); the sweep still checks every failure that they
    // meet.
    // A run whose failure met the shell items still hands out a title: only the last is kept.
    sweep([&] {
        com::CoTaskMemFree(std::exchange(title, nullptr));
        return command->GetTitle(&items_, &title);
    });
    EXPECT_EQ(take_text(title), "Archive");

    com::Ref<com::IEnumExplorerCommand> enumerator;
    EXPECT_GT(sweep([&] { return command->EnumSubCommands(enumerator.put()); }), 0);
    ASSERT_TRUE(enumerator);
    com::Ref<com::IExplorerCommand> sub;
    sweep([&] { return enumerator->Next(1, sub.put(), nullptr); });
    enumerator.reset();
    ASSERT_TRUE(sub);
    EXPECT_GT(sweep([&] { return sub->Invoke(&items_, nullptr); }), 0);
    com::LPWSTR sub_title = nullptr;
    sweep([&] {
        com::CoTaskMemFree(std::exchange(sub_title, nullptr));
        return sub->GetTitle(&items_, &sub_title);
    });
    EXPECT_EQ(take_text(sub_title), "Lock");
    sub.reset();

    // Whole after all that: shown, with both sub-commands.
    ASSERT_EQ(command->GetState(&items_, com::bool_true, &state), com::s_ok);
    EXPECT_EQ(state, com::ecs_enabled);
    ASSERT_EQ(command->EnumSubCommands(enumerator.put()), com::s_ok);
    int count = 0;
    while (enumerator->Next(1, sub.put(), nullptr) == com::s_ok)
        ++count;
    sub.reset();
    enumerator.reset();
    EXPECT_EQ(count, 2);
    command.reset();
    EXPECT_EQ(items_.outstanding(), 0);
    EXPECT_TRUE(can_unload());
}

TEST_F(AllocationTest, TheEntryPointsAnswerOutOfMemoryAndLeaveNothingAlive) {
    const com::CLSID command_class = kCommandClass;
    {
        com::Ref<com::IClassFactory> factory;
        EXPECT_GT(sweep([&] {
                      return get_class_object(&command_class, &com::IID_IClassFactory,
                                              factory.put_void());
                  }),
                  0);
        ASSERT_TRUE(factory);
        com::Ref<com::IExplorerCommand> command;
        EXPECT_GT(sweep([&] {
                      const com::HRESULT hr = factory->CreateInstance(
                          nullptr, &com::IID_IExplorerCommand, command.put_void());
                      EXPECT_EQ(!command, hr != com::s_ok);
                      return hr;
                  }),
                  0);
    }
    EXPECT_TRUE(can_unload());
}

}  // namespace
}  // namespace tarnshell::testing
