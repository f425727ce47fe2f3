// The handler's requests: the menu's shared budget, the remembered stall, the bounded wait for
// an action's acknowledgement, replies that cannot be read whole, and one connection shared by
// threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/try.hpp"
#include "fake_tray.hpp"
#include "handler.hpp"
#include "pipe_requests.hpp"
#include "shell_items.hpp"
#include "tray_watch.hpp"
#include "wait_bounds.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const FakeTray::Table kXDrive =
    FakeTray::Table().menu("X:\\", ipc::MenuConfig("Archive", "")).api_drive("X:\\");

class PipeRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override { TrayWatch::process().forget(); }
    void TearDown() override { TrayWatch::process().forget(); }

    testkit::RuntimeDir runtime_;
};

TEST(MenuBudget, ChargesOnlyWaitsThatWereNotPromptAndIsGivenAnewLater) {
    MenuBudget budget;
    const auto t0 = MenuBudget::Clock::time_point{} + 1h;
    for (int i = 0; i < 10000; ++i)
        budget.charge(kPromptAnswer, t0);
    EXPECT_EQ(budget.left(t0), kMenuBudget);
    budget.charge(300ms, t0);
    EXPECT_EQ(budget.left(t0), kMenuBudget - 300ms);
    budget.charge(kMenuBudget, t0);
    EXPECT_EQ(budget.left(t0), 0ms);
    EXPECT_EQ(budget.left(t0 + kLookAgainInterval - 1ms), 0ms);
    EXPECT_EQ(budget.left(t0 + kLookAgainInterval), kMenuBudget);
}

TEST(TrayWatch, RemembersAStallAndLooksAgainOneAtATime) {
    using Admission = TrayWatch::Admission;
    using Outcome = TrayWatch::Outcome;
    TrayWatch watch;
    const auto t0 = TrayWatch::Clock::time_point{} + 1h;

    EXPECT_EQ(watch.admit(t0), Admission::Go);
    watch.record(Admission::Go, Outcome::Failed, t0);  // no tray program: no stall
    EXPECT_EQ(watch.admit(t0), Admission::Go);
    watch.record(Admission::Go, Outcome::TimedOut, t0);
    EXPECT_EQ(watch.admit(t0 + kLookAgainInterval - 1ms), Admission::Refused);

    // One look again at a time; a stall found again waits a whole interval more.
    const auto t1 = t0 + kLookAgainInterval;
    EXPECT_EQ(watch.admit(t1), Admission::LookAgain);
    EXPECT_EQ(watch.admit(t1), Admission::Refused);
    watch.record(Admission::LookAgain, Outcome::TimedOut, t1 + kLookAgainWait);
    EXPECT_EQ(watch.admit(t1 + kLookAgainInterval), Admission::Refused);

    // A look again that is not made after all leaves the next one free.
    const auto t2 = t1 + kLookAgainWait + kLookAgainInterval;
    EXPECT_EQ(watch.admit(t2), Admission::LookAgain);
    watch.record(Admission::LookAgain, Outcome::NotSent, t2);
    EXPECT_EQ(watch.admit(t2), Admission::LookAgain);

    // An answer forgets the stall.
    watch.record(Admission::LookAgain, Outcome::Answered, t2);
    EXPECT_EQ(watch.admit(t2), Admission::Go);

    // A request admitted before the stall that then fails otherwise does not forget it.
    watch.record(Admission::Go, Outcome::TimedOut, t2);
    watch.record(Admission::Go, Outcome::Failed, t2);
    EXPECT_EQ(watch.admit(t2), Admission::Refused);
}

TEST_F(PipeRequestsTest, AStalledTrayProgramCostsOneBudgetThenIsRefusedAtOnce) {
    FakeTray stalled({}, FakeTray::Mode::Stall);
    IpcSlot slot;
    auto start = Clock::now();
    auto answer = get_drive_status(slot, "X:\\");
    auto waited = Clock::now() - start;
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().is(ipc::IoCondition::TimedOut)) << answer.error().debug();
    EXPECT_GE(waited, kMenuBudget - 10ms);
    EXPECT_LT(waited, kMenuBudget + 2s);

    // The same object, and another one: refused at once, nothing sent.
    IpcSlot other;
    for (IpcSlot* each : {&slot, &other}) {
        start = Clock::now();
        auto refused = get_app_path(*each);
        EXPECT_LT(Clock::now() - start, 500ms);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().is(ipc::IoCondition::TimedOut)) << refused.error().debug();
    }
    EXPECT_EQ(stalled.requests().size(), 1u);
    EXPECT_EQ(stalled.connections(), 1);
}

// All menu requests of one object share one budget: with every answer 400 ms late, the third
// request gets what is left of it.
TEST_F(PipeRequestsTest, ASlowTrayProgramSpendsOneBudgetAcrossRequests) {
    FakeTray slow(FakeTray::Table(kXDrive)
                      .delay<ipc::GetAppPath>(400ms)
                      .delay<ipc::GetDriveStatus>(400ms)
                      .delay<ipc::GetActionList>(400ms));
    IpcSlot slot;
    const auto start = Clock::now();
    EXPECT_TRUE(get_app_path(slot));
    EXPECT_TRUE(get_drive_status(slot, "X:\\"));
    auto menu = get_action_list(slot, "X:\\");
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(menu);
    EXPECT_TRUE(menu.error().is(ipc::IoCondition::TimedOut)) << menu.error().debug();
    EXPECT_LT(waited, kMenuBudget + 2s);
    EXPECT_GE(waited, kMenuBudget - 10ms);
}

// Invoke does not wait for the acknowledgement of an action that takes long; the late
// acknowledgement is not taken for the answer to the next request, and is no stall.
TEST_F(PipeRequestsTest, ALateAcknowledgementIsNeverReadAsTheNextAnswer) {
    FakeTray tray(FakeTray::Table(kXDrive).delay<ipc::TriggerAction>(kTriggerWait + 700ms));
    IpcSlot slot;
    const auto start = Clock::now();
    auto triggered = trigger_action(slot, "Lock", {"X:\\a.txt"});
    EXPECT_LT(Clock::now() - start, kTriggerWait + 1500ms);
    ASSERT_FALSE(triggered);
    EXPECT_TRUE(triggered.error().is(ipc::IoCondition::TimedOut)) << triggered.error().debug();

    std::this_thread::sleep_for(1s);  // the acknowledgement is written meanwhile
    auto answer = get_drive_status(slot, "X:\\");
    ASSERT_TRUE(answer) << answer.error().debug();
    EXPECT_TRUE(*answer);
    EXPECT_EQ(tray.connections(), 2);
    EXPECT_THAT(tray.requests(),
                ElementsAre(ipc::IpcMessage(ipc::TriggerAction{"Lock", {"X:\\a.txt"}}),
                            ipc::IpcMessage(ipc::GetDriveStatus{"X:\\"})));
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
             TARN_TRY(get_app_path(s));
             return {};
         },
         "Failed to get app path", ""},
        {"action list refused",
         {},
         [](IpcSlot& s) -> std::expected<void, ipc::IoError> {
             TARN_TRY(get_action_list(s, "Q:\\"));
             return {};
         },
         "Drive Q:\\ is no longer a client API drive",
         "Get action list returned error=Drive Q:\\ is no longer a client API drive"},
        {"drive status answered with an error",
         FakeTray::Table().reply_to<ipc::GetDriveStatus>(ipc::ErrorStatus{"gone"}),
         [](IpcSlot& s) -> std::expected<void, ipc::IoError> {
             TARN_TRY(get_drive_status(s, "X:\\"));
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
