#pragma once
// Diagnostic lines on standard output.

#include <initializer_list>
#include <string_view>

namespace platform {

// Writes `line` and a line feed to standard output in one call, so that lines of several
// threads never interleave. Standard output keeps the C library's buffering (by line on a
// terminal, by block otherwise); a program that reports as it goes sets line buffering, and
// one that ends abruptly flushes first. On Windows, whose C library buffers fully or not at all,
// every line is flushed. A process without standard output drops the line.
void print_line(std::string_view line);

// The same for the line made of `parts` one after another, which callers need not join first.
void print_line(std::initializer_list<std::string_view> parts);

}  // namespace platform
