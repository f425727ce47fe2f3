/*
 * Tests the pipe server through the PipeServerTest fixture. Each test sends IPC messages with ask,
 * or with exchange on a connection from connect. It then checks the reply and what the fakes
 * recorded: drive records in the cache, run requests sent to the file server, shell change lines
 * and app calls. Covered are drive status, action lists, triggered actions and their follow-ups,
 * dialogs, kinds that get no reply, undecodable bytes, concurrent connections, a second server and
 * stopping.
 */
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <shared_mutex>
#include <thread>

#include "ipcaction/encoding.hpp"
#include "platform/package.hpp"
#include "server_fixture.hpp"

namespace tarnmenu::testing {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// Waits until the peer has read every byte written on `connection`, so that the next message
// arrives in a read of its own.
void wait_until_read(const ipc::Connection& connection) {
    // Polls at most 10000 times at 1 ms apart, about 10 s. SIOCOUTQ reports the bytes still queued
    // for output on the socket. A failing ioctl ends the wait at once, and so does running out of
    // tries, without any report.
    for (int i = 0; i < 10000; ++i) {
        int queued = 0;
        if (::ioctl(connection.native_handle(), SIOCOUTQ, &queued) != 0 || queued == 0)
            return;
        std::this_thread::sleep_for(1ms);
    }
}

// Renders each call the recording app saw as text with describe, in the order the calls were made.
Texts describe_all(const RecordingApp& app) {
    Texts out;
    for (const auto& call : app.calls())
        out.push_back(describe(call));
    return out;
}

// Two paths on X:, one in a subfolder. Run requests must carry them relative to the drive, as
// "\\docs\\a.txt" and "\\b.txt".
const Texts kSelection = {"X:\\docs\\a.txt", "X:\\b.txt"};

// The expected reply is the running program's folder with a trailing slash.
TEST_F(PipeServerTest, GetAppPathAnswersTheProgramsFolder) {
    const auto exe = platform::executable_path();
    ASSERT_TRUE(exe.has_value());
    const std::string folder = std::filesystem::path(*exe).parent_path().string() + "/";
    EXPECT_EQ(ask(ipc::GetAppPath{}), ipc::IpcMessage(ipc::ReturnAppPath{folder}));
}

// Only X: answers true. Texts that are not an API drive root, such as "abc" and "X:\\Docs", answer
// false. Each asked drive gets a record: X: as ApiDrive with a non-zero volume serial, Y: as
// network, C: as local, and "abc" as Unchecked.
TEST_F(PipeServerTest, GetDriveStatusByDriveKind) {
    struct Case {
        const char* drive;
        bool api_drive;
    };
    const Case cases[] = {
        {"X:\\", true}, {"Y:\\", false}, {"C:\\", false}, {"abc", false}, {"X:\\Docs", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask(ipc::GetDriveStatus{c.drive}),
                  ipc::IpcMessage(ipc::ReturnDriveStatus{c.drive, c.api_drive}))
            << c.drive;
    }
    const auto locked = drives_->lock_shared();
    const auto& records = locked->drives();
    EXPECT_EQ(records.at("X:\\").state, DriveState::ApiDrive);
    EXPECT_NE(records.at("X:\\").volume_serial, 0U);
    EXPECT_EQ(records.at("Y:\\").state, DriveState::NetworkDrive);
    EXPECT_EQ(records.at("C:\\").state, DriveState::LocalDrive);
    EXPECT_EQ(records.at("abc").state, DriveState::Unchecked);  // checked once it was asked for
}

// The menu follows the file server's scenario: actions come in its order with Sideways left out,
// and each action's menu text equals its name. The first action's flags combine FILES and
// MULTISELECT, the second has no icon, and the third has a library icon.
TEST_F(PipeServerTest, GetActionListBuildsTheMenuInOrder) {
    const auto reply = ask(ipc::GetActionList{"X:\\Docs\\report.docx"});
    ASSERT_TRUE(std::holds_alternative<ipc::ReturnActionList>(reply))
        << ipc::diagnostic_text(reply);
    const auto& menu = std::get<ipc::ReturnActionList>(reply).menu_config;
    EXPECT_EQ(menu.menu, "Tarnfield Files");
    EXPECT_EQ(menu.description, "Files of the X share");
    EXPECT_EQ(menu.icon, "@DLL,3");
    Texts names;
    for (const auto& action : menu.actions) {
        names.push_back(action.name);
        EXPECT_EQ(action.menu, action.name);
    }
    EXPECT_EQ(names, (Texts{"Archive", "Url", "App", "Ui", "Updated", "New", "Deleted", "Warn",
                            "Unknown", "Failing", "Ask", "CheckIn"}));  // Sideways left out
    EXPECT_EQ(menu.actions[0],
              ipc::Action("Archive", "Archive", "Archive it",
                          ipc::ActionFlags{ipc::ActionFlags::FILES | ipc::ActionFlags::MULTISELECT},
                          "@SHELL,4"));
    EXPECT_EQ(menu.actions[1].flags.bits, ipc::ActionFlags::FOLDERS);
    EXPECT_EQ(menu.actions[1].icon, "");
    EXPECT_EQ(menu.actions[2].icon, "tools.dll,-2");
}

// Errors come for a path with no root, for a drive that is not an API drive, and for a long
// UNC-style path whose error must still fit kReplyBufferSize. A drive the cache marks LocalDrive
// is refused by name. A drive with no record is checked afresh and recorded as ApiDrive.
TEST_F(PipeServerTest, GetActionListErrorsAndDriveStates) {
    EXPECT_TRUE(std::holds_alternative<ipc::ErrorStatus>(ask(ipc::GetActionList{"X:"})));
    EXPECT_TRUE(std::holds_alternative<ipc::ErrorStatus>(ask(ipc::GetActionList{"Y:\\a"})));
    // A long path without a drive root: the error still fits the client's read.
    const auto long_error = ask(ipc::GetActionList{"\\\\server\\" + std::string(3000, 'p')});
    EXPECT_TRUE(std::holds_alternative<ipc::ErrorStatus>(long_error));
    EXPECT_LE(ipc::message_size(long_error), ipc::kReplyBufferSize);
    drives_->with_locked(
        [](DriveStatusCache& cache) { cache.set_state("X:\\", DriveState::LocalDrive); });
    EXPECT_EQ(ask(ipc::GetActionList{"X:\\a.txt"}),
              ipc::IpcMessage(ipc::ErrorStatus{"Drive X:\\ is no longer a client API drive"}));
    drives_->with_locked(
        [](DriveStatusCache& cache) { cache.drives().erase("X:\\"); });  // not seen yet
    EXPECT_TRUE(std::holds_alternative<ipc::ReturnActionList>(ask(ipc::GetActionList{"X:\\"})));
    EXPECT_EQ(drives_->lock_shared()->drives().at("X:\\").state, DriveState::ApiDrive);
}

// Each action sends exactly one run request that names the action and the drive-relative
// selection, with no parameters member. Its follow-up then reaches the shell (item updates,
// creates, deletes, launches) or the app (dialogs, notifications). Warn, Unknown and Failing show
// no follow-up here.
TEST_F(PipeServerTest, TriggerActionCarriesOutEachFollowUp) {
    struct Case {
        const char* action;
        Texts shell;
        Texts app;
    };
    const std::string id = "ExplorerMenuForTarnfield_w5hr3kq9ptn2c!ExplorerMenuForTarnfield";
    const Case cases[] = {
        {"Archive", {"UPDATEITEM X:\\docs\\a.txt", "UPDATEITEM X:\\b.txt"}, {}},
        {"Url", {"launch open [https://example.com/x?a=1;b] [] []"}, {}},
        {"App", {"launch open [X:\\Tools\\report.exe] [-v 'two words'] []"}, {}},
        {"Ui", {}, {R"(dialog title="Note" text="Hello" level=info buttons=ok)"}},
        {"Updated", {"UPDATEITEM X:\\docs\\a.txt"}, {}},
        {"New", {"CREATE X:\\n1.txt"}, {}},
        {"Deleted",
         {"DELETE X:\\d1.txt"},
         {"notify id=\"" + id + R"(" title="File Explorer Menu for Tarnfield" body="Removed")"}},
        {"Warn", {}, {}},
        {"Unknown", {}, {}},
        {"Failing", {}, {}},
    };
    auto connection = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Shell lines and app calls are cleared for each case, and run requests are counted before
        // it, so each case sees only what its own trigger caused.
        shell_->clear();
        app_->clear_calls();
        const auto before = run_requests().size();
        const auto reply = exchange(connection, ipc::TriggerAction{c.action, kSelection});
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, ipc::IpcMessage(ipc::TriggerAcknowledge{c.action}));
        const auto sent = run_requests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_NE(sent.back().find("\"action\":\"" + std::string(c.action) + "\""),
                  std::string::npos)
            << sent.back();
        EXPECT_NE(sent.back().find(R"("relative_paths":["\\docs\\a.txt","\\b.txt"])"),
                  std::string::npos)
            << sent.back();
        EXPECT_EQ(sent.back().find("parameters"), std::string::npos) << sent.back();
        EXPECT_EQ(shell_->lines(), c.shell);
        EXPECT_EQ(describe_all(*app_), c.app);
    }
}

