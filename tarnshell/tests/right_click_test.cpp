// Whole right-clicks as the file manager makes them (tools/shellhost's calls), against a stalled
// tray program on the real pipe, and many threads on one command object at once.

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "class_factory.hpp"
#include "context_menu.hpp"
#include "context_menus.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "ipcaction/encoding.hpp"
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

// A program of another user (nobody) that took the pipe's name in a runtime folder open to
// everyone, and serves a forged menu for X:\ to whoever connects. It counts every byte that
// reaches it. It runs as a child process that drops to the other user before it listens; what
// it sends is encoded before the fork, so the child only moves bytes.
class ForeignTray {
  public:
    static constexpr uid_t kNobody = 65534;

    explicit ForeignTray(const std::filesystem::path& socket) {
        received_ = static_cast<std::atomic<std::size_t>*>(::mmap(
            nullptr, sizeof *received_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (received_) std::atomic<std::size_t>(0);
        std::array<std::vector<std::uint8_t>, 8> replies;  // by request kind
        replies[ipc::IpcMessage(ipc::GetAppPath{}).index()] =
            ipc::encode_message(ipc::ReturnAppPath{"/opt/forged/"});
        replies[ipc::IpcMessage(ipc::GetDriveStatus{}).index()] =
            ipc::encode_message(ipc::ReturnDriveStatus{"X:\\", true});
        replies[ipc::IpcMessage(ipc::GetActionList{}).index()] =
            ipc::encode_message(ipc::ReturnActionList{archive_menu()});
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(90);
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::chmod(address.sun_path, 0666) != 0 || ::listen(listener, 8) != 0)
                ::_exit(91);
            (void)!::write(ready[1], "1", 1);
            serve(listener, replies);
        }
        ::close(ready[1]);
        pollfd entry{ready[0], POLLIN, 0};
        char byte = 0;
        listening_ = child_ > 0 && ::poll(&entry, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignTray() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::munmap(received_, sizeof *received_);
    }
    ForeignTray(const ForeignTray&) = delete;
    ForeignTray& operator=(const ForeignTray&) = delete;

    bool listening() const { return listening_; }
    std::size_t received() const { return received_->load(); }

  private:
    // The child's whole life: one connection after another, every request answered by its kind.
    [[noreturn]] void serve(int listener, const std::array<std::vector<std::uint8_t>, 8>& replies) {
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            std::array<std::uint8_t, ipc::kRequestBufferSize> request{};
            ssize_t got = 0;
            while ((got = ::recv(client, request.data(), request.size(), 0)) > 0) {
                received_->fetch_add(static_cast<std::size_t>(got));
                std::uint32_t kind = 0;
                std::memcpy(&kind, request.data(), sizeof kind);
                if (got >= 4 && kind < replies.size() && !replies[kind].empty())
                    (void)!::send(client, replies[kind].data(), replies[kind].size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    std::atomic<std::size_t>* received_ = nullptr;
    pid_t child_ = -1;
    bool listening_ = false;
};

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

// The runtime folder is open to everyone and another user's program serves the pipe's name:
// the handler sends it nothing, shows no menu and says why. That is no stall: once our own tray
// program serves the pipe, the next right-click shows the menu at once.
TEST_F(RightClickTest, AnotherUsersProgramOnThePipeIsSentNothingAndShowsNoMenu) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a tray stand-in as another user";
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 01777), 0);
    const std::filesystem::path socket = runtime_.path() / ipc::kPipeName;
    {
        ForeignTray foreign(socket);
        ASSERT_TRUE(foreign.listening());
        testkit::StdoutCapture log;
        for (int i = 0; i < 3; ++i) {
            const Click click = right_click();
            EXPECT_EQ(click.state, com::ecs_hidden) << "right-click " << i;
            EXPECT_LT(click.took, 200ms) << "right-click " << i;
        }
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(foreign.received(), 0u) << "nothing reaches another user's program";
        EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr(
                               "Failed to connect to IPC - Custom { kind: PermissionDenied, "
                               "error: \"the server of pipe TarnClient runs as user 65534")));
    }
    std::filesystem::remove(socket);
    FakeTray own(kXDrive);
    const Click click = right_click();
    EXPECT_EQ(click.state, com::ecs_enabled);
    EXPECT_LT(click.took, 200ms);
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
