#include "platform/console.hpp"

#include <cstdio>
#include <string>

namespace platform {

void print_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    // One call puts the whole line into standard output's buffer; the C library passes it on
    // line by line to a terminal and in blocks otherwise.
    std::fwrite(text.data(), 1, text.size(), stdout);
#if defined(_WIN32)
    // The Windows C library has no line buffering (_IOLBF buffers fully): each line is passed
    // on at once, as a reader of a program's lines expects.
    std::fflush(stdout);
#endif
}

}  // namespace platform
