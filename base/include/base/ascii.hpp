#pragma once
// ASCII rules: letters and digits, case folding of the letters A to Z only (every other byte,
// non-ASCII bytes included, stays as it is), and whether bytes are ASCII at all.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

constexpr bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char to_ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char to_ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A copy of `text` with a to z upper-cased.
std::string to_ascii_upper(std::string_view text);

// Equal without regard to ASCII letter case: the same length, then byte by byte after folding.
bool equal_ignore_ascii_case(std::string_view a, std::string_view b);

// Whether no byte has its high bit set (true for no bytes).
bool is_ascii(std::span<const std::uint8_t> bytes);

}  // namespace base
