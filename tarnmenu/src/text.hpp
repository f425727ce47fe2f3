#pragma once
// UTF-8 and UTF-16 helpers for texts that cross the program's edges.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnmenu {

// Whether byte `index` of `text` begins a character (or is the end of the text).
inline bool is_char_boundary(std::string_view text, std::size_t index) {
    if (index >= text.size())
        return index == text.size();
    return (static_cast<unsigned char>(text[index]) & 0xC0U) != 0x80U;
}

// The code points of well-formed UTF-8, or nothing.
std::optional<std::u32string> decode_utf8(std::string_view text);
// UTF-16 of well-formed UTF-8, or nothing.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);
// UTF-8 of UTF-16; an unpaired surrogate gives nothing.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);
// UTF-8 of code points (all valid scalar values).
std::string encode_utf8(std::u32string_view text);

}  // namespace tarnmenu
