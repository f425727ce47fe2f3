/*
 * Tests the log facility. log_line formats a record as bracketed date, time, level word and
 * location, followed by the message. LogFacility::start creates the folder, opens the file, and
 * begins the file anew when it is over the size limit. Each write goes to standard output and to
 * the file as one whole line, even when several threads write at once. The tests also check the
 * log folder and file name taken from AppConfig, and write_page_record, which turns the JSON
 * arguments of a page's log command into one record or into a rejection text.
 */
#include "log_facility.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "testkit/testkit.hpp"

namespace tarnmenu::testing {
namespace {

using Texts = std::vector<std::string>;

// Reads the size from the file system on each call; std::filesystem::file_size throws if the file
// is missing, so the test fails rather than seeing zero.
std::uintmax_t size_of(const std::filesystem::path& file) {
    return std::filesystem::file_size(file);
}

// Milliseconds are dropped, not rounded: a time of 13:07:09.999 prints as 13:07:09.
TEST(LogLine, FormatAndLevelWords) {
    using namespace std::chrono;
    const auto when =
        sys_days(year(2024) / 5 / 1) + hours(13) + minutes(7) + seconds(9) + milliseconds(999);
    EXPECT_EQ(log_line(when, LogLevel::Info, "webview::unknown", "load_data() called"),
              "[2024-05-01][13:07:09][INFO][webview::unknown] load_data() called");
    // A bare day gives the time 00:00:00. Each level maps to its upper-case word, and an empty
    // message still leaves the space after the location.
    const auto midnight = sys_days(year(1999) / 12 / 31);
    const std::pair<LogLevel, const char*> words[] = {
        {LogLevel::Error, "ERROR"}, {LogLevel::Warn, "WARN"},   {LogLevel::Info, "INFO"},
        {LogLevel::Debug, "DEBUG"}, {LogLevel::Trace, "TRACE"},
    };
    for (const auto& [level, word] : words) {
        EXPECT_EQ(log_line(midnight, level, "t", ""),
                  std::string("[1999-12-31][00:00:00][") + word + "][t] ");
    }
}

// A file of 40001 bytes is emptied at start, while one of exactly 40000 bytes and an empty one are
// kept and appended to, so only a size above 40000 starts the file anew.
TEST(LogFacility, SizeLimitIsTestedAtStart) {
    struct Case {
        std::uintmax_t existing;
        bool begun_anew;
    };
    const Case cases[] = {{40001, true}, {40000, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        testkit::TempDir dir;
        const auto file = dir.write_file("p.log", std::string(c.existing, 'x'));
        // Capturing standard output keeps the echoed records out of the test's own output; the
        // captured lines are read and dropped at the end of each case.
        testkit::StdoutCapture capture;
        auto log = LogFacility::start(dir.path(), "p.log");
        ASSERT_TRUE(log.has_value()) << log.error();
        EXPECT_EQ(size_of(file), c.begun_anew ? 0 : c.existing);
        (*log)->write(LogLevel::Info, "t", "m");
        // Only this line's length matters. The date and time fields have a fixed width, so any
        // INFO record with location t and message m adds this many bytes, newline included.
        const std::uintmax_t line = std::string("[2024-05-01][13:07:09][INFO][t] m\n").size();
        EXPECT_EQ(size_of(file), (c.begun_anew ? 0 : c.existing) + line);
        (void)capture.lines();
    }
}

TEST(LogFacility, EachRecordOnceOnStandardOutputAndOnceInTheFile) {
    testkit::TempDir dir;
    // Neither folder exists beforehand, so start must create both levels.
    const auto folder = dir.path() / "a" / "logs";  // created on start
    testkit::StdoutCapture capture;
    {
        auto log = LogFacility::start(folder, "Product.log");
        ASSERT_TRUE(log.has_value()) << log.error();
        EXPECT_EQ((*log)->file(), folder / "Product.log");
        (*log)->write(LogLevel::Error, "shell", "first");
        (*log)->write(LogLevel::Trace, "webview", "second");
    }
    const Texts out = capture.lines();
    const Texts in_file = testkit::read_lines(folder / "Product.log");
    // regex_match must match the whole text, so each line is exactly one record: date, time, one
    // of the two levels used, a word as location and a word as message.
    const std::regex line(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[(ERROR|TRACE)\]\[\w+\] \w+)");
    ASSERT_EQ(out.size(), 2U);
    // Both outputs hold the same lines in the same order, so each record appears once in each.
    EXPECT_EQ(out, in_file);
    for (const auto& text : out)
        EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_TRUE(out[0].ends_with("[ERROR][shell] first"));
    EXPECT_TRUE(out[1].ends_with("[TRACE][webview] second"));
}

// Three ways for start to fail: a folder under a plain file, a plain file given as the folder, and
// a folder standing where the log file should be.
TEST(LogFacility, FailsWhenTheFolderOrFileCannotBeHad) {
    testkit::TempDir dir;
    const auto blocker = dir.write_file("plain", "a file, not a folder");
    EXPECT_FALSE(LogFacility::start(blocker / "logs", "p.log").has_value());
    EXPECT_FALSE(LogFacility::start(blocker, "p.log").has_value());
    std::filesystem::create_directory(dir.path() / "p.log");  // the file's name is a folder
    EXPECT_FALSE(LogFacility::start(dir.path(), "p.log").has_value());
}

// Four threads each write 200 records with a 300-byte body, 800 lines in all. A line broken by
// another thread's write would change the count or would not end with "] " and the full body.
TEST(LogFacility, ThreadsWriteWholeLines) {
    testkit::TempDir dir;
    testkit::StdoutCapture capture;
    auto log = LogFacility::start(dir.path(), "p.log");
    ASSERT_TRUE(log.has_value()) << log.error();
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    const std::string body(300, 'b');
    {
        // The jthreads join when the vector leaves the scope, so all 800 writes are done before
        // the lines are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRecords; ++i)
                    (*log)->write(LogLevel::Debug, "t" + std::to_string(t), body);
            });
        }
    }
    const Texts out = capture.lines();
    const Texts in_file = testkit::read_lines(dir.path() / "p.log");
    EXPECT_EQ(out, in_file);
    ASSERT_EQ(in_file.size(), static_cast<std::size_t>(kThreads * kRecords));
    for (const auto& text : in_file)
        EXPECT_TRUE(text.ends_with("] " + body)) << text;
}