// Every trigger is still acknowledged, but nothing reaches the file server, shell or app. The
// cases are paths on two drives, no paths, a path with no root, an action not in the list, and a
// drive with no file server.
TEST_F(PipeServerTest, TriggerActionThatSendsNothing) {
    struct Case {
        const char* action;
        Texts paths;
    };
    const Case cases[] = {
        {"Archive", {"X:\\a.txt", "Y:\\b.txt"}},
        {"Archive", {}},
        {"Archive", {"X:"}},
        {"NotListed", {"X:\\a.txt"}},
        {"Archive", {"C:\\a.txt"}},  // no file server there
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask(ipc::TriggerAction{c.action, c.paths}),
                  ipc::IpcMessage(ipc::TriggerAcknowledge{c.action}));
    }
    EXPECT_TRUE(run_requests().empty());
    EXPECT_TRUE(shell_->lines().empty());
    EXPECT_TRUE(app_->calls().empty());
}

// The scripted answers are used in turn. The first, No, sends nothing. The second, Yes, sends one
// run request and creates the asked path. The same Yes/No dialog is shown both times.
TEST_F(PipeServerTest, YesNoDialogDecidesWhetherTheActionIsSent) {
    app_->script_answers({false, true});
    EXPECT_EQ(ask(ipc::TriggerAction{"Ask", kSelection}),
              ipc::IpcMessage(ipc::TriggerAcknowledge{"Ask"}));
    EXPECT_TRUE(run_requests().empty());
    EXPECT_TRUE(shell_->lines().empty());
    EXPECT_EQ(ask(ipc::TriggerAction{"Ask", kSelection}),
              ipc::IpcMessage(ipc::TriggerAcknowledge{"Ask"}));
    EXPECT_EQ(run_requests().size(), 1U);
    EXPECT_EQ(shell_->lines(), Texts{"CREATE X:\\asked"});
    EXPECT_EQ(describe_all(*app_),
              (Texts{R"(dialog title="Confirm" text="Run it?" level=warning buttons=yes_no)",
                     R"(dialog title="Confirm" text="Run it?" level=warning buttons=yes_no)"}));
}

