#pragma once
// UTF-8: strict checking, decoding and encoding, and the lossy reading of arbitrary bytes.
//
// Well-formed means the Unicode definition: shortest forms only, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base {

// Whether `bytes` are well-formed UTF-8. Fast for long runs of ASCII.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::string_view text);

// Whether byte `index` of `text` begins a character, or is the end of the text. Looks at that
// one byte only: it is not a continuation byte.
constexpr bool is_char_boundary(std::string_view text, std::size_t index) {
    if (index >= text.size())
        return index == text.size();
    return (static_cast<unsigned char>(text[index]) & 0xC0U) != 0x80U;
}

// Decodes the character at byte `at` of `text` and moves `at` past it; nothing (and `at`
// unchanged) when the bytes there are not one well-formed character. `at` < text.size().
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

// Calls `f` with each code point of `text` in order; false when the text is not well-formed
// UTF-8, after `f` has seen the characters before the fault.
template <typename F>
bool for_each_code_point(std::string_view text, F&& f) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto cp = next_code_point(text, at);
        if (!cp)
            return false;
        f(*cp);
    }
    return true;
}

// The code points of well-formed UTF-8, or nothing.
std::optional<std::u32string> decode_utf8(std::string_view text);

// Appends the UTF-8 form of `cp`, which must be a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);
// The UTF-8 form of code points that are all Unicode scalar values.
std::string encode_utf8(std::u32string_view text);

// `bytes` taken as text: well-formed characters are kept, and each maximal part of an
// ill-formed sequence (the longest start of a well-formed sequence, or else one byte) becomes
// one U+FFFD. So "\xE2\x82" becomes one U+FFFD and "\xC0\xAF" two.
std::string lossy_utf8(std::span<const std::uint8_t> bytes);
std::string lossy_utf8(std::string_view bytes);

}  // namespace base
