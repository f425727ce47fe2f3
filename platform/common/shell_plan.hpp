#pragma once
// Inside the platform layer: the start of every system's plan_shell_execute (shell.hpp).

#include <string>
#include <string_view>

#include "platform/shell.hpp"

namespace platform {

// The plan of the call as given, with nothing to run yet. A text that holds a NUL byte cannot
// reach any system call whole: such a plan is refused (its reason is set).
ShellLaunch plan_of_call(std::string_view verb, std::string_view file, std::string_view parameters,
                         std::string_view directory, std::string working_directory);

}  // namespace platform
