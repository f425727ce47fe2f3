// The real tarnmenu program on a private desktop: its tray menu driven over D-Bus as a tray
// host drives it, its windows, its pipe, its log file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "desktop_session.hpp"
#include "ipcaction/pipe.hpp"
#include "notification_service.hpp"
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

    // Whether the icon missed the tray host at its start, as it does now and then on a busy
    // machine (see AnIconThatMissedTheTrayHostIsShownByAskingForIt): such an icon lives on for
    // good, so when a host does not take it, it is asked for again instead of made anew, and
    // keeps the program's id.
    bool icon_missed_the_host() const {
        return log_has("the tray icon has not asked the tray host to show it");
    }
    // The warning for an icon that a tray host has not taken, after `missed`.
    static const char* not_taken_warning(bool missed) {
        return missed ? "[WARN][tarnmenu::tray] the tray icon is not registered with the tray "
                        "host; asking for it again"
                      : "[WARN][tarnmenu::tray] the tray icon is not registered with the tray "
                        "host; making it anew";
    }

    // Starts the program, or the copy of it at `program`; its output goes to <name>.out and
    // <name>.err in the scratch folder.
    testkit::Process start(const std::string& name,
                           const std::filesystem::path& program = TARNMENU_PATH) {
        return testkit::Process({program.string()},
                                {testkit::Redirect::to_file(scratch_.path() / (name + ".out")),
                                 testkit::Redirect::to_file(scratch_.path() / (name + ".err"))});
    }

    // Starts the program as start() does, with `module` loaded into it (LD_PRELOAD); the tests'
    // own environment is left as it was.
    testkit::Process start_preloaded(const char* module, const std::string& name) {
        setenv("LD_PRELOAD", module, 1);
        struct Unset {
            ~Unset() { unsetenv("LD_PRELOAD"); }
        } unset;
        return start(name);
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
    EXPECT_FALSE(log_has("[ERROR][tarnmenu::desktop] the frame guard"))
        << "the frame guard was not taken as started";
    screenshot("about-window");

    ASSERT_TRUE(host.click(*item, "About"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(session_.count_windows("About"), 1);
    EXPECT_TRUE(program.poll() == std::nullopt);

    host.click(*item, "Quit");  // the process may end before it answers
    EXPECT_EQ(exit_status(program, 10s), 0);
}

TEST_F(ProgramTest, WithADamagedFrameGuardNoPageReachesACommandAndTheLogSaysWhy) {
    // The program in a folder of its own, whose web-extensions folder holds in place of the frame
    // guard: a file that does not load as a module (WebKit tells only the web process's standard
    // error), a module whose initialisation aborts (the web process crashes), or one whose
    // initialisation never returns (the page never loads).
    const std::filesystem::path modules = TARN_FAILING_MODULE_DIR;
    const struct {
        const char* name;
        std::filesystem::path module;  // empty: a file that is not a module
        const char* told;
    } cases[] = {
        {"not-a-module", "",
         "[ERROR][tarnmenu::desktop] the frame guard did not start for the window about"},
        {"aborts", modules / "aborts.so",
         "[ERROR][tarnmenu::desktop] the web process of the window about ended (it crashed)"},
        {"hangs", modules / "hangs.so",
         "[WARN][tarnmenu::desktop] the frame guard has not reported in for the window about "
         "within"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_file());
        const auto folder = scratch_.path() / c.name;
        const auto guard = folder / "web-extensions" / "tarnmenu-frame-guard.so";
        std::filesystem::create_directories(guard.parent_path());
        std::filesystem::copy_file(TARNMENU_PATH, folder / "tarnmenu");
        if (c.module.empty())
            std::ofstream(guard) << "not a module";
        else
            std::filesystem::copy_file(c.module, guard);
        TrayHost host(session_.bus_address());
        auto program = start(c.name, folder / "tarnmenu");
        const auto item = host.wait_for_item(30s);
        ASSERT_TRUE(item) << "the tray icon never registered";
        ASSERT_TRUE(host.click(*item, "About"));
        EXPECT_TRUE(wait_until([&] { return session_.count_windows("About") == 1; }, 30s));
        EXPECT_TRUE(wait_until([&] { return log_has(c.told); }, 30s))
            << "the log never said why the pages have no commands";
        // With its commands the About page logs within a second or two (the first case above).
        std::this_thread::sleep_for(3s);
        EXPECT_FALSE(log_has("load_data() called")) << "the About page reached a command";
        host.click(*item, "Quit");  // the process may end before it answers
        EXPECT_EQ(exit_status(program, 10s), 0);
    }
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
    // The page writes this line once the answer has reached it, which may be a little later.
    EXPECT_TRUE(wait_until([&] { return log_has("action_name = CheckIn"); }, 10s));
    EXPECT_TRUE(wait_until([&] { return session_.count_windows("Check In Files") == 1; }, 10s));
    screenshot("checkin-window");
    EXPECT_EQ(program.terminate(), -1);
}

TEST_F(ProgramTest, ANotificationServiceThatNeverAnswersHoldsNothingUp) {
    TARN_SKIP_WITHOUT_FUSE();
    testkit::FileServer server(R"({
  "api_info": {"result": {"server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"], "menu_name": "Tarnfield",
    "menu_desc": "", "menu_icon": {"icon_type": "App", "icon_index": 0},
    "actions": [{"name": "Archive", "description": "", "flags": ["FILES"]},
                {"name": "Publish", "description": "", "flags": ["FILES"],
                 "ui_action": {"action": "YesNoDialog", "title": "Publish",
                               "text": "Publish it?", "message_level": "Info"}}]}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false,
                           "notify_action": {"title": "Archived", "text": "Done."}}},
    "Publish": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false,
                           "notify_action": {"title": "Published", "text": "Done."}}}}
})");
    std::ofstream(server.source() / "a.txt") << "a";
    drives_.add('x', server.mount_point());
    NotificationService service(session_.bus_address(), NotificationService::Mode::Silent);
    TrayHost host(session_.bus_address());
    auto program = start("tarnmenu");
    const auto item = host.wait_for_item(30s);
    ASSERT_TRUE(item) << "the tray icon never registered";
    ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));

    // Each action notifies before it is acknowledged. A main loop that waited for the service
    // would hold every acknowledgement for the bus's call time-out (25 s).
    auto handler = ipc::connect_ipc();
    ASSERT_TRUE(handler);
    for (int i = 0; i < 3; ++i) {
        const auto reply = ipc::send_and_receive(
            ipc::IpcMessage{ipc::TriggerAction{"Archive", {"X:\\a.txt"}}}, handler->ipc_stream, 5s);
        ASSERT_TRUE(reply) << "action " << i << " was not acknowledged in time";
        EXPECT_EQ(*reply, ipc::IpcMessage{ipc::TriggerAcknowledge{"Archive"}});
    }
    EXPECT_EQ(service.wait_for(3, 10s).size(), 3U);

    ASSERT_TRUE(host.click(*item, "About"));
    EXPECT_TRUE(wait_until([&] { return session_.count_windows("About") == 1; }, 15s));

    // A dialog that a pipe thread waits for opens and takes its answer; the action then runs
    // and notifies once more.
    auto published = std::async(std::launch::async, [] {
        auto client = ipc::connect_ipc();
        if (!client)
            return false;
        const auto reply = ipc::send_and_receive(
            ipc::IpcMessage{ipc::TriggerAction{"Publish", {"X:\\a.txt"}}}, client->ipc_stream, 30s);
        return reply && *reply == ipc::IpcMessage{ipc::TriggerAcknowledge{"Publish"}};
    });
    ASSERT_TRUE(wait_until([&] { return session_.count_windows("Publish") == 1; }, 15s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(session_.press("Publish", "alt+y"));
    ASSERT_EQ(published.wait_for(15s), std::future_status::ready);
    EXPECT_TRUE(published.get());
    const auto shown = service.wait_for(4, 10s);
    ASSERT_EQ(shown.size(), 4U);
    EXPECT_EQ(shown.back(), "app=File Explorer Menu for Tarnfield title=Published body=Done.");
    EXPECT_TRUE(pipe_answers());

    host.click(*item, "Quit");  // the process may end before it answers
    EXPECT_EQ(exit_status(program, 10s), 0);
}

TEST_F(ProgramTest, TheTrayIconRegistersAtEveryStartWhileATrayHostIsThere) {
    // The tray host is there before each program starts: the order in which a start once lost
    // its icon now and then. Several programs start at once, which makes the machine busy, as
    // it is where that happened most. An icon the indicator lost is made anew within seconds,
    // so every start registers within the wait below.
    TrayHost host(session_.bus_address());
    // Before the session bus was made ahead of the icon, about 1 start in 36 lost its icon
    // here; 160 starts all registering leave that fault about a 1 in 90 chance to go unseen.
    constexpr int kRounds = 40;
    constexpr int kAtOnce = 4;
    int missing = 0;
    for (int round = 0; round < kRounds; ++round) {
        host.forget_items();
        std::vector<testkit::Process> programs;
        std::set<pid_t> started;
        for (int i = 0; i < kAtOnce; ++i) {
            programs.push_back(start("tray-" + std::to_string(i)));
            started.insert(programs.back().pid());
        }
        std::set<pid_t> registered;
        wait_until(
            [&] {
                registered = host.registered_processes();
                return std::includes(registered.begin(), registered.end(), started.begin(),
                                     started.end());
            },
            40s);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (registered.contains(programs[i].pid()))
                continue;
            // What the start without an icon did, from its own output.
            ++missing;
            const auto ended = programs[i].poll();
            std::string said;
            for (const auto& line :
                 testkit::read_lines(scratch_.path() / ("tray-" + std::to_string(i) + ".err")))
                said += "\n  " + line;
            ADD_FAILURE() << "round " << round << ": start " << i << " has no tray icon; "
                          << (ended ? "it ended with " + std::to_string(*ended) : "it runs")
                          << ", its standard error:" << said;
        }
        for (auto& program : programs)
            program.terminate();
    }
    EXPECT_EQ(missing, 0) << "starts without a tray icon, of " << kRounds * kAtOnce;
}

