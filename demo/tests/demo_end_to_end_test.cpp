// The demo's road without a person: scripts/demo runs against this build on a private X server
// and D-Bus session, with the real tray program when it is built (else its back end's test
// host). Each party's output is checked here on its own: the menus that shellhost showed, the
// requests that reached the file server, the notifications, the change notices, the Check In
// page's lines, how the tray program ended, and that nothing is left mounted or running.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kProduct = "File Explorer Menu for Tarnfield";

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    }
    return out;
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The processes whose command line or environment names `folder`: what the demo left running.
std::vector<std::string> processes_naming(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string command = file_text(entry.path() / "cmdline");
        if (command.find(folder) != std::string::npos ||
            file_text(entry.path() / "environ").find(folder) != std::string::npos) {
            found.push_back(pid + " " + command.substr(0, command.find('\0')));
        }
    }
    return found;
}

// The last lines of the demo's output, for failure messages (gmock prints only 32 elements).
std::string last_lines(const std::vector<std::string>& lines, std::size_t count = 25) {
    std::string out = "\n";
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out += lines[i] + "\n";
    return out;
}

class DemoRoadTest : public ::testing::Test {
  protected:
    void SetUp() override { TARN_SKIP_WITHOUT_FUSE(); }

    // The demo without a person, on the programs of `build`; its lines go to demo.txt.
    testkit::Process start_demo(const std::string& build = TARN_BINARY_DIR) {
        return testkit::Process({"bash", TARN_SOURCE_DIR "/scripts/demo", "--no-build",
                                 "--headless", "--build-dir", build, "--out", out_.path().string()},
                                {.out = testkit::Redirect::to_file(out_.path() / "demo.txt"),
                                 .err = testkit::Redirect::to_stdout(),
                                 .search_path = true});
    }
    // Runs the demo to its end; its lines are in output_.
    int run_demo(const std::string& build = TARN_BINARY_DIR) {
        auto demo = start_demo(build);
        const int status = demo.wait();
        output_ = demo.output_lines();
        return status;
    }
    // Nothing of the demo is left: no mount, no private folder, no process of its own.
    void expect_nothing_left() const {
        const std::string folder = private_folder();
        ASSERT_THAT(folder, StartsWith("/tmp/tarn-demo.")) << last_lines(output_);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_THAT(file_text("/proc/self/mounts"), Not(HasSubstr(folder)));
        EXPECT_THAT(processes_naming(folder), IsEmpty());
        EXPECT_THAT(processes_naming(out_.path().string()), IsEmpty());
    }

    std::vector<std::string> log(const std::string& name) const {
        return testkit::read_lines(out_.path() / "logs" / name);
    }
    bool real_tray() const {
        return !matching(output_, "tarnmenu (").empty() && matching(output_, "back end").empty();
    }
    // The tray program's log file under the demo's private data home.
    std::vector<std::string> tray_log() const {
        const fs::path data = out_.path() / "data";
        if (fs::exists(data)) {
            for (const auto& entry : fs::recursive_directory_iterator(data)) {
                if (entry.path().extension() == ".log")
                    return testkit::read_lines(entry.path());
            }
        }
        return {};
    }
    std::string private_folder() const {
        const auto lines = matching(output_, "private folder: ");
        return lines.empty() ? std::string()
                             : lines.front().substr(lines.front().find("/tmp/tarn-demo."));
    }

    testkit::TempDir out_;
    std::vector<std::string> output_;
};

