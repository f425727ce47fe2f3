/*
 * Tests the shell helpers: verb parsing, splitting parameter text into words with no shell
 * expansion, how plan_shell_execute turns a verb and a drive-letter path into an argv, a real
 * spawn that checks the arguments arrive intact, and the observers that receive launch plans and
 * change notices. The launch and change observers are process-wide. Each test that sets one resets
 * it to nullptr, and the spawn test clears it first so a real process starts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell.hpp"
#include "shellutils.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

using Words = std::vector<std::string>;

// Matching is on the whole word, folding ASCII case only. Extra letters, an inner space, the empty
// string and words with non-ASCII bytes all give nullopt. verb_text gives the lowercase form.
TEST(ParseShellVerb, AsciiCaseOnly) {
    struct Case {
        std::string word;
        std::optional<ShellVerb> verb;
    };
    const Case cases[] = {
        {"open", ShellVerb::Open},
        {"OPEN", ShellVerb::Open},
        {"Open", ShellVerb::Open},
        {"runas", ShellVerb::RunAs},
        {"RUNAS", ShellVerb::RunAs},
        {"Properties", ShellVerb::Properties},
        {"edit", ShellVerb::Edit},
        {"explore", ShellVerb::Explore},
        {"find", ShellVerb::Find},
        {"print", ShellVerb::Print},
        {"opens", std::nullopt},
        {"run as", std::nullopt},
        {"", std::nullopt},
        {"\xC3\x96PEN", std::nullopt},  // ÖPEN
        {"op\xC3\xA9n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_shell_verb(c.word), c.verb) << c.word;
    EXPECT_EQ(verb_text(ShellVerb::RunAs), "runas");
}

TEST(SplitShellWords, QuotesAndBackslashesWithoutExpansion) {
    struct Case {
        std::string text;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"two words\" 'single $(x)'", {"two words", "single $(x)"}},
        {"a\\ b", {"a b"}},
        {"\"q\\\"uote\\\\ \\n\"", {"q\"uote\\ \\n"}},
        {"$(rm -rf /) ; `id` $HOME", {"$(rm", "-rf", "/)", ";", "`id`", "$HOME"}},
        {"pre\"mid\"'post'", {"premidpost"}},
        {"''", {""}},
    };
    for (const auto& c : cases) {
        auto words = platform::split_shell_words(c.text);
        ASSERT_TRUE(words.has_value()) << c.text;
        EXPECT_EQ(*words, c.words) << c.text;
    }
    // An open quote of either kind, or a backslash with nothing after it, is an error rather than
    // a partial word list.
    EXPECT_EQ(platform::split_shell_words("\"open").error(),
              platform::SplitError::UnterminatedQuote);
    EXPECT_EQ(platform::split_shell_words("'open").error(),
              platform::SplitError::UnterminatedQuote);
    EXPECT_EQ(platform::split_shell_words("end\\").error(),
              platform::SplitError::TrailingBackslash);
}

// A temp folder mapped as X: holds an executable script, a text file and a subfolder. owner_all
// sets the execute bit on tool.sh, which the plan uses to run it directly instead of through
// xdg-open.
class ShellPlan : public ::testing::Test {
  protected:
    void SetUp() override {
        tool_ = dir_.write_file("tool.sh", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(tool_, std::filesystem::perms::owner_all);
        dir_.write_file("notes.txt", "x");
        std::filesystem::create_directory(dir_.path() / "folder");
        drives_.add('x', dir_.path());
    }
    testkit::TempDir dir_;
    testkit::DriveMap drives_;
    std::filesystem::path tool_;
};

// X: paths become paths under root, so "X:\\folder" maps to root + "/folder". URLs, folders and
// documents go to xdg-open, and parameters are dropped for documents. Executables run directly
// with their parameters split into words. A bare name is looked up on PATH.
TEST_F(ShellPlan, WhatEachTargetRuns) {
    const std::string root = dir_.path().string();
    struct Case {
        std::string verb, file, parameters, directory;
        Words argv;
    };
    const Case cases[] = {
        {"open",
         "https://example.com/a?b=1;c",
         "",
         "",
         {"xdg-open", "https://example.com/a?b=1;c"}},
        {"explore", "X:\\folder", "", "", {"xdg-open", root + "/folder"}},
        {"edit", "X:\\notes.txt", "--ignored", "", {"xdg-open", root + "/notes.txt"}},
        {"open", "X:\\tool.sh", "", "", {root + "/tool.sh"}},
        {"runas", "X:\\tool.sh", "a 'b c' $(id)", "", {root + "/tool.sh", "a", "b c", "$(id)"}},
        {"open", "sh", "-c x", "", {"/usr/bin/sh", "-c", "x"}},
        {"print", "X:\\notes.txt", "", "", {}},
        {"find", "X:\\folder", "", "", {}},
        {"properties", "X:\\notes.txt", "", "", {}},
        {"open", "X:\\missing.exe", "", "", {}},
        {"open", "", "", "", {}},
        {"open", "X:\\tool.sh", "\"unterminated", "", {}},
        {"open", std::string("X:\\tool.sh\0x", 12), "", "", {}},
        {"open", "relative\\thing.exe", "", "", {}},
    };
    // Print, find and properties, a missing file, an empty file, an unterminated quote in the
    // parameters, a NUL inside the file name (the 12-byte string keeps "\0x") and a relative path
    // all plan no argv.
    for (const auto& c : cases) {
        const auto plan = platform::plan_shell_execute(c.verb, c.file, c.parameters, c.directory);
        // PATH may find sh in /bin or /usr/bin; compare the name only for that case.
        if (c.file == "sh" && !plan.argv.empty()) {
            EXPECT_EQ(std::filesystem::path(plan.argv[0]).filename(), "sh");
            EXPECT_EQ(Words(plan.argv.begin() + 1, plan.argv.end()), (Words{"-c", "x"}));
            continue;
        }
        EXPECT_EQ(plan.argv, c.argv) << c.verb << " " << c.file;
        if (c.argv.empty()) {
            // An empty argv must come with a non-empty reason.
            EXPECT_FALSE(plan.reason.empty());
        }
    }
    // A directory given as a drive path is translated the same way into working_directory.
    const auto in_folder = platform::plan_shell_execute("open", "X:\\tool.sh", "", "X:\\folder");
    EXPECT_EQ(in_folder.working_directory, root + "/folder");
}

// The script name contains a space. The script writes each argument on its own line to a .tmp file
// and renames it, so the file appears only once it is complete.
TEST_F(ShellPlan, SpawnedProgramGetsItsArgumentsIntact) {
    const auto out = dir_.path() / "args.txt";
    const auto script = dir_.write_file(
        "write args.sh",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT_FILE\".tmp\n"
        "mv \"$OUT_FILE\".tmp \"$OUT_FILE\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("OUT_FILE", out.c_str(), 1);
    // With no observer set, shell_execute actually starts the script instead of reporting the
    // plan.
    platform::set_launch_observer(nullptr);
    shell_execute(ShellVerb::Open, "X:\\write args.sh",
                  std::string("'a b' \"c;d\" '$(touch pwned)' `id` \\$HOME"), std::nullopt);
    // This polls for up to 5 s (500 × 10 ms) for the renamed file.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Shell metacharacters must arrive as literal words. Also, no "pwned" file may appear, which
    // shows no shell evaluated $(touch pwned).
    EXPECT_EQ(testkit::read_lines(out), (Words{"a b", "c;d", "$(touch pwned)", "`id`", "$HOME"}));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pwned"));
    ::unsetenv("OUT_FILE");
}

// The observer receives each plan, including print on doc.txt, whose argv is empty. Parameters and
// a directory given as nullopt arrive as empty strings.
TEST(ShellExecute, OptionalTextsArriveEmptyAndObserverReplacesSpawning) {
    std::vector<platform::ShellLaunch> seen;
    platform::set_launch_observer([&](const platform::ShellLaunch& plan) { seen.push_back(plan); });
    shell_execute(ShellVerb::Open, "https://example.com", std::nullopt, std::nullopt);
    shell_execute(ShellVerb::Print, "doc.txt", std::string(""), std::string("X:\\"));
    platform::set_launch_observer(nullptr);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].verb, "open");
    EXPECT_EQ(seen[0].parameters, "");
    EXPECT_EQ(seen[0].directory, "");
    EXPECT_EQ(seen[1].verb, "print");
    EXPECT_EQ(seen[1].directory, "X:\\");
    EXPECT_TRUE(seen[1].argv.empty());
}

// Each notice reaches the observer as a kind and a path, and is also printed to stdout as
// "SHChangeNotify KIND path". An empty path is still notified, which leaves a trailing space in
// the printed line.
TEST(ChangeNotices, KindsPathsAndNulRules) {
    std::vector<std::pair<platform::ChangeKind, std::string>> seen;
    platform::set_change_observer(
        [&](platform::ChangeKind kind, const std::string& path) { seen.emplace_back(kind, path); });
    testkit::StdoutCapture capture;
    notify_item_created("X:\\new.txt");
    notify_item_deleted("X:\\old.txt");
    notify_item_updated("");
    notify_item_updated(std::string("X:\\a\0b", 6));   // NUL inside: not notified
    notify_item_updated(std::string("X:\\end\0", 7));  // NUL at the end: dropped
    // Stdout lines are taken before the observer is cleared, so both records cover the same five
    // calls.
    const auto lines = capture.lines();
    platform::set_change_observer(nullptr);
    using K = platform::ChangeKind;
    const std::vector<std::pair<K, std::string>> expected{{K::Create, "X:\\new.txt"},
                                                          {K::Delete, "X:\\old.txt"},
                                                          {K::UpdateItem, ""},
                                                          {K::UpdateItem, "X:\\end"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(lines,
              (Words{"SHChangeNotify CREATE X:\\new.txt", "SHChangeNotify DELETE X:\\old.txt",
                     "SHChangeNotify UPDATEITEM ", "SHChangeNotify UPDATEITEM X:\\end"}));
}

}  // namespace
}  // namespace tarnmenu
