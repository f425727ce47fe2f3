#pragma once
// What tests and benchmarks watch of a running tarnmenu: its pipe and its log file.

#include <filesystem>
#include <string_view>

namespace tarnmenu::desktop::testing {

// Whether a program serves the pipe of this process's runtime folder: one Echo answered.
bool pipe_answers();

// The program's log file under the local application-data folder `data_dir`.
std::filesystem::path program_log_file(const std::filesystem::path& data_dir);

// Whether a line of `file` contains `text`.
bool file_has(const std::filesystem::path& file, std::string_view text);

}  // namespace tarnmenu::desktop::testing
