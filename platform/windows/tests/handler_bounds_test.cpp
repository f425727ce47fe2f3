// What a tray program that stops answering costs File Explorer's thread, through the real
// tarnshell.dll and right-clicks as the file manager makes them (shellhost's): a tray program
// frozen with its one pipe instance taken, and one that answered the menu and reads no more.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "context_menu.hpp"
#include "fake_tray.hpp"
#include "ipcaction/pipe.hpp"
#include "platform/com/library.hpp"
#include "shell_items.hpp"
#include "stall_cases.hpp"
#include "wait_bounds.hpp"
#include "wine.hpp"

namespace {

namespace com = platform::com;
using tarnshell::testing::FakeTray;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ipc::MenuConfig archive_menu() {
    ipc::MenuConfig menu("Archive", "Server actions");
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, ""));
    return menu;
}

FakeTray::Table c_drive() {
    return FakeTray::Table().menu("C:\\", archive_menu()).api_drive("C:\\");
}

// A security descriptor that names this process's user as the owner, as the tray program's
// instances do: the handler opens no other. Its DACL is left out (everyone may open).
class OwnedByThisUser {
  public:
    OwnedByThisUser() {
        HANDLE token = nullptr;
        DWORD size = 0;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            GetTokenInformation(token, TokenUser, user_, sizeof user_, &size);
            CloseHandle(token);
        }
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorOwner(&descriptor_, reinterpret_cast<TOKEN_USER*>(user_)->User.Sid,
                                   FALSE);
        SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE);
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    }
    OwnedByThisUser(const OwnedByThisUser&) = delete;
    OwnedByThisUser& operator=(const OwnedByThisUser&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    alignas(TOKEN_USER) BYTE user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// The pipe's one instance, created first, with the given default time-out (the wait that a
// client asking for the default gets).
HANDLE one_instance(DWORD default_timeout_ms, OwnedByThisUser& security) {
    return CreateNamedPipeW(
        L"\\\\.\\pipe\\TarnClient", PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 512, 512,
        default_timeout_ms, security.attributes());
}

// A tray program frozen with a client: the pipe's one instance is connected to the first client,
// whose requests are read and never answered; when that client goes, the instance is neither
// disconnected nor followed by another, so every later open finds the pipe busy and every wait
// for a free instance runs out.
class FrozenTray : public tarnshell::testing::StalledTray {
  public:
    FrozenTray() {
        instance_ = one_instance(50, security_);
        reader_ = std::thread([this] {
            if (!ConnectNamedPipe(instance_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
                return;
            std::vector<std::uint8_t> buffer(ipc::kRequestBufferSize);
            DWORD got = 0;
            while (ReadFile(instance_, buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                            nullptr) &&
                   got > 0)
                ++requests_;
        });
    }
    ~FrozenTray() override { thaw(); }

    bool ok() const { return instance_ != INVALID_HANDLE_VALUE; }
    std::size_t requests() const override { return requests_.load(); }

    // The program ends (its instance goes) and a tray program that answers takes the pipe.
    void answer_again() override {
        thaw();
        answering_ = std::make_unique<FakeTray>(c_drive());
    }

  private:
    void thaw() {
        if (instance_ == INVALID_HANDLE_VALUE)
            return;
        // The reader has seen its client go by now; a reader still waiting for one is woken by
        // a client of our own.
        const HANDLE wake = CreateFileW(L"\\\\.\\pipe\\TarnClient", GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (wake != INVALID_HANDLE_VALUE)
            CloseHandle(wake);
        reader_.join();
        CloseHandle(std::exchange(instance_, INVALID_HANDLE_VALUE));
    }

    OwnedByThisUser security_;
    HANDLE instance_ = INVALID_HANDLE_VALUE;
    std::thread reader_;
    std::atomic<std::size_t> requests_{0};
    std::unique_ptr<FakeTray> answering_;
};

// A program that took the pipe's name first: one instance with a default time-out of 20 s, kept
// taken by a client of its own, so every open finds the pipe busy and nothing reaches it. A wait
// for the default would last those 20 s.
class NameTaker : public tarnshell::testing::StalledTray {
  public:
    NameTaker() {
        instance_ = one_instance(20000, security_);
        taken_by_ = CreateFileW(L"\\\\.\\pipe\\TarnClient", GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~NameTaker() override { release(); }

    bool ok() const {
        return instance_ != INVALID_HANDLE_VALUE && taken_by_ != INVALID_HANDLE_VALUE;
    }
    std::size_t requests() const override { return 0; }  // its one instance is its own

    // The program ends and a tray program that answers takes the pipe.
    void answer_again() override {
        release();
        answering_ = std::make_unique<FakeTray>(c_drive());
    }

  private:
    void release() {
        for (HANDLE* handle : {&taken_by_, &instance_}) {
            if (*handle != INVALID_HANDLE_VALUE)
                CloseHandle(std::exchange(*handle, INVALID_HANDLE_VALUE));
        }
    }

    OwnedByThisUser security_;
    HANDLE instance_ = INVALID_HANDLE_VALUE;
    HANDLE taken_by_ = INVALID_HANDLE_VALUE;
    std::unique_ptr<FakeTray> answering_;
};

class HandlerBounds : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = com::Library::open(wintest::narrow(wintest::program_folder()) +
                                         std::string(com::kHandlerFileName));
        ASSERT_TRUE(opened) << opened.error();
        library_ = std::move(*opened);
        get_class_object_ = library_.function<com::DllGetClassObjectFn>("DllGetClassObject");
        ASSERT_NE(get_class_object_, nullptr);
    }
    // One right-click on C:\windows with a new command object.
    tarnshell::testing::RightClick right_click() {
        const auto start = Clock::now();
        auto menu = shellhost::ContextMenu::open(get_class_object_, &items_);
        const auto took = Clock::now() - start;
        EXPECT_TRUE(menu) << menu.error();
        return {took, menu && menu->command().state == com::ecs_enabled};
    }

    com::Library library_;
    com::DllGetClassObjectFn get_class_object_ = nullptr;
    shellhost::Selection items_{{{.path = "C:\\windows", .kind = shellhost::ItemKind::folder}}};
};

// The cases that every system shares. Here the look again finds the pipe busy, and the wait for
// a free instance runs out with the system's own time-out (ERROR_SEM_TIMEOUT), which is a stall
// like any other.
TEST_F(HandlerBounds, AFrozenTrayProgramCostsOneRightClickThenNothingUntilItAnswers) {
    FrozenTray frozen;
    ASSERT_TRUE(frozen.ok());
    tarnshell::testing::check_stall_cases(frozen, [this] { return right_click(); });
}

// Whoever created the pipe, a wait for a free instance has the handler's own bound: a program
// that took the pipe's name with a 20 s default time-out costs a right-click no more than one
// of those waits, and the stall is remembered like any other.
TEST_F(HandlerBounds, AProgramThatTookThePipesNameCostsOneRightClickItsBound) {
    NameTaker taker;
    ASSERT_TRUE(taker.ok());
    tarnshell::testing::check_stall_cases(taker, [this] { return right_click(); });
}

// A request longer than the pipe's 512-byte buffer to a tray program that answered the menu and
// then reads no more: the write is given up at Invoke's bound, and the next command object is
// hidden at once.
TEST_F(HandlerBounds, AnActionThatCannotBeSentCostsItsBoundAndHidesTheNextMenu) {
    FakeTray tray(c_drive());
    std::vector<shellhost::SelectedItem> paths;
    for (char letter = 'a'; letter < 'k'; ++letter)
        paths.push_back({.path = "C:\\windows\\" + std::string(60, letter) + ".txt"});
    shellhost::Selection many(std::move(paths));
    {
        auto menu = shellhost::ContextMenu::open(get_class_object_, &items_);
        ASSERT_TRUE(menu) << menu.error();
        ASSERT_EQ(menu->command().state, com::ecs_enabled);
        tray.deafen();
        const auto start = Clock::now();
        EXPECT_EQ(menu->invoke("Lock", &many), com::s_ok);
        EXPECT_LT(Clock::now() - start, tarnshell::kTriggerWait + 300ms);
    }
    const tarnshell::testing::RightClick next = right_click();
    EXPECT_FALSE(next.shown);
    EXPECT_LT(next.took, 50ms);
    for (const ipc::IpcMessage& request : tray.requests())
        EXPECT_FALSE(std::holds_alternative<ipc::TriggerAction>(request)) << "read nothing more";
}

}  // namespace
