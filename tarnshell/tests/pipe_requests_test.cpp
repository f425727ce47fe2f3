// The handler's requests: bounded waits for the menu, replies that cannot be read whole, and
// one connection shared by threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "context_menus.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "pipe_requests.hpp"
#include "shell_items.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

const FakeTray::Table kXDrive =
    FakeTray::Table().menu("X:\\", ipc::MenuConfig("Archive", "")).api_drive("X:\\");

class PipeRequestsTest : public ::testing::Test {
  protected:
    testkit::RuntimeDir runtime_;
};

TEST_F(PipeRequestsTest, AStalledTrayProgramEndsTheRequestWithinTheBound) {
    IpcSlot slot;
    {
        FakeTray stalled({}, FakeTray::Mode::Stall);
        const auto start = Clock::now();
        auto answer = get_drive_status(slot, "X:\\");
        const auto waited = Clock::now() - start;
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, ipc::IoErrorKind::TimedOut);
        EXPECT_GE(waited, kMenuRequestTimeout);
        EXPECT_LT(waited, kMenuRequestTimeout + std::chrono::seconds(3));
        EXPECT_THAT(stalled.requests(), Contains(ipc::IpcMessage(ipc::GetDriveStatus{"X:\\"})));
    }
    // The next request connects anew and reads its own answer.
    FakeTray answering(kXDrive);
    auto answer = get_drive_status(slot, "X:\\");
    ASSERT_TRUE(answer) << answer.error().debug();
    EXPECT_TRUE(*answer);
    EXPECT_EQ(answering.connections(), 1);
}

TEST_F(PipeRequestsTest, TheMenuOfAStalledTrayProgramIsHiddenThenShown) {
    ContextMenusObject* command = ContextMenusObject::create();
    TestItemArray items({{.path = "X:\\a.txt"}});
    com::EXPCMDSTATE state = 99;
    {
        FakeTray stalled({}, FakeTray::Mode::Stall);
        ASSERT_EQ(command->GetState(&items, com::TRUE, &state), com::S_OK);
        EXPECT_EQ(state, com::ECS_HIDDEN);
    }
    FakeTray answering(kXDrive);
    ASSERT_EQ(command->GetState(&items, com::TRUE, &state), com::S_OK);
    EXPECT_EQ(state, com::ECS_ENABLED);
    command->Release();
}

TEST_F(PipeRequestsTest, AnOverLongReplyIsNotReadAsTheNextAnswer) {
    FakeTray tray(kXDrive);
    IpcSlot slot;
    tray.send_overlong_reply_once();
    auto first = get_drive_status(slot, "X:\\");
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind, ipc::IoErrorKind::InvalidData);

    auto menu = get_action_list(slot, "X:\\");
    ASSERT_TRUE(menu) << menu.error().debug();
    EXPECT_EQ(menu->menu, "Archive");
    EXPECT_EQ(tray.connections(), 2);
}

TEST_F(PipeRequestsTest, RepliesOfTheWrongKind) {
    struct Case {
        const char* name;
        FakeTray::Table table;
        std::function<std::expected<void, ipc::IoError>(IpcSlot&)> request;
        std::string error;
        std::string line;  // printed, or empty
    };
    const Case cases[] = {
        {"app path refused", FakeTray::Table().no_app_path(),
         [](IpcSlot& s) -> std::expected<void, ipc::IoError> {
             auto r = get_app_path(s);
             if (!r)
                 return std::unexpected(r.error());
             return {};
         },
         "Failed to get app path", ""},
        {"action list refused",
         {},
         [](IpcSlot& s) -> std::expected<void, ipc::IoError> {
             auto r = get_action_list(s, "Q:\\");
             if (!r)
                 return std::unexpected(r.error());
             return {};
         },
         "Drive Q:\\ is no longer a client API drive",
         "Get action list returned error=Drive Q:\\ is no longer a client API drive"},
        {"drive status answered with an error",
         FakeTray::Table().reply_to<ipc::GetDriveStatus>(ipc::ErrorStatus{"gone"}),
         [](IpcSlot& s) -> std::expected<void, ipc::IoError> {
             auto r = get_drive_status(s, "X:\\");
             if (!r)
                 return std::unexpected(r.error());
             return {};
         },
         R"(Unexpected response, ErrorStatus { error: "gone" })",
         R"(Unexpected response to get drive status - ErrorStatus { error: "gone" })"},
        {"trigger answered with an error",
         FakeTray::Table().reply_to<ipc::TriggerAction>(ipc::ErrorStatus{"busy"}),
         [](IpcSlot& s) { return trigger_action(s, "Lock", {"X:\\a"}); },
         R"(Unexpected response, ErrorStatus { error: "busy" })",
         R"(Unexpected response to trigger action - ErrorStatus { error: "busy" })"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTray tray(c.table);
        IpcSlot slot;
        testkit::StdoutCapture capture;
        auto result = c.request(slot);
        const auto lines = capture.lines();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ipc::IoErrorKind::Other);
        EXPECT_EQ(result.error().text, c.error);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_THAT(lines, Contains(c.line));
        }
    }
}

TEST_F(PipeRequestsTest, DriveStatusTakesTheAnswerForAnyDrive) {
    FakeTray tray(
        FakeTray::Table().reply_to<ipc::GetDriveStatus>(ipc::ReturnDriveStatus{"Q:\\", true}));
    IpcSlot slot;
    auto answer = get_drive_status(slot, "X:\\");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);
}

// Requests of several threads on one slot reach the pipe one at a time, and each reads the
// reply to its own request.
TEST_F(PipeRequestsTest, ThreadsShareOneConnectionInTurn) {
    FakeTray tray(
        FakeTray::Table().api_drive("A:\\").api_drive("C:\\").api_drive("E:\\").api_drive("G:\\"));
    IpcSlot slot;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (char letter = 'A'; letter < 'I'; ++letter) {
        threads.emplace_back([&, letter] {
            const std::string drive = std::string(1, letter) + ":\\";
            const bool expected = (letter - 'A') % 2 == 0;
            for (int i = 0; i < 25; ++i) {
                auto answer = get_drive_status(slot, drive);
                if (!answer || *answer != expected)
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(tray.connections(), 1);
}

}  // namespace
}  // namespace tarnshell::testing
