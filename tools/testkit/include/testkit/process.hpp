#pragma once
// A child process for tests: started from an argument vector (never through a shell), its
// standard output and error inherited, discarded or written to files, and ended by a signal.
// A child never outlives the thread that started it: it gets SIGTERM when that thread ends, so
// a test process that returns, exits, aborts or is killed (a time-out) takes its servers along.
// Start a child that must live longer from a thread that does. The child starts with SIGTERM at
// its default action and unblocked, whatever its starter does with that signal.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// Where one standard stream of a child goes.
struct Redirect {
    enum class Kind { Inherit, Discard, File, Stdout };
    Kind kind = Kind::Inherit;
    std::filesystem::path file;

    static Redirect inherit() { return {}; }
    static Redirect discard() { return {Kind::Discard, {}}; }
    // Created or truncated.
    static Redirect to_file(std::filesystem::path file) { return {Kind::File, std::move(file)}; }
    // For standard error only: into whatever standard output is.
    static Redirect to_stdout() { return {Kind::Stdout, {}}; }
};

struct ProcessOptions {
    Redirect out = Redirect::inherit();
    Redirect err = Redirect::inherit();
    bool search_path = false;  // argv[0] is looked up in PATH instead of taken as a path
};

class Process {
  public:
    using Options = ProcessOptions;

    // Starts argv[0] with `argv`; std::runtime_error("cannot start <argv[0]>") when it cannot.
    explicit Process(std::vector<std::string> argv, Options options = {});
    ~Process();  // terminate() while the process has not been waited for
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // True until the process has been waited for.
    bool running() const { return pid_ > 0; }
    // The process id while it runs.
    pid_t pid() const { return pid_; }
    // Sends `signal` while the process runs.
    void signal(int signal) const;
    // The exit status once the process has ended (-1 when a signal ended it), without waiting.
    std::optional<int> poll();
    // Waits for the end; the exit status, or -1 when a signal ended it or it was waited for
    // before.
    int wait();
    // SIGTERM, then SIGKILL when it has not ended after `grace`; as wait().
    int terminate(std::chrono::milliseconds grace = std::chrono::seconds(5));

    // The lines of the file that standard output goes to (empty for other redirections).
    std::vector<std::string> output_lines() const;
    // Waits until a line equal to `line` appears in output_lines(); false after `limit`.
    bool wait_for_output_line(const std::string& line, std::chrono::milliseconds limit) const;

  private:
    pid_t pid_ = -1;
    std::filesystem::path output_;
};

// Runs `argv` to its end: its exit status, or -1 when it could not start or a signal ended it.
int run_process(std::vector<std::string> argv, Process::Options options = {});

}  // namespace testkit
