// The real tarnmenu program on a private desktop: its tray menu driven over D-Bus as a tray
// host drives it, its windows, its pipe, its log file.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "desktop_session.hpp"
#include "ipcaction/pipe.hpp"
#include "program_probe.hpp"
#include "testkit/testkit.hpp"
#include "tray_host.hpp"

namespace tarnmenu::desktop::testing {
namespace {

using namespace std::chrono_literals;

class ProgramTest : public ::testing::Test {
  protected:
    std::filesystem::path log_file() const { return program_log_file(session_.data_dir()); }
    bool log_has(std::string_view text) const { return file_has(log_file(), text); }

    testkit::Process start(const std::string& name) {
        return testkit::Process({TARNMENU_PATH},
                                {testkit::Redirect::to_file(scratch_.path() / (name + ".out")),
                                 testkit::Redirect::to_file(scratch_.path() / (name + ".err"))});
    }

    // The exit status once the process has ended, waiting up to `limit`.
    static std::optional<int> exit_status(testkit::Process& process,
                                          std::chrono::milliseconds limit) {
        std::optional<int> status;
        wait_until([&] { return (status = process.poll()).has_value(); }, limit);
        return status;
    }

    std::size_t log_lines() const { return testkit::read_lines(log_file()).size(); }

    // A screenshot once the page is painted: a blank screen compresses to a few kilobytes,
    // so screenshots are taken again until one is larger. The page's answers may still be on
    // their way, so it first waits a second; the picture is kept, not checked.
    void screenshot(const std::string& name) const {
        const auto file = test_output_dir() / (name + ".png");
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(wait_until(
            [&] { return session_.screenshot(file) && std::filesystem::file_size(file) > 10000; },
            15s))
            << file;
    }

    DesktopSession session_;
    testkit::TempDir scratch_;
    testkit::DriveMap drives_;
};

TEST_F(ProgramTest, TrayAboutOpensOneAboutWindowAndQuitEndsWithZero) {
    TrayHost host(session_.bus_address());
    auto program = start("tarnmenu");
    const auto item = host.wait_for_item(30s);
    ASSERT_TRUE(item) << "the tray icon never registered";
    ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));
    EXPECT_EQ(host.menu_labels(*item), (std::vector<std::string>{"Quit", "-", "About"}));
    EXPECT_EQ(session_.count_windows("About"), 0) << "the window main is never shown";

    ASSERT_TRUE(host.click(*item, "About"));
    ASSERT_TRUE(wait_until([&] { return log_has("load_data() called"); }, 30s))
        << "the About page never logged";
    EXPECT_TRUE(wait_until([&] { return session_.count_windows("About") == 1; }, 10s));
    screenshot("about-window");

    ASSERT_TRUE(host.click(*item, "About"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(session_.count_windows("About"), 1);
    EXPECT_TRUE(program.poll() == std::nullopt);

    host.click(*item, "Quit");  // the process may end before it answers
    EXPECT_EQ(exit_status(program, 10s), 0);
}

TEST_F(ProgramTest, CheckInActionOpensTheCheckInWindowWhosePageReadsTheActionState) {
    TARN_SKIP_WITHOUT_FUSE();
    testkit::FileServer server(R"({
  "api_info": {"result": {"server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"], "menu_name": "Tarnfield",
    "menu_desc": "", "menu_icon": {"icon_type": "App", "icon_index": 0},
    "actions": [{"name": "CheckIn", "description": "", "flags": ["FILES"],
                 "ui_action": {"action": "CheckInDialog", "title": "", "text": "",
                               "message_level": "Info"}}]}},
  "actions": {"CheckIn": {"result": {"status": "OK", "client_action": "NOACTION",
                                     "refresh_original": false}}}
})");
    std::ofstream(server.source() / "a.txt") << "a";
    drives_.add('x', server.mount_point());

    auto program = start("tarnmenu");
    ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));
    auto handler = ipc::connect_ipc();
    ASSERT_TRUE(handler);
    const auto reply = ipc::send_and_receive(
        ipc::IpcMessage{ipc::TriggerAction{"CheckIn", {"X:\\a.txt"}}}, handler->ipc_stream, 30s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, ipc::IpcMessage{ipc::TriggerAcknowledge{"CheckIn"}});

    EXPECT_TRUE(wait_until([&] { return log_has("get_action_state returned"); }, 30s))
        << "the Check In page never logged its action state";
    EXPECT_TRUE(log_has("action_name = CheckIn"));
    EXPECT_TRUE(wait_until([&] { return session_.count_windows("Check In Files") == 1; }, 10s));
    screenshot("checkin-window");
    EXPECT_EQ(program.terminate(), -1);
}

TEST_F(ProgramTest, AnUncreatableLogFolderEndsTheProgramAtStartWithZeroAndNoMessage) {
    // The data folder is a file, so no log folder can be made under it.
    const auto blocker = scratch_.write_file("not-a-folder", "x");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    auto program = start("tarnmenu");
    EXPECT_EQ(exit_status(program, 30s), 0);
    EXPECT_TRUE(testkit::read_lines(scratch_.path() / "tarnmenu.out").empty());
    EXPECT_FALSE(pipe_answers());
}

TEST_F(ProgramTest, ASecondProgramServesNoRequestAndLeavesTheFirstServing) {
    auto first = start("first");
    ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));
    const std::size_t before = log_lines();
    auto second = start("second");
    // The first is idle: new lines in the shared log file come from the second's start.
    ASSERT_TRUE(wait_until([&] { return log_lines() > before; }, 30s));
    std::this_thread::sleep_for(2s);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(pipe_answers());
    EXPECT_FALSE(first.poll().has_value());

    EXPECT_EQ(first.terminate(), -1);
    EXPECT_FALSE(pipe_answers()) << "the second program must not serve the pipe";
    second.terminate();
}

}  // namespace
}  // namespace tarnmenu::desktop::testing
