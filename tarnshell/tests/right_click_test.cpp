// Whole right-clicks as the file manager makes them (tools/shellhost's calls), against a stalled
// tray program on the real pipe, and many threads on one command object at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "class_factory.hpp"
#include "context_menu.hpp"
#include "context_menus.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "platform/com/ref.hpp"
#include "server_counts.hpp"
#include "shell_items.hpp"
#include "stall_cases.hpp"
#include "tray_watch.hpp"
#include "wait_bounds.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ipc::MenuConfig archive_menu() {
    ipc::MenuConfig menu("Archive", "Server actions");
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, ""));
    menu.add_action(ipc::Action("Unlock", "Unlock", "", {ipc::ActionFlags::FILES}, ""));
    return menu;
}

const FakeTray::Table kXDrive = FakeTray::Table().menu("X:\\", archive_menu()).api_drive("X:\\");

class RightClickTest : public ::testing::Test {
  protected:
    void SetUp() override { TrayWatch::process().forget(); }
    void TearDown() override { TrayWatch::process().forget(); }

    struct Click {
        Clock::duration took;
        com::EXPCMDSTATE state;
    };
    // One right-click on X:\a.txt with a new command object, as shellhost makes it.
    Click right_click() {
        const auto start = Clock::now();
        auto menu = shellhost::ContextMenu::open(&get_class_object, &items_);
        const auto took = Clock::now() - start;
        EXPECT_TRUE(menu) << menu.error();
        return {took, menu ? menu->command().state : com::ecs_hidden};
    }

    testkit::RuntimeDir runtime_;
    shellhost::Selection items_{{{.path = "X:\\a.txt"}}};
};

// The cases that every system shares, against a tray program that reads every request and
// answers none.
TEST_F(RightClickTest, AStalledTrayProgramCostsOneRightClickThenNothingUntilItAnswers) {
    class Stalled : public StalledTray {
      public:
        std::size_t requests() const override { return tray_.requests().size(); }
        void answer_again() override { tray_.set_mode(FakeTray::Mode::Answer); }

      private:
        FakeTray tray_{kXDrive, FakeTray::Mode::Stall};
    } stalled;
    check_stall_cases(stalled, [this] {
        const Click click = right_click();
        return RightClick{click.took, click.state == com::ecs_enabled};
    });
    EXPECT_TRUE(can_unload());
}

// A tray program that answered the menu and then reads no more: Invoke gives up on a request
// the pipe does not take within its bound, and the stall is remembered, so the next right-click
// is hidden at once. The request (640 kB) is longer than the socket takes without a reader.
TEST_F(RightClickTest, AnActionThatCannotBeSentCostsItsBoundAndHidesTheNextMenu) {
    FakeTray tray(kXDrive);
    std::vector<shellhost::SelectedItem> paths;
    for (int i = 0; i < 160; ++i)
        paths.push_back(
            {.path = "X:\\" + std::string(4000, static_cast<char>('a' + i % 26)) + ".txt"});
    shellhost::Selection many(std::move(paths));
    Clock::duration took{};
    {
        auto menu = shellhost::ContextMenu::open(&get_class_object, &items_);
        ASSERT_TRUE(menu) << menu.error();
        ASSERT_EQ(menu->command().state, com::ecs_enabled);
        tray.deafen();
        testkit::StdoutCapture quiet;  // the handler prints every path
        const auto start = Clock::now();
        const auto invoked = menu->invoke("Lock", &many);
        took = Clock::now() - start;
        EXPECT_EQ(invoked, com::s_ok);
    }
    // Beyond the bound: the handler's work on 640 kB of paths, slow under the sanitizers.
    EXPECT_LT(took, kTriggerWait + 2s);
    const Click next = right_click();
    EXPECT_EQ(next.state, com::ecs_hidden);
    EXPECT_LT(next.took, 50ms);
    EXPECT_TRUE(can_unload());
}

// Explorer may call one command object on several threads at once: each gets a right answer,
// and once everything is released the library may be unloaded.
TEST_F(RightClickTest, ThreadsCallOneCommandAtOnce) {
    FakeTray tray(kXDrive);
    com::Ref<ContextMenusObject> command(ContextMenusObject::create());
    ASSERT_TRUE(command);
    std::atomic<int> wrong{0};
    const auto check = [&wrong](bool right) {
        if (!right)
            ++wrong;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            shellhost::Selection items({{.path = "X:\\a.txt"}});
            for (int i = 0; i < 20; ++i) {
                switch ((t + i) % 4) {
                    case 0: {
                        com::EXPCMDSTATE state = 99;
                        check(command->GetState(&items, com::bool_true, &state) == com::s_ok &&
                              state == com::ecs_enabled);
                        break;
                    }
                    case 1: {
                        com::LPWSTR title = nullptr;
                        check(command->GetTitle(&items, &title) == com::s_ok &&
                              take_text(title) == "Archive");
                        break;
                    }
                    default: {
                        // Before the first load the list is empty; after it, whole.
                        com::Ref<com::IEnumExplorerCommand> enumerator;
                        check(command->EnumSubCommands(enumerator.put()) == com::s_ok);
                        if (!enumerator)
                            break;
                        std::vector<com::Ref<com::IExplorerCommand>> subs;
                        com::Ref<com::IExplorerCommand> sub;
                        while (enumerator->Next(1, sub.put(), nullptr) == com::s_ok)
                            subs.push_back(std::move(sub));
                        enumerator.reset();
                        check(subs.empty() || subs.size() == 2);
                        for (const auto& each : subs)
                            check(each->Invoke(&items, nullptr) == com::s_ok);
                        break;
                    }
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    command.reset();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(can_unload());
    // Every action that was invoked reached the tray program whole.
    for (const auto& request : tray.requests()) {
        if (const auto* trigger = std::get_if<ipc::TriggerAction>(&request)) {
            EXPECT_THAT(trigger->paths, ElementsAre("X:\\a.txt"));
        }
    }
}

}  // namespace
}  // namespace tarnshell::testing
