#pragma once
// UTF-16 and UTF-8 conversions. Both directions are strict: UTF-8 that is not well-formed, and
// UTF-16 with an unpaired surrogate, give nothing. NULs inside a text are kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

std::optional<std::u16string> to_utf16(std::string_view text);

std::optional<std::string> to_utf8(std::u16string_view text);

// The UTF-8 form of a NUL-terminated UTF-16 text; nothing for a null pointer.
std::optional<std::string> to_utf8(const char16_t* text);

// Writes `cp` as one or two units at `out` and returns how many; 0 (nothing written) for a
// surrogate or a value past U+10FFFF.
std::size_t write_utf16(char16_t* out, char32_t cp);

// The code point that `units` encode when they are exactly one: one unit that is no surrogate, or
// one surrogate pair; nothing otherwise.
std::optional<char32_t> single_code_point(std::u16string_view units);

}  // namespace base