// A folder path with a trailing backslash becomes a folder row named docs. The action state is
// stored in the app, the Check In window is created and shown, and nothing is sent to the file
// server.
TEST_F(PipeServerTest, CheckInDialogStoresThePendingCheckInWithoutARequest) {
    std::filesystem::create_directory(api_server_->source() / "docs");
    EXPECT_EQ(ask(ipc::TriggerAction{"CheckIn", {"X:\\docs\\", "X:\\b.txt"}}),
              ipc::IpcMessage(ipc::TriggerAcknowledge{"CheckIn"}));
    EXPECT_TRUE(run_requests().empty());
    EXPECT_EQ(app_->stored_action_state().get(),
              (ActionState{"CheckIn",
                           {FileDetail{"docs", "X:\\", true, true},
                            FileDetail{"b.txt", "X:\\", false, true}}}));
    EXPECT_EQ(describe_all(*app_),
              (Texts{R"(create_window label="checkin" route="/checkin" title="Check In Files" )"
                     R"(size=650x640 on_top=1 focused=1 clipboard=0 created=1)",
                     R"(show_window label="checkin")"}));
}

// Echo is answered with the same message, even when it is empty. Reply kinds and RequestList sent
// as requests get no answer. wait_until_read makes the server read each one on its own, so a stray
// reply would show up as the answer to the Echo that follows.
TEST_F(PipeServerTest, EchoAndKindsWithoutReply) {
    auto connection = connect();
    EXPECT_EQ(exchange(connection, ipc::Echo{""}).value(), ipc::IpcMessage(ipc::Echo{""}));
    const ipc::IpcMessage silent[] = {
        ipc::ReturnAppPath{"/x/"},
        ipc::ReturnActionList{},
        ipc::ReturnDriveStatus{"X:\\", true},
        ipc::TriggerAcknowledge{"a"},
        ipc::RequestList{"files"},
        ipc::ReturnList{{"a"}},
        ipc::ErrorStatus{"e"},
    };
    for (const auto& message : silent) {
        ASSERT_TRUE(ipc::write_message(message, connection).has_value());
        wait_until_read(connection);
        // The next request on the same connection gets the next reply, not one for `message`.
        EXPECT_EQ(exchange(connection, ipc::Echo{"after"}).value(),
                  ipc::IpcMessage(ipc::Echo{"after"}))
            << ipc::diagnostic_text(message);
    }
}

