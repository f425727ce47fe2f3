// Child processes of the test kit: exit statuses, where their output goes, and ending them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace testkit
