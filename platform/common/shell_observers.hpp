#pragma once
// Inside the platform layer: the observers of shell_execute and change_notify (shell.hpp), which
// every system's shell.cpp consults.

#include <string_view>

#include "platform/shell.hpp"

namespace platform {

// Hands `plan` to the launch observer when one is set; true when it did (nothing is started).
bool observe_launch(const ShellLaunch& plan);
// Hands the notice to the change observer, if one is set.
void observe_change(ChangeKind kind, std::string_view path);

}  // namespace platform
