// Child processes of the test kit: exit statuses, where their output goes, and ending them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/close_range.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "testkit/testkit.hpp"

namespace testkit {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(RunProcess, GivesTheExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool search_path;
        int status;
    };
    const Case cases[] = {
        {"success", {"/bin/true"}, false, 0},
        {"failure", {"/bin/false"}, false, 1},
        {"found in PATH", {"true"}, true, 0},
        {"a bare name is not looked up", {"true"}, false, -1},
        {"missing program", {"/nonexistent/program"}, false, -1},
        {"no argument vector", {}, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_process(c.argv, {.search_path = c.search_path}), c.status);
    }
}

TEST(ProcessTest, WritesOutputWhereAskedAndEndsOnASignal) {
    TempDir dir;
    const auto out = dir.path() / "out.txt";
    // Arguments travel as they are: no shell splits or expands them.
    Process echo({"/bin/echo", "a  b", "$HOME"}, {.out = Redirect::to_file(out)});
    EXPECT_EQ(echo.wait(), 0);
    EXPECT_FALSE(echo.running());
    EXPECT_THAT(echo.output_lines(), ElementsAre("a  b $HOME"));

    // Standard error joins standard output.
    const auto both = dir.path() / "both.txt";
    Process ls({"/bin/ls", (dir.path() / "missing").string()},
               {.out = Redirect::to_file(both), .err = Redirect::to_stdout()});
    EXPECT_NE(ls.wait(), 0);
    EXPECT_THAT(ls.output_lines(), Not(IsEmpty()));

    Process sleeper({"/bin/sleep", "30"}, {.out = Redirect::discard()});
    EXPECT_EQ(sleeper.poll(), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sleeper.terminate(), -1);  // ended by SIGTERM
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(sleeper.running());
    EXPECT_EQ(sleeper.wait(), -1);

    EXPECT_THROW(Process({"/nonexistent/program"}), std::runtime_error);
}

// True once process `pid` has ended: gone, or a zombie that nobody has reaped yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const auto state = text.find(") ");
    return state != std::string::npos && text.size() > state + 2 && text[state + 2] == 'Z';
}

// Ignores SIGTERM and blocks it: both pass to a child through fork and exec.
void ignore_and_block_sigterm() {
    std::signal(SIGTERM, SIG_IGN);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
}

// A child never outlives the process that started it, however that one ends: a test that
// exits without its destructors, aborts, or is killed (as at a time-out) takes its children
// along, so no test run leaves servers behind. That holds also for a starter that ignores and
// blocks SIGTERM, the signal its children get when it ends.
TEST(ProcessDeathTest, AChildEndsWithTheProcessThatStartedIt) {
    struct Case {
        const char* name;
        std::function<void()> start;  // before the child is started
        std::function<void()> end;
        std::function<bool(int)> ended_so;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"exit without destructors", nothing, [] { std::exit(0); }, ::testing::ExitedWithCode(0)},
        {"abort", nothing, [] { std::abort(); }, ::testing::KilledBySignal(SIGABRT)},
        {"killed", nothing, [] { std::raise(SIGKILL); }, ::testing::KilledBySignal(SIGKILL)},
        {"exit with SIGTERM ignored and blocked", ignore_and_block_sigterm, [] { std::exit(0); },
         ::testing::ExitedWithCode(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto pid_file = dir.path() / "pid";
        EXPECT_EXIT(
            {
                // The sleeper must not hold the pipe on which the test waits for this process.
                close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
                c.start();
                Process sleeper({"/bin/sleep", "30"}, {.out = Redirect::discard()});
                std::ofstream(pid_file) << sleeper.pid() << std::endl;
                c.end();
            },
            c.ended_so, "");
        pid_t pid = 0;
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ended(pid)) << "sleep " << pid << " outlived the test that started it";
        if (!ended(pid))
            ::kill(pid, SIGKILL);
    }
}

}  // namespace
}  // namespace testkit
