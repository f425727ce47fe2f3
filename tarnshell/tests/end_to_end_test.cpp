// The whole road: shellhost loads the handler, which asks the tray program's back end over the
// real pipe, which asks the FUSE file server mapped as X:.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "handler.hpp"
#include "testkit/testkit.hpp"

namespace tarnshell::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Scenario the file server answers from. Archive takes files and multiple selections and carries
// icon index 3; Sweep takes folders only and has no icon, which is why the test expects it
// Disabled and icon=none for a single file. Only Archive has a RunAction result.
constexpr const char* kScenario = R"({
  "api_info": {"result": {
    "server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield Archive",
    "menu_desc": "Archive server",
    "menu_icon": {"icon_type": "App", "icon_index": 0},
    "actions": [
      {"name": "Archive", "description": "Archive it", "flags": ["FILES", "MULTISELECT"],
       "icon": {"icon_type": "App", "icon_index": 3}},
      {"name": "Sweep", "description": "Folders only", "flags": ["FOLDERS"]}
    ]}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false}}
  }
})";

// Standard output and error of a child, together in `file`.
testkit::Process::Options output_to(std::filesystem::path file) {
    // Standard error is sent to standard output, so both streams of the child land in the one file
    // in order.
    return {.out = testkit::Redirect::to_file(std::move(file)),
            .err = testkit::Redirect::to_stdout()};
}

class EndToEndTest : public ::testing::Test {
  protected:
    // Skips before anything is mounted or mapped, so a host without FUSE constructs neither the
    // server nor the tray program.
    void SetUp() override {
        TARN_SKIP_WITHOUT_FUSE();
        server_.emplace(kScenario);
        std::filesystem::create_directories(server_->source() / "Docs");
        std::ofstream(server_->source() / "Docs" / "a.txt") << "text";
        // X: goes to the FUSE mount and C: to a plain temporary directory, giving one server drive
        // and one local drive for the handler to tell apart.
        drives_.add('x', server_->mount_point());
        drives_.add('c', local_.path());
        std::ofstream(local_.path() / "b.txt") << "local";
        // The tray back end starts last, once both drives are mapped. Setup waits up to 20 s for
        // its "ready" line so no test races the pipe; on a timeout the assertion prints every line
        // it did write.
        tray_.emplace(std::vector<std::string>{TARNMENU_BACKEND_HOST},
                      output_to(output_.path() / "tray.log"));
        ASSERT_TRUE(tray_->wait_for_output_line("ready", std::chrono::seconds(20)))
            << ::testing::PrintToString(tray_->output_lines());
    }

    // Puts the host binary and the library in front of the given arguments. Each run gets its own
    // numbered log (shellhost-1.log, shellhost-2.log, …), so a later run in the same test never
    // overwrites an earlier one.
    std::vector<std::string> shellhost(std::vector<std::string> args, int* status = nullptr) {
        args.insert(args.begin(), {SHELLHOST, "--library", TARNSHELL_LIBRARY});
        const auto log = output_.path() / ("shellhost-" + std::to_string(++runs_) + ".log");
        testkit::Process host(std::move(args), output_to(log));
        const int code = host.wait();
        if (status != nullptr)
            *status = code;
        return host.output_lines();
    }

    // Members are destroyed in reverse order, so the tray program goes before the file server is
    // unmounted, and the drive map and temporary directories go after both.
    testkit::RuntimeDir runtime_;
    testkit::TempDir output_;
    testkit::TempDir local_;
    testkit::DriveMap drives_;
    // Optional so that a skipped SetUp leaves them unconstructed.
    std::optional<testkit::FileServer> server_;
    std::optional<testkit::Process> tray_;
    int runs_ = 0;
};

// One run covers loading, icons and invoking. The command takes the server's menu name and icon
// index 0, and Archive takes index 3. Sweep is disabled for a file, and invoking Archive returns 0
// before the library reports it can unload.
TEST_F(EndToEndTest, TheMenuOfAFileOnTheServerDriveRunsAnAction) {
    int status = -1;
    const auto pictures = output_.path() / "icons";
    const auto lines = shellhost(
        {"--invoke", "Archive", "--icons-out", pictures.string(), "X:\\Docs\\a.txt"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: command state=Enabled "),
                                      HasSubstr(" title=\"Tarnfield Archive\" "),
                                      HasSubstr("/libtarnshell.so,0\" "))));
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: icon command "),
                                      HasSubstr("tarnshell-1.ico sizes=48x48,32x32,16x16"))));
    EXPECT_THAT(lines, Contains("shellhost: sub-commands 2"));
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: sub-command-1 state=Enabled "),
                                      HasSubstr(" title=\"Archive\" "),
                                      HasSubstr("/libtarnshell.so,3\" "))));
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: icon sub-command-1 "),
                                      HasSubstr("tarnshell-4.ico sizes=48x48,32x32,16x16"))));
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("shellhost: sub-command-2 state=Disabled "),
                                      HasSubstr(" title=\"Sweep\" icon=none"))));
    EXPECT_THAT(lines, Contains("shellhost: invoke \"Archive\" result=0x00000000"));
    EXPECT_THAT(lines, Contains("Triggered action \"Archive\""));
    EXPECT_THAT(lines, Contains("shellhost: DllCanUnloadNow S_OK"));
    for (const char* png : {"command-16.png", "command-48.png", "sub-command-1-32.png"}) {
        EXPECT_THAT(lines, Contains("shellhost: wrote " + (pictures / png).string()));
        EXPECT_TRUE(std::filesystem::exists(pictures / png)) << png;
    }

    // The request carries the path relative to the drive root: X:\Docs\a.txt is sent as
    // \Docs\a.txt.
    const auto requests = server_->request_lines();
    EXPECT_THAT(requests, Contains(AllOf(HasSubstr("\"type\":\"RunAction\""),
                                         HasSubstr("\"action\":\"Archive\""),
                                         HasSubstr(R"("relative_paths":["\\Docs\\a.txt"])"))));
}

TEST_F(EndToEndTest, ALocalDriveAndAnUnknownTitleShowNothing) {
    int status = -1;
    // C: is a mapped local drive, not a server drive, so the command is hidden with no
    // sub-commands and the run still exits 0.
    auto lines = shellhost({"C:\\b.txt"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(lines, Contains("shellhost: command state=Hidden"));
    EXPECT_THAT(lines, Contains("shellhost: sub-commands 0"));

    lines = shellhost({"--invoke", "Nothing", "X:\\Docs\\a.txt"}, &status);
    // Exit codes: 1 when --invoke names no sub-command, 2 when the host is given no arguments at
    // all.
    EXPECT_EQ(status, 1);
    EXPECT_THAT(lines, Contains("shellhost: no sub-command titled \"Nothing\""));
    lines = shellhost({}, &status);
    EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace tarnshell::testing
