#include "testkit/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

// Points `fd` of the child where `redirect` says; false when a file cannot be opened. Runs
// between fork and exec, so it makes only async-signal-safe calls.
bool apply_redirect(int fd, const Redirect& redirect, const char* file) {
    int source = -1;
    switch (redirect.kind) {
        case Redirect::Kind::Inherit:
            return true;
        case Redirect::Kind::Discard:
            source = ::open("/dev/null", O_WRONLY);
            break;
        case Redirect::Kind::File:
            source = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case Redirect::Kind::Stdout:
            return ::dup2(STDOUT_FILENO, fd) >= 0;
    }
    if (source < 0)
        return false;
    const bool moved = ::dup2(source, fd) >= 0;
    ::close(source);
    return moved;
}

// Gives SIGTERM its default action and takes it out of the signal mask; false (errno set) when
// it cannot. Runs between fork and exec: async-signal-safe calls only.
bool default_sigterm() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigset_t term;
    return ::sigemptyset(&action.sa_mask) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigemptyset(&term) == 0 && ::sigaddset(&term, SIGTERM) == 0 &&
           ::sigprocmask(SIG_UNBLOCK, &term, nullptr) == 0;
}

// The files that argv[0] may name: itself, or with `search_path` and no slash in it, that name
// in each folder of PATH in order (an empty entry is the current folder), as execvp looks.
std::vector<std::string> candidates(const std::string& program, bool search_path) {
    if (!search_path || program.find('/') != std::string::npos)
        return {program};
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> files;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = folders.find(':', begin);
        const std::string folder = folders.substr(begin, end - begin);
        files.push_back((folder.empty() ? "." : folder) + "/" + program);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return files;
}

// Starts the child: its id, or -1 when it could not be started (no program, a file that cannot
// be run, a redirect that cannot be opened). The child gets SIGTERM when the thread that started
// it ends, which is when this process ends unless a thread of its own started it: so no test
// leaves a child behind, whether it returns, exits, aborts or is killed at a time-out.
pid_t spawn(std::vector<std::string>& args, const Process::Options& options) {
    if (args.empty())
        return -1;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::vector<std::string> files = candidates(args[0], options.search_path);
    const std::string out_file = options.out.file.string();
    const std::string err_file = options.err.file.string();

    // The child writes its errno here when it cannot start; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        int error = 0;
        // An ignored or blocked SIGTERM would stay so across exec and swallow the parent-death
        // signal: the child takes the default action, unblocked, before asking for the signal.
        // A parent that ended before the signal was asked for sent none: then end at once.
        if (!default_sigterm()) {
            error = errno;
        } else if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
            error = errno;
        } else if (::getppid() != parent) {
            ::_exit(127);
        } else if (!apply_redirect(STDOUT_FILENO, options.out, out_file.c_str()) ||
                   !apply_redirect(STDERR_FILENO, options.err, err_file.c_str())) {
            error = errno;
        } else {
            // As execvp: a file that is missing or may not be run there is looked for further
            // on; the error reported is the last other one, else that it was not found.
            error = ENOENT;
            for (const auto& file : files) {
                ::execve(file.c_str(), argv.data(), environ);
                const int failed = errno;
                if (failed != ENOENT && failed != ENOTDIR)
                    error = failed;
                if (failed != ENOENT && failed != ENOTDIR && failed != EACCES)
                    break;
            }
        }
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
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