// Where the indicator publishes the icon made under `id` ("-" becomes "_" in an object path).
std::string icon_path(std::string_view id) {
    return "/org/ayatana/NotificationItem/" + std::string(id);
}

TEST_F(ProgramTest, AnIconTheTrayHostRefusedOrNeverAnsweredIsMadeAnewAndRegisters) {
    // A registration left unanswered keeps the first icon alive, with its objects on the bus,
    // until the call times out after 25 s. The icon made anew 10 s after the first must not
    // wait for that, so it takes an id of its own. A refused icon is gone once given up, and
    // the icon made anew takes the program's id again, under which tray hosts know it. The
    // pipe is served just after the first icon is made, so the wait for the second counts from
    // there, however long the start took; it allows for the icon made anew to miss the host on
    // a busy machine, and to be asked for at the next check (the next case).
    const struct {
        FirstRegistration first;
        const char* name;
        const char* id;
    } cases[] = {{FirstRegistration::Refused, "refused", "tarnmenu"},
                 {FirstRegistration::Unanswered, "unanswered", "tarnmenu_2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_file());
        TrayHost host(session_.bus_address(), c.first);
        auto program = start("tarnmenu");
        ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));
        const auto item = host.wait_for_item(30s);
        ASSERT_TRUE(item) << "the tray icon never registered";
        const bool missed = icon_missed_the_host();
        EXPECT_EQ(item->path, icon_path(missed ? "tarnmenu" : c.id));
        EXPECT_EQ(host.menu_labels(*item), (std::vector<std::string>{"Quit", "-", "About"}));
        EXPECT_TRUE(log_has(not_taken_warning(missed)));
        EXPECT_FALSE(log_has("lost the tray host")) << "it never had one";
        host.click(*item, "Quit");
        EXPECT_EQ(exit_status(program, 10s), 0);
    }
}