TEST_F(DemoRoadTest, EveryPartyDoesItsShareWithoutAPerson) {
    const int status = run_demo();
    ASSERT_EQ(status, 0) << last_lines(output_, 60);
    EXPECT_THAT(output_, Contains(HasSubstr("demo: every step did what it should")));
    EXPECT_THAT(matching(output_, "FAIL"), IsEmpty());
    EXPECT_THAT(output_, Contains(HasSubstr("ok   the tray program ended")));
    expect_nothing_left();

    // The file manager's menus: the file, the folder, two files.
    const auto file_menu = log("01-menu-file.txt");
    EXPECT_THAT(file_menu, Contains(AllOf(StartsWith("shellhost: command state=Enabled "),
                                          HasSubstr("title=\"Tarnfield Demo\""))));
    std::vector<std::string> states;
    for (const auto& line : matching(file_menu, "shellhost: sub-command-"))
        states.push_back(line.substr(0, line.find(" icon=")));
    EXPECT_THAT(states,
                ElementsAre("shellhost: sub-command-1 state=Enabled title=\"Archive\"",
                            "shellhost: sub-command-2 state=Enabled title=\"Open in Web Portal\"",
                            "shellhost: sub-command-3 state=Enabled title=\"Refresh Status\"",
                            "shellhost: sub-command-4 state=Enabled title=\"Publish\"",
                            "shellhost: sub-command-5 state=Enabled title=\"Check In\"",
                            "shellhost: sub-command-6 state=Disabled title=\"Tidy Folder\""));
    EXPECT_THAT(file_menu, Contains(AllOf(StartsWith("shellhost: icon command "),
                                          HasSubstr("tarnshell-1.ico sizes=48x48,32x32,16x16"))));
    EXPECT_TRUE(fs::exists(out_.path() / "icons" / "command-32.png"));
    EXPECT_THAT(
        log("02-menu-folder.txt"),
        Contains(StartsWith("shellhost: sub-command-6 state=Enabled title=\"Tidy Folder\"")));
    EXPECT_THAT(log("03-archive.txt"),
                Contains(StartsWith("shellhost: sub-command-4 state=Disabled title=\"Publish\"")));

    // What reached the file server, in order: the menu once, then each action as it was run.
    std::vector<std::string> requests = {
        R"({"type":"GetApiInfo","client_version":"0.2.0"})",
        R"({"type":"RunAction","action":"Archive","relative_paths":["\\Docs\\report.txt","\\Docs\\notes.txt"]})",
        R"({"type":"RunAction","action":"Open in Web Portal","relative_paths":["\\Docs\\report.txt"]})",
        R"({"type":"RunAction","action":"Refresh Status","relative_paths":["\\Docs\\report.txt","\\Docs\\notes.txt"]})",
        R"({"type":"RunAction","action":"Publish","relative_paths":["\\Docs\\report.txt"]})"};
    if (real_tray()) {
        requests.push_back(
            R"({"type":"RunAction","action":"Check In","relative_paths":["\\Docs\\report.txt","\\Docs\\notes.txt"],"parameters":["checkin","Fixed the figures"]})");
    }
    requests.push_back(
        R"({"type":"RunAction","action":"Tidy Folder","relative_paths":["\\Projects\\Harbour"]})");
    EXPECT_EQ(log("requests.log"), requests);

    // Change notices, in order.
    const auto tray = log("tarnmenu.txt");
    std::vector<std::string> notices = {R"(SHChangeNotify UPDATEITEM X:\Docs\status.txt)",
                                        R"(SHChangeNotify UPDATEITEM X:\Docs\report.txt)",
                                        R"(SHChangeNotify UPDATEITEM X:\Docs\notes.txt)",
                                        R"(SHChangeNotify CREATE X:\Published\report.txt)"};
    if (real_tray()) {
        notices.push_back(R"(SHChangeNotify UPDATEITEM X:\Docs\report.txt)");
        notices.push_back(R"(SHChangeNotify UPDATEITEM X:\Docs\notes.txt)");
    }
    notices.push_back(R"(SHChangeNotify UPDATEITEM X:\Projects\Harbour)");
    EXPECT_EQ(matching(tray, "SHChangeNotify "), notices);

    if (!real_tray()) {
        GTEST_SKIP() << "the real tray program is not built: its windows, notifications and log "
                        "were not checked";
    }

    // Notifications as the notification service received them.
    EXPECT_THAT(log("notifications.txt"),
                ElementsAre("notification app=" + kProduct +
                                " title=Archived body=The server archived your selection.",
                            "notification app=" + kProduct + " title=" + kProduct +
                                " body=report.txt is published.",
                            "notification app=" + kProduct +
                                " title=Checked in body=Your changes are on the server."));
    // The URL went to the desktop's opener.
    EXPECT_THAT(log("opened.txt"), ElementsAre("xdg-open https://example.org/tarnfield/portal"));

    // Ended as a person ends it: "Quit" in its tray menu.
    EXPECT_THAT(output_,
                Contains(HasSubstr("the tray program was stopped by its tray menu's \"Quit\"")));
    EXPECT_THAT(output_, Contains(HasSubstr("ok   the tray program ended with exit code 0")));

    // The Check In page's own lines in the tray program's log file.
    const auto page = tray_log();
    EXPECT_THAT(page, Contains(HasSubstr("load_data() called ...")));
    EXPECT_THAT(page, Contains(HasSubstr("  action_name = Check In")));
    EXPECT_THAT(page, Contains(HasSubstr("Action checkin() called ...")));

    // A screenshot of each window the demo answered.
    EXPECT_TRUE(fs::exists(out_.path() / "screens" / "06-dialog.png"));
    EXPECT_TRUE(fs::exists(out_.path() / "screens" / "07-check-in.png"));
}

TEST_F(DemoRoadTest, AnInterruptedDemoStopsWhatItStartedAndUnmounts) {
    // As at a terminal: a shell that started this test in the background left SIGINT ignored,
    // which the demo would inherit.
    std::signal(SIGINT, SIG_DFL);
    auto demo = start_demo();
    ASSERT_TRUE(demo.wait_for_output_line(
        "== 3. Archive two files: a notification, no client action", std::chrono::seconds(60)))
        << ::testing::PrintToString(demo.output_lines());
    demo.signal(SIGINT);
    const int status = demo.wait();
    output_ = demo.output_lines();
    EXPECT_EQ(status, 130) << last_lines(output_);
    EXPECT_THAT(output_, Contains("demo: stopped; cleaning up")) << last_lines(output_);
    expect_nothing_left();
}

TEST_F(DemoRoadTest, AStepThatFailsEndsNonZeroAndStopsWhatWasStarted) {
    // A build folder without the programs: the desktop starts, the file server cannot.
    const testkit::TempDir empty_build;
    EXPECT_NE(run_demo(empty_build.path().string()), 0);
    EXPECT_THAT(output_, Contains("demo: the file server did not mount:"));
    EXPECT_THAT(output_, Not(Contains(HasSubstr("demo: every step did what it should"))));
    expect_nothing_left();
}

}  // namespace
