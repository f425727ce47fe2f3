#pragma once
// Diagnostic lines on standard output.

#include <string_view>

namespace platform {

// Writes `line` and a line feed to standard output as one write, then flushes, so that lines
// of several threads never interleave. A process without standard output drops the line.
void print_line(std::string_view line);

}  // namespace platform