TEST_F(ProgramTest, AnIconThatMissedTheTrayHostIsShownByAskingForIt) {
    // The indicator gets its bus connection only after it has seen the tray host (late_bus.cpp),
    // as it does now and then on a busy machine: it never asks the host to show its icon, and
    // an icon made anew would miss the host the same way.
    std::optional<TrayHost> host(std::in_place, session_.bus_address());
    auto program = start_preloaded(TARN_LATE_BUS, "tarnmenu");
    ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));
    auto item = host->wait_for_item(20s);
    ASSERT_TRUE(item) << "the tray icon was never shown";
    EXPECT_EQ(item->path, icon_path("tarnmenu"));
    EXPECT_EQ(host->menu_labels(*item), (std::vector<std::string>{"Quit", "-", "About"}));
    EXPECT_TRUE(
        log_has("[WARN][tarnmenu::tray] the tray icon has not asked the tray host to show it; "
                "asking for it"));
    EXPECT_FALSE(log_has("making it anew"));

    // From then on the icon follows the host by itself: a host that starts again has it back.
    host.reset();
    host.emplace(session_.bus_address());
    item = host->wait_for_item(20s);
    ASSERT_TRUE(item) << "the tray icon did not come back";
    EXPECT_EQ(item->path, icon_path("tarnmenu"));
    host->click(*item, "Quit");
    EXPECT_EQ(exit_status(program, 10s), 0);
}

TEST_F(ProgramTest, AnIconThatMissedTheTrayHostAndWasNotTakenIsAskedForAgainUnderTheProgramsId) {
    // As in the previous test the icon misses the host, so it is asked for; the host refuses
    // that registration, or never answers it. An icon made anew would take an id of its own,
    // as the one that missed lives on.
    const struct {
        FirstRegistration first;
        const char* name;
    } cases[] = {{FirstRegistration::Refused, "refused"},
                 {FirstRegistration::Unanswered, "unanswered"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_file());
        TrayHost host(session_.bus_address(), c.first);
        auto program = start_preloaded(TARN_LATE_BUS, "tarnmenu");
        ASSERT_TRUE(wait_until([] { return pipe_answers(); }, 30s));
        const auto item = host.wait_for_item(30s);
        ASSERT_TRUE(item) << "the tray icon never registered";
        EXPECT_EQ(item->path, icon_path("tarnmenu"));
        EXPECT_EQ(host.menu_labels(*item), (std::vector<std::string>{"Quit", "-", "About"}));
        EXPECT_TRUE(log_has(not_taken_warning(true)));
        EXPECT_FALSE(log_has("making it anew"));
        host.click(*item, "Quit");
        EXPECT_EQ(exit_status(program, 10s), 0);
    }
}