// Bytes of no known kind end the bad connection: its read gives an error or zero within 10 s. The
// other open connection and new connections are still served.
TEST_F(PipeServerTest, UndecodableBytesCloseOnlyTheirConnection) {
    auto good = connect();
    auto bad = connect();
    EXPECT_EQ(exchange(bad, ipc::Echo{"first"}).value(), ipc::IpcMessage(ipc::Echo{"first"}));
    const std::uint8_t garbage[] = {0x63, 0, 0, 0, 1, 2, 3};  // no such kind
    ASSERT_TRUE(bad.write_some(garbage).has_value());
    std::vector<std::uint8_t> buffer(64);
    const auto closed = bad.read_some(buffer, std::chrono::milliseconds(10000));
    EXPECT_TRUE(!closed.has_value() || *closed == 0) << "the bad connection stays open";
    EXPECT_EQ(exchange(good, ipc::Echo{"still"}).value(), ipc::IpcMessage(ipc::Echo{"still"}));
    EXPECT_EQ(ask(ipc::Echo{"new"}), ipc::IpcMessage(ipc::Echo{"new"}));
}

// The answerer blocks inside the dialog until released, and meanwhile other connections get their
// answers while the waiting trigger stays unfinished. Once released it answers Yes, so the trigger
// is acknowledged and one run request is sent.
TEST_F(PipeServerTest, OpenDialogDoesNotHoldUpOtherConnections) {
    std::promise<void> release;
    std::promise<void> shown;
    auto released = release.get_future().share();
    app_->set_answerer([&shown, released](const MessageDialog&) {
        shown.set_value();
        released.wait();
        return true;
    });
    auto waiting = std::async(std::launch::async, [this] {
        return ask(ipc::TriggerAction{"Ask", {"X:\\a.txt"}});
    });
    ASSERT_EQ(shown.get_future().wait_for(10s), std::future_status::ready);
    // While the dialog is open, other connections are answered.
    EXPECT_TRUE(std::holds_alternative<ipc::ReturnActionList>(ask(ipc::GetActionList{"X:\\"})));
    EXPECT_EQ(ask(ipc::GetDriveStatus{"X:\\"}),
              ipc::IpcMessage(ipc::ReturnDriveStatus{"X:\\", true}));
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(waiting.get(), ipc::IpcMessage(ipc::TriggerAcknowledge{"Ask"}));
    EXPECT_EQ(run_requests().size(), 1U);
}

// With the fixture's server already listening, a second start succeeds but finishes with the pipe
// creation error, and the first server keeps answering.
TEST_F(PipeServerTest, SecondServerGetsNoListener) {
    IpcServer second;
    ASSERT_TRUE(second.start(app_, drives_, api_cache_).has_value());
    const auto outcome = second.finished().get();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().text, "Failed to create server named pipe");
    EXPECT_EQ(ask(ipc::Echo{"first"}), ipc::IpcMessage(ipc::Echo{"first"}));
}

// stop with no server running fails with NotFound, the condition of the failed connect.
TEST(IpcServerStop, WithoutServerReportsTheConnectFailure) {
    testkit::RuntimeDir runtime;
    IpcServer server;
    const auto stopped = server.stop();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_TRUE(stopped.error().is(platform::IoCondition::NotFound)) << stopped.error().debug();
}

}  // namespace
}  // namespace tarnmenu::testing
