#include "platform/console.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Lines up to this size (line feed included) are put together on the stack.
constexpr std::size_t kShortLine = 1024;

void write_line(std::initializer_list<std::string_view> parts) {
    std::size_t size = 1;
    for (const std::string_view part : parts)
        size += part.size();
    std::array<char, kShortLine> short_text;
    std::string long_text;
    char* text = short_text.data();
    if (size > short_text.size()) {
        long_text.resize(size);
        text = long_text.data();
    }
    char* at = text;
    for (const std::string_view part : parts) {
        if (!part.empty())
            std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    *at = '\n';
    // One call puts the whole line into standard output's buffer; the C library passes it on
    // line by line to a terminal and in blocks otherwise.
    std::fwrite(text, 1, size, stdout);
#if defined(_WIN32)
    // The Windows C library has no line buffering (_IOLBF buffers fully): each line is passed
    // on at once, as a reader of a program's lines expects.
    std::fflush(stdout);
#endif
}

}  // namespace

void print_line(std::string_view line) {
    write_line({line});
}

void print_line(std::initializer_list<std::string_view> parts) {
    write_line(parts);
}

}  // namespace platform