TEST_F(ProgramTest, AfterATrayHostRestartTheIconRegistersUnderTheProgramsIdAgain) {
    std::optional<TrayHost> host(std::in_place, session_.bus_address());
    auto program = start("tarnmenu");
    auto item = host->wait_for_item(30s);
    ASSERT_TRUE(item) << "the tray icon never registered";
    EXPECT_EQ(item->path, icon_path("tarnmenu"));

    // A host that starts again takes the icon back as it is: nothing to report.
    host.reset();
    host.emplace(session_.bus_address());
    item = host->wait_for_item(20s);
    ASSERT_TRUE(item) << "the tray icon did not come back";
    EXPECT_EQ(item->path, icon_path("tarnmenu"));
    EXPECT_FALSE(log_has("lost the tray host"));
    EXPECT_FALSE(log_has("making it anew"));

    // One that refuses it leaves the icon without a host: the icon is made anew, under the
    // program's id, since the one given up is gone (the wait allows for the icon made anew to
    // miss the host, as in the previous test).
    host.reset();
    host.emplace(session_.bus_address(), FirstRegistration::Refused);
    item = host->wait_for_item(30s);
    ASSERT_TRUE(item) << "the tray icon never registered again";
    EXPECT_EQ(item->path, icon_path("tarnmenu"));
    EXPECT_EQ(host->menu_labels(*item), (std::vector<std::string>{"Quit", "-", "About"}));
    EXPECT_TRUE(log_has("[WARN][tarnmenu::tray] the tray icon lost the tray host"));
    EXPECT_TRUE(log_has(not_taken_warning(icon_missed_the_host())));
    host->click(*item, "Quit");
    EXPECT_EQ(exit_status(program, 10s), 0);
}

TEST_F(ProgramTest, AnUncreatableLogFolderEndsTheProgramAtStartWithZeroAndNoMessage) {
    // The data folder is a file, so no log folder can be made under it.
    const auto blocker = scratch_.write_file("not-a-folder", "x");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    auto program = start("tarnmenu");
    EXPECT_EQ(exit_status(program, 30s), 0);
    EXPECT_TRUE(testkit::read_lines(scratch_.path() / "tarnmenu.out").empty());
    // With no log file to hold it, the reason is only on standard error.
    EXPECT_TRUE(file_has(scratch_.path() / "tarnmenu.err", "the application could not be built: "));
    EXPECT_FALSE(pipe_answers());
}

TEST_F(ProgramTest, AStartThatFailsOnceTheLogIsOpenEndsWithZeroAndSaysWhy) {
    // A copy of the program in a folder of its own, named as a copy for the other edition
    // would be, without the folder web-extensions beside it: the frame guard is missing.
    const auto copy = scratch_.path() / "elsewhere" / "tarnmenuLARKSPIRE";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(TARNMENU_PATH, copy);
    auto program = start("copy", copy);
    EXPECT_EQ(exit_status(program, 30s), 0);
    EXPECT_FALSE(pipe_answers());
    // One error record in the log's line format, and the same reason on standard error.
    const auto says_why = [](const std::filesystem::path& file, std::string_view prefix) {
        return std::ranges::any_of(testkit::read_lines(file), [&](const std::string& line) {
            const auto at = line.find(prefix);
            return at != std::string::npos && line.find("frame guard", at) != std::string::npos;
        });
    };
    EXPECT_TRUE(
        says_why(log_file(), "][ERROR][tarnmenu::desktop] the application could not be built: "))
        << log_file();
    EXPECT_TRUE(says_why(scratch_.path() / "copy.err", "the application could not be built: "));
}

TEST_F(ProgramTest, APipeServerThatCannotStartEndsTheProgramWithZeroAndSaysWhy) {
    // The program's own threads fail to start, as at the user's limit of threads; the server
    // thread is the first it starts.
    auto program = start_preloaded(TARN_THREAD_LIMIT, "limited");
    EXPECT_EQ(exit_status(program, 30s), 0);
    EXPECT_FALSE(pipe_answers());
    const std::string why =
        "the pipe server could not be started: Resource temporarily unavailable";
    EXPECT_TRUE(file_has(scratch_.path() / "limited.err", why)) << scratch_.path() / "limited.err";
    EXPECT_TRUE(log_has("][ERROR][tarnmenu::desktop] " + why)) << log_file();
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
