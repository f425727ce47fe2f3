#include "com_barrier.hpp"

#include <string>

#include "platform/console.hpp"

namespace tarnshell {

void log_com_failure(std::string_view method, std::string_view reason) noexcept {
    try {
        std::string line(method);
        line.append(" failed: ").append(reason);
        platform::print_line(line);
    } catch (...) {
        // Out of memory for the line too: the result still tells the caller.
    }
}

}  // namespace tarnshell
