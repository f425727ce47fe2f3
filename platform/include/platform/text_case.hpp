#pragma once
// The system's simple (one-to-one) upper-case mapping of Unicode code points.

namespace platform {

// The upper case of `c` by the system's simple case mapping; `c` itself when it has none.
// Linux: the C library's C.UTF-8 locale (ASCII only where that locale is missing). Windows:
// LCMapStringEx with the invariant locale's linguistic casing.
char32_t simple_upper_case(char32_t c);

}  // namespace platform
