#pragma once
// The tray program's log facility: the records of the shell, its libraries and the pages,
// each written once to standard output and once to the log file, one whole line per record:
//
//   [2024-05-01][13:07:09][INFO][webview::unknown] load_data() called
//
// Time stamps are UTC. The file's size is tested once, when the facility starts: a file larger
// than 40,000 bytes is begun anew, a smaller one appended to; it may grow past the limit while
// the program runs. The program's own modules print their diagnostic lines to standard output
// only and do not write here.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app_config.hpp"
#include "base/guarded.hpp"

namespace tarnmenu {

// The pages' scale: 1 trace to 5 error.
enum class LogLevel { Trace = 1, Debug, Info, Warn, Error };

inline constexpr std::uintmax_t kLogSizeLimit = 40000;

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_word(LogLevel level);

// One record's line, without the line break.
std::string log_line(std::chrono::system_clock::time_point when, LogLevel level,
                     std::string_view target, std::string_view message);

class LogFacility {
  public:
    // Creates `folder` when needed and opens folder/file_name for appending; a file larger
    // than kLogSizeLimit bytes is deleted first and begun anew. Fails with a text naming the
    // folder or the file when either cannot be had.
    static std::expected<std::shared_ptr<LogFacility>, std::string> start(
        const std::filesystem::path& folder, std::string_view file_name);

    ~LogFacility();
    LogFacility(const LogFacility&) = delete;
    LogFacility& operator=(const LogFacility&) = delete;

    // One record, stamped now: once to standard output and once to the file, each as one
    // whole line; the file is flushed at once. Any thread. A failed write is dropped.
    void write(LogLevel level, std::string_view target, std::string_view message);

    const std::filesystem::path& file() const { return path_; }

  private:
    LogFacility(std::filesystem::path path, std::FILE* file);

    std::filesystem::path path_;
    base::Guarded<std::FILE*> file_;
};

// The log folder: the user's local application data / the application identifier / "logs".
// Fails when the platform knows no local application-data folder.
std::expected<std::filesystem::path, std::string> log_folder(const AppConfig& config);

// The log file's name: the product name followed by ".log".
std::string log_file_name(const AppConfig& config);

// The target of a page record without a location.
inline constexpr std::string_view kPageLogTarget = "webview";
// The name under which the pages submit records.
inline constexpr std::string_view kPageLogCommand = "plugin:log|log";

// Writes the record that a page submitted: the arguments of plugin:log|log as a JSON object
// text, {level (1 to 5), message, location?, file?, line?, keyValues?}. The record's target
// is `location`, "webview" when none; file, line and key-value pairs are read but not part of
// the line. Fails with the rejection text of a page command when an argument is missing, of
// the wrong type, or the level is out of range; nothing is written then.
std::expected<void, std::string> write_page_record(LogFacility& log, std::string_view args_json);

}  // namespace tarnmenu