// The folder is the data home variable set here, joined with the app identifier and "logs".
TEST(LogFolder, UnderLocalApplicationData) {
    testkit::TempDir dir;
    const testkit::ScopedVariable data_home("XDG_DATA_HOME", dir.path().string());
    AppConfig config;
    const auto folder = log_folder(config);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, dir.path() / std::string(kAppIdentifier) / "logs");
    EXPECT_EQ(log_file_name(config), "File Explorer Menu for Tarnfield.log");
}

// Levels 1 to 5 map to TRACE through ERROR. An absent or null location gives the location webview,
// and file, line and keyValues are accepted but not written. Each rejection text names the
// argument and the command.
TEST(PageRecord, ReadsTheRecordOfAPage) {
    struct Case {
        const char* args;
        const char* written;  // the line's end, or nullptr when rejected
        const char* rejection = "";
    };
    const Case cases[] = {
        {R"({"level":3,"message":"load_data() called","location":"webview::unknown"})",
         "[INFO][webview::unknown] load_data() called"},
        {R"({"level":5,"message":"m"})", "[ERROR][webview] m"},
        {R"({"level":1,"message":"m","location":null,"file":"a.js","line":7,
             "keyValues":{"k":"v"}})",
         "[TRACE][webview] m"},
        {R"({"level":4,"message":"m","file":null,"line":null,"keyValues":null})",
         "[WARN][webview] m"},
        {R"({"message":"m"})", nullptr,
         "invalid args `level` for command `plugin:log|log`: command plugin:log|log missing "
         "required key level"},
        {R"({"level":6,"message":"m"})", nullptr,
         "invalid args `level` for command `plugin:log|log`: invalid value: integer `6`, "
         "expected a level from 1 (trace) to 5 (error)"},
        {R"({"level":"3","message":"m"})", nullptr,
         "invalid args `level` for command `plugin:log|log`: invalid type: string \"3\", "
         "expected an integer"},
        {R"({"level":3,"message":5})", nullptr,
         "invalid args `message` for command `plugin:log|log`: invalid type: integer `5`, "
         "expected a string"},
        {R"({"level":3,"message":"m","line":-1})", nullptr,
         "invalid args `line` for command `plugin:log|log`: invalid type: integer `-1`, "
         "expected an unsigned integer"},
        {R"({"level":3,"message":"m","keyValues":{"k":1}})", nullptr,
         "invalid args `keyValues` for command `plugin:log|log`: invalid type: integer `1`, "
         "expected a string"},
        {"[1]", nullptr,
         "invalid args for command `plugin:log|log`: invalid type: sequence, expected a map"},
    };
    testkit::TempDir dir;
    testkit::StdoutCapture capture;
    auto log = LogFacility::start(dir.path(), "p.log");
    ASSERT_TRUE(log.has_value()) << log.error();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Counting file lines before and after each call shows that an accepted record adds
        // exactly one line and a rejected one adds none.
        const auto before = testkit::read_lines(dir.path() / "p.log").size();
        const auto written = write_page_record(**log, c.args);
        const Texts lines = testkit::read_lines(dir.path() / "p.log");
        if (c.written != nullptr) {
            ASSERT_TRUE(written.has_value()) << written.error();
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_TRUE(lines.back().ends_with(c.written)) << lines.back();
        } else {
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error(), c.rejection);
            EXPECT_EQ(lines.size(), before);
        }
    }
    (void)capture.lines();
}

}  // namespace
}  // namespace tarnmenu::testing
