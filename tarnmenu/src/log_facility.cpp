/*
 * Formats log records as one-line texts and writes each through a LogFacility, which owns a file
 * opened for appending behind a lock. start prepares the folder, begins an oversized file anew,
 * and opens the file. log_folder and log_file_name derive where the file lives from the app
 * configuration. write_page_record checks a page's log arguments with PageArgs before any record
 * is written.
 */
#include "log_facility.hpp"

#include <cstdio>
#include <system_error>

#include "base/try.hpp"
#include "page_args.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace tarnmenu {
namespace {

std::string two_digits(unsigned value) {
    // Only the last two decimal digits are kept: 7 gives "07" and 123 gives "23". That is enough
    // for months, days, hours, minutes and seconds.
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string_view level_word(LogLevel level) {
    switch (level) {
        case LogLevel::Trace:
            return "TRACE";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    // Reached only for a value outside the named levels, such as one cast from an integer.
    return "INFO";
}

std::string log_line(std::chrono::system_clock::time_point when, LogLevel level,
                     std::string_view target, std::string_view message) {
    using namespace std::chrono;
    // when minus the start of its day is the time of day. Flooring it to seconds drops the
    // fraction, so 13:07:09.8 prints as 13:07:09.
    const auto day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(floor<seconds>(when - day));
    const int year = static_cast<int>(date.year());
    char year_text[16];
    // Years are padded to four digits, so 987 prints as "0987".
    std::snprintf(year_text, sizeof year_text, "%04d", year);

    std::string line;
    line.reserve(32 + target.size() + message.size());
    line.append("[").append(year_text).append("-");
    line.append(two_digits(static_cast<unsigned>(date.month()))).append("-");
    line.append(two_digits(static_cast<unsigned>(date.day()))).append("][");
    line.append(two_digits(static_cast<unsigned>(time.hours().count()))).append(":");
    line.append(two_digits(static_cast<unsigned>(time.minutes().count()))).append(":");
    line.append(two_digits(static_cast<unsigned>(time.seconds().count()))).append("][");
    line.append(level_word(level)).append("][").append(target).append("] ").append(message);
    return line;
}

std::expected<std::shared_ptr<LogFacility>, std::string> LogFacility::start(
    const std::filesystem::path& folder, std::string_view file_name) {
    std::error_code error;
    // An existing folder is no error. The is_directory test catches a path that exists but is a
    // file.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return std::unexpected("cannot create the log folder " + folder.string() + ": " +
                               (error ? error.message() : std::string("not a folder")));
    }
    const std::filesystem::path path = folder / std::filesystem::path(std::string(file_name));
    // A missing file sets error, so nothing is removed and the open below creates the file. A
    // 40,001-byte file is removed, while one of exactly 40,000 bytes is appended to.
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kLogSizeLimit) {
        std::filesystem::remove(path, error);
        if (error) {
            return std::unexpected("cannot begin the log file " + path.string() +
                                   " anew: " + error.message());
        }
    }
    std::FILE* file = platform::open_for_append(path);
    if (file == nullptr) {
        return std::unexpected("cannot open the log file " + path.string());
    }
    // The constructor is private, which is why new is used here rather than make_shared.
    return std::shared_ptr<LogFacility>(new LogFacility(path, file));
}

LogFacility::LogFacility(std::filesystem::path path, std::FILE* file)
    : path_(std::move(path)), file_(file) {}

LogFacility::~LogFacility() {
    // The file is closed while the lock is held, and the pointer is cleared.
    file_.with_locked([](std::FILE*& file) {
        std::fclose(file);
        file = nullptr;
    });
}

void LogFacility::write(LogLevel level, std::string_view target, std::string_view message) {
    // The line is stamped and formatted before the lock is taken, so the lock covers only the
    // output. Two threads may therefore write their lines in a different order from their stamps.
    std::string line = log_line(std::chrono::system_clock::now(), level, target, message);
    file_.with_locked([&](std::FILE* file) {
        // Under the lock, so that standard output and the file show the records in one order.
        platform::print_line(line);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    });
}

std::expected<std::filesystem::path, std::string> log_folder(const AppConfig& config) {
    auto data = platform::local_app_data();
    if (!data)
        return std::unexpected(data.error().message());
    return *data / config.identifier / "logs";
}

std::string log_file_name(const AppConfig& config) {
    return config.product_name.value_or(std::string{}) + ".log";
}

std::expected<void, std::string> write_page_record(LogFacility& log, std::string_view args_json) {
    // Arguments are read in the order level, message, location, file, line, keyValues, and the
    // first failure is returned. The record is written only after all of them pass.
    auto args = TARN_TRY(PageArgs::parse(kPageLogCommand, args_json));
    auto level = TARN_TRY(args.integer("level"));
    // The range is taken from the enum's bounds, 1 to 5, so a level of 0 or 6 is rejected under
    // the key "level".
    if (level < static_cast<std::int64_t>(LogLevel::Trace) ||
        level > static_cast<std::int64_t>(LogLevel::Error)) {
        return std::unexpected(args.reject("level", "invalid value: integer `" +
                                                        std::to_string(level) +
                                                        "`, expected a level from 1 (trace) "
                                                        "to 5 (error)"));
    }
    auto message = TARN_TRY(args.text("message"));
    auto location = TARN_TRY(args.optional_text("location"));
    // Read so that a page learns of a wrong type; the line does not show them.
    TARN_TRY(args.optional_text("file"));
    TARN_TRY(args.optional_unsigned("line"));
    TARN_TRY(args.optional_text_map("keyValues"));
    // For example, {"level":4,"message":"x"} writes a WARN line with the target "webview".
    log.write(static_cast<LogLevel>(level), location.value_or(std::string(kPageLogTarget)),
              message);
    return {};
}

}  // namespace tarnmenu
