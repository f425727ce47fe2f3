#pragma once
// Handing files, folders and URLs to the desktop, and the sink of change notices.
//
// shell_execute never runs a shell: the desktop's opener (xdg-open) gets the target as one
// argument, and an executable is started directly with its argument text split by shell-word
// rules (quotes and backslashes only; no expansion of any kind). Started programs are reaped
// by the layer; nothing waits for them.
//
// On Windows shell_execute is ShellExecuteA (no owner window, the bytes unchanged, empty
// parameters and directory as null, SW_SHOWNORMAL, its result not looked at; a plan's argv holds
// the file alone), and change_notify is SHChangeNotify with SHCNF_PATHW and prints nothing.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What shell_execute decided for one call. `argv` empty: nothing is run, `reason` says why.
struct ShellLaunch {
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    std::vector<std::string> argv;  // argv[0] is the program (an absolute path or "xdg-open")
    std::string working_directory;  // empty: the caller's
    std::string reason;             // why nothing runs, when argv is empty
};

// Decides what shell_execute(verb, file, parameters, directory) would run. Empty parameters and
// directory count as none. Verbs: open, explore, edit and runas open the target (runas gets
// no elevation here); print, find and properties have no equivalent and run nothing.
ShellLaunch plan_shell_execute(std::string_view verb, std::string_view file,
                               std::string_view parameters, std::string_view directory);

// Runs what plan_shell_execute decided, without waiting. Failures are not reported (a line
// on standard output names them).
void shell_execute(std::string_view verb, std::string_view file, std::string_view parameters,
                   std::string_view directory);

// While set, shell_execute hands each plan to the observer instead of starting anything.
// Set it before use and clear it (nullptr) when done.
using LaunchObserver = std::function<void(const ShellLaunch&)>;
void set_launch_observer(LaunchObserver observer);

enum class SplitError { UnterminatedQuote, TrailingBackslash };

// Splits `text` into words like a POSIX shell does, without expansion: blanks separate words,
// '...' keeps everything literally, "..." keeps everything but \" \\ \$ \` and \<newline>,
// and outside quotes a backslash keeps the next character literally.
std::expected<std::vector<std::string>, SplitError> split_shell_words(std::string_view text);

// Change notices for the file manager.
enum class ChangeKind { Create, Delete, UpdateItem };

// "CREATE", "DELETE", "UPDATEITEM".
std::string_view change_kind_name(ChangeKind kind);

// Prints "SHChangeNotify <KIND> <path>" and calls the observer, if any.
void change_notify(ChangeKind kind, std::string_view path);

using ChangeObserver = std::function<void(ChangeKind, const std::string&)>;
void set_change_observer(ChangeObserver observer);

}  // namespace platform
