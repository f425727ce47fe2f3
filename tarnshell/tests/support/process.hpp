#pragma once
// Child processes for end-to-end tests: spawned with an argument vector, standard output and
// standard error written to a file.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnshell::testing {

class ChildProcess {
  public:
    // Starts `argv[0]` (a path) with `argv`; output goes to `output`.
    ChildProcess(std::vector<std::string> argv, std::filesystem::path output);
    ~ChildProcess();  // ends the process (SIGTERM) if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the process to end; its exit status, or -1.
    int wait();
    // Sends SIGTERM and waits.
    int terminate();
    // Waits until a line equal to `line` appears in the output; false after `limit`.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds limit) const;
    std::vector<std::string> lines() const;

  private:
    int pid_ = -1;
    std::filesystem::path output_;
};

}  // namespace tarnshell::testing
