/*
 * Turns a shell-execute style request (verb, file, parameters, folder) into a ShellLaunch plan,
 * then either starts it with posix_spawn or reports why nothing started. plan_shell_execute only
 * decides: it checks the texts and the verb, finds the file through PATH or the drive map, and
 * then either runs an executable directly with its parameters split into words or hands the target
 * to xdg-open. shell_execute takes the plan and gives it to the launch observer if one is set;
 * otherwise it spawns the plan. change_notify prints a line and forwards the change to its own
 * observer. Both observers share one mutex: each is copied under the lock and called after the
 * lock is released.
 */
#include "platform/shell.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/ascii.hpp"
#include "platform/console.hpp"
#include "platform/drives.hpp"
#include "platform/io_error.hpp"

extern char** environ;

namespace platform {
namespace {

// Callers copy an observer under this lock and call the copy after unlocking, so an observer may
// itself call a setter without deadlocking on this non-recursive mutex.
std::mutex g_observer_mutex;
LaunchObserver g_launch_observer;
ChangeObserver g_change_observer;

// A URL: a scheme of at least two characters, then ':'. One letter and ':' is a drive.
bool is_url(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2 || !base::is_ascii_alpha(text[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!base::is_ascii_alpha(c) && !base::is_ascii_digit(c) && c != '+' && c != '-' &&
            c != '.') {
            return false;
        }
    }
    return true;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked up in the absolute folders of PATH only.
std::string find_in_path(std::string_view name) {
    // A missing PATH finds nothing. Empty and relative entries are skipped, so the current folder
    // is never searched. With PATH "bin::/usr/bin", only /usr/bin is tried.
    const char* path_env = std::getenv("PATH");
    if (path_env == nullptr)
        return {};
    std::string_view dirs = path_env;
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // With no colon left, substr(0, npos) has already taken the rest, and emptying dirs ends
        // the loop.
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/')
            continue;
        std::string candidate(dir);
        candidate.push_back('/');
        candidate.append(name);
        if (is_executable_file(candidate))
            return candidate;
    }
    return {};
}

// The native form of a file or folder text: a mapped drive path, an absolute path, or empty.
std::string native_target(std::string_view text) {
    // Empty text and any text that native_path cannot map both give an empty result, which the
    // caller reports as not found.
    if (text.empty())
        return {};
    if (auto native = native_path(text))
        return *native;
    return {};
}

void spawn(const ShellLaunch& plan) {
    // The pointers point into plan.argv, so the plan must stay alive until the spawn call returns.
    std::vector<char*> argv;
    argv.reserve(plan.argv.size() + 1);
    for (const auto& arg : plan.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!plan.working_directory.empty()) {
        // The child changes folder before it executes, so the parent's own working folder is never
        // touched.
        posix_spawn_file_actions_addchdir_np(&actions, plan.working_directory.c_str());
    }
    // The child starts with default signal handling and an empty mask, in a session of its own.
    sigset_t empty_mask;
    sigset_t default_signals;
    sigemptyset(&empty_mask);
    sigemptyset(&default_signals);
    // Dispositions set to ignore are inherited across exec, so these two signals are reset for the
    // child in case this process ignores them.
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &empty_mask);
    posix_spawnattr_setsigdefault(&attr, &default_signals);
    // With SETSID the child leads a new session that has no controlling terminal, so signals sent
    // from the terminal to this process do not reach it.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    // A plan's first word is either "xdg-open" or an absolute target, so only the opener is looked
    // up through PATH. The caller makes sure argv is not empty.
    const bool search = plan.argv.front().find('/') == std::string::npos;
    // The spawn functions return an error number directly rather than setting errno.
    const int rc = search ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        print_line("shell_execute: cannot start " + plan.argv.front() + ": " + system_message(rc));
        return;
    }
    // Reap the child whenever it ends, so that it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

// On every return, either argv holds the command and reason is empty, or argv is empty and reason
// says why. Each rejection below returns before argv is filled.
ShellLaunch plan_shell_execute(std::string_view verb, std::string_view file,
                               std::string_view parameters, std::string_view directory) {
    ShellLaunch plan{std::string(verb),
                     std::string(file),
                     std::string(parameters),
                     std::string(directory),
                     {},
                     {},
                     {}};
    const auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
    // The texts become C strings for stat and spawn, where an embedded NUL would silently cut them
    // short.
    if (has_nul(verb) || has_nul(file) || has_nul(parameters) || has_nul(directory)) {
        plan.reason = "a text holds a NUL byte";
        return plan;
    }
    if (verb == "print" || verb == "find" || verb == "properties") {
        plan.reason = "no desktop equivalent of the verb " + plan.verb;
        return plan;
    }
    // The four accepted verbs all take the same path below; none of them changes what is run.
    if (verb != "open" && verb != "explore" && verb != "edit" && verb != "runas") {
        plan.reason = "unknown verb " + plan.verb;
        return plan;
    }
    if (file.empty()) {
        plan.reason = "no file";
        return plan;
    }
    // URLs are checked before any path lookup, so "mailto:x" goes to the opener unchanged and with
    // no existence check.
    if (is_url(file)) {
        plan.argv = {"xdg-open", std::string(file)};
        return plan;
    }
    std::string target;
    // A bare name that has no slash, backslash or colon is looked up only in PATH, so "notes.txt"
    // in the current folder is not found. Everything else goes through the drive map or is an
    // absolute path.
    if (file.find('/') == std::string_view::npos && file.find('\\') == std::string_view::npos &&
        file.find(':') == std::string_view::npos) {
        target = find_in_path(file);
    } else {
        target = native_target(file);
    }
    struct stat st {};
    // stat follows links, so a link to an existing target counts as found.
    if (target.empty() || target.front() != '/' || ::stat(target.c_str(), &st) != 0) {
        plan.reason = "not found: " + plan.file;
        return plan;
    }
    if (!is_directory(target) && is_executable_file(target)) {
        // The parameters are split as a POSIX shell would split them, without expansion. For
        // example, "-a 'b c'" gives argv {target, "-a", "b c"}.
        auto words = split_shell_words(parameters);
        if (!words) {
            plan.reason = "parameters that do not split into words";
            return plan;
        }
        plan.argv.push_back(target);
        for (auto& word : *words)
            plan.argv.push_back(std::move(word));
        if (!directory.empty()) {
            // The folder must map to a native path. Its existence is not tested here.
            plan.working_directory = native_target(directory);
            if (plan.working_directory.empty()) {
                plan.argv.clear();
                plan.reason = "no such directory: " + plan.directory;
            }
        }
        return plan;
    }
    // A folder or a document: the desktop's opener, which gets no parameters.
    plan.argv = {"xdg-open", target};
    return plan;
}

void shell_execute(std::string_view verb, std::string_view file, std::string_view parameters,
                   std::string_view directory) {
    // The plan is built even when an observer will receive it, so the observer sees rejected plans
    // together with their reasons.
    const ShellLaunch plan = plan_shell_execute(verb, file, parameters, directory);
    LaunchObserver observer;
    {
        std::lock_guard lock(g_observer_mutex);
        observer = g_launch_observer;
    }
    if (observer) {
        observer(plan);
        return;
    }
    if (plan.argv.empty()) {
        print_line("shell_execute: nothing started (" + plan.reason + ")");
        return;
    }
    spawn(plan);
}

void set_launch_observer(LaunchObserver observer) {
    std::lock_guard lock(g_observer_mutex);
    // Setting an empty function brings back real spawning.
    g_launch_observer = std::move(observer);
}

std::expected<std::vector<std::string>, SplitError> split_shell_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Only these three characters separate words, so a carriage return stays part of a word.
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        // Setting this before the quote cases lets '' or "" produce one empty word.
        in_word = true;
        if (c == '\\') {
            if (i + 1 >= text.size())
                return std::unexpected(SplitError::TrailingBackslash);
            if (text[i + 1] != '\n')
                word.push_back(text[i + 1]);
            i += 2;
        } else if (c == '\'') {
            const auto end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                return std::unexpected(SplitError::UnterminatedQuote);
            word.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::unexpected(SplitError::UnterminatedQuote);
                const char d = text[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                // Other backslashes inside double quotes stay literal. A backslash as the last
                // character is kept, and the loop then reports an unterminated quote.
                if (d == '\\' && i + 1 < text.size()) {
                    const char e = text[i + 1];
                    if (e == '"' || e == '\\' || e == '$' || e == '`') {
                        word.push_back(e);
                        i += 2;
                        continue;
                    }
                    if (e == '\n') {
                        i += 2;
                        continue;
                    }
                }
                word.push_back(d);
                ++i;
            }
        } else {
            word.push_back(c);
            ++i;
        }
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

std::string_view change_kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Create:
            return "CREATE";
        case ChangeKind::Delete:
            return "DELETE";
        case ChangeKind::UpdateItem:
            return "UPDATEITEM";
    }
    // Reached only by a value outside the three enumerators.
    return "UPDATEITEM";
}

// The line is printed before the observer runs, and the observer gets its own copy of the path.
void change_notify(ChangeKind kind, std::string_view path) {
    std::string line = "SHChangeNotify ";
    line.append(change_kind_name(kind));
    line.push_back(' ');
    line.append(path);
    print_line(line);
    ChangeObserver observer;
    {
        std::lock_guard lock(g_observer_mutex);
        observer = g_change_observer;
    }
    if (observer)
        observer(kind, std::string(path));
}

void set_change_observer(ChangeObserver observer) {
    std::lock_guard lock(g_observer_mutex);
    g_change_observer = std::move(observer);
}

}  // namespace platform
