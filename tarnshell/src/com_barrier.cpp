#include "com_barrier.hpp"

#include "platform/console.hpp"

namespace tarnshell {

void log_com_failure(std::string_view method, std::string_view reason) noexcept {
    try {
        platform::print_line({method, " failed: ", reason});
    } catch (...) {
        // Out of memory for the line too: the result still tells the caller.
    }
}

}  // namespace tarnshell
