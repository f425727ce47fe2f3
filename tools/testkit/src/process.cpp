#include "testkit/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include "testkit/testkit.hpp"

extern char** environ;

namespace testkit {
namespace {

using namespace std::chrono_literals;

int exit_status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void add_redirect(posix_spawn_file_actions_t& actions, int fd, const Redirect& redirect) {
    switch (redirect.kind) {
        case Redirect::Kind::Inherit:
            break;
        case Redirect::Kind::Discard:
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            break;
        case Redirect::Kind::File:
            posix_spawn_file_actions_addopen(&actions, fd, redirect.file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case Redirect::Kind::Stdout:
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, fd);
            break;
    }
}

// The child's id, or -1 when it could not be started.
pid_t spawn(std::vector<std::string>& args, const Process::Options& options) {
    if (args.empty())
        return -1;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    add_redirect(actions, STDOUT_FILENO, options.out);
    add_redirect(actions, STDERR_FILENO, options.err);
    pid_t pid = -1;
    const int rc = options.search_path
                       ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

Process::Process(std::vector<std::string> argv, Options options) {
    if (options.out.kind == Redirect::Kind::File)
        output_ = options.out.file;
    pid_ = spawn(argv, options);
    if (pid_ <= 0)
        throw std::runtime_error("cannot start " + (argv.empty() ? std::string() : argv[0]));
}

Process::~Process() {
    if (running())
        terminate();
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        if (running())
            terminate();
        pid_ = std::exchange(other.pid_, -1);
        output_ = std::move(other.output_);
    }
    return *this;
}

void Process::signal(int signal) const {
    if (running())
        ::kill(pid_, signal);
}

std::optional<int> Process::poll() {
    if (!running())
        return -1;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0)
        return std::nullopt;
    pid_ = -1;
    return done > 0 ? exit_status(status) : -1;
}

int Process::wait() {
    if (!running())
        return -1;
    int status = 0;
    pid_t done = -1;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return done > 0 ? exit_status(status) : -1;
}

int Process::terminate(std::chrono::milliseconds grace) {
    if (!running())
        return -1;
    signal(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto status = poll())
            return *status;
        std::this_thread::sleep_for(5ms);
    }
    signal(SIGKILL);
    wait();
    return -1;
}

std::vector<std::string> Process::output_lines() const {
    return output_.empty() ? std::vector<std::string>() : read_lines(output_);
}

bool Process::wait_for_output_line(const std::string& line, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const auto now = output_lines();
        if (std::find(now.begin(), now.end(), line) != now.end())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

int run_process(std::vector<std::string> argv, Process::Options options) {
    const pid_t pid = spawn(argv, options);
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t done = -1;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return done > 0 ? exit_status(status) : -1;
}

}  // namespace testkit
