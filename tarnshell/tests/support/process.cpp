/*
 * Starts a program with posix_spawn, with its standard output and error sent to one file, then
 * waits for it, ends it with SIGTERM, or polls that file for a line. wait clears the stored pid,
 * so later calls to wait or terminate return -1 and the destructor does nothing more.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "testkit/testkit.hpp"

extern char** environ;

namespace tarnshell::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv, std::filesystem::path output)
    : output_(std::move(output)) {
    std::vector<char*> args;
    // args points into the strings of argv, which stay alive until posix_spawn has returned.
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The file is opened as descriptor 1 first and then copied to 2, so both streams land in the
    // one truncated file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0)
        terminate();
}

int ChildProcess::wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, 0);
    pid_ = -1;
    // A process ended by a signal also gives -1, including one that does not handle the SIGTERM
    // sent by terminate.
    if (done <= 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int ChildProcess::terminate() {
    if (pid_ > 0)
        kill(pid_, SIGTERM);
    return wait();
}

bool ChildProcess::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The whole file is read again every 20 ms, so a limit of 1000 ms means about 50 reads.
    while (std::chrono::steady_clock::now() < end) {
        const auto now = lines();
        if (std::find(now.begin(), now.end(), line) != now.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> ChildProcess::lines() const {
    return testkit::read_lines(output_);
}

}  // namespace tarnshell::testing
