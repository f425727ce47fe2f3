/*
 * Writes one line and its newline in a single fwrite, then flushes so the line shows at once.
 */
#include "platform/console.hpp"

#include <cstdio>
#include <string>

namespace platform {

void print_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace platform
