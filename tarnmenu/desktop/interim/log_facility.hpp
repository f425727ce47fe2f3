#pragma once
// Interim stand-in for the log facility until it lands; removed on merge.
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app_config.hpp"

namespace tarnmenu {
enum class LogLevel { Trace = 1, Debug, Info, Warn, Error };
class LogFacility {
  public:
    static std::expected<std::shared_ptr<LogFacility>, std::string> start(
        const std::filesystem::path& folder, std::string_view file_name);
    void write(LogLevel level, std::string_view target, std::string_view message);

  private:
    std::mutex mutex_;
    std::ofstream file_;
};
std::expected<std::filesystem::path, std::string> log_folder(const AppConfig& config);
std::expected<void, std::string> write_page_record(LogFacility& log, std::string_view args_json);
}  // namespace tarnmenu
