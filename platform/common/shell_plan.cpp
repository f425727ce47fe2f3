/*
 * Turns a shell_execute call into a ShellLaunch that holds the four texts and the working
 * directory as given, with its two other fields left empty. Only the four views are checked for
 * NUL bytes, and any one of them sets reason, which refuses the plan.
 */
#include "shell_plan.hpp"

#include <utility>

namespace platform {

ShellLaunch plan_of_call(std::string_view verb, std::string_view file, std::string_view parameters,
                         std::string_view directory, std::string working_directory) {
    ShellLaunch plan{std::string(verb),
                     std::string(file),
                     std::string(parameters),
                     std::string(directory),
                     {},
                     std::move(working_directory),
                     {}};
    const auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
    if (has_nul(verb) || has_nul(file) || has_nul(parameters) || has_nul(directory)) {
        plan.reason = "a text holds a NUL byte";
    }
    return plan;
}

}  // namespace platform
