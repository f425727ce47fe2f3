/*
 * Converts text between UTF-8 and UTF-16 with strict checks: a UTF-8 decoder accepts only
 * shortest-form sequences of scalar values, and a UTF-16 reader accepts only properly paired
 * surrogates. Any invalid input makes the whole conversion return nothing, not a partial text.
 * Both directions go through code points: to_utf16 splits those above the Basic Multilingual Plane
 * into surrogate pairs, and to_utf8 joins pairs before encoding.
 */
#include "wide_text.hpp"

#include <cstdint>

namespace tarnshell {
namespace {

// Decodes one code point from the front of `text`, advancing `at`; nothing when the bytes are
// not a shortest-form UTF-8 sequence of a Unicode scalar value.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Precondition: at < text.size(). Every caller's loop ensures this.
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // No underflow here, since at < text.size(). A sequence cut short by the end of the text fails
    // rather than reading past it.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Example: C3 A9 gives 0x03 from the lead, then (0x03 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms such as C0 80 decode to 0, below the minimum of 0x80, and are refused. So are
    // values past U+10FFFF and encoded surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    at += length;
    return value;
}

void append_utf8(std::string& out, char32_t cp) {
    const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<std::u16string> to_utf16(std::string_view text) {
    std::u16string out;
    // UTF-8 never takes fewer bytes than the UTF-16 units it yields, so this reservation is an
    // upper bound.
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto cp = next_code_point(text, at);
        if (!cp)
            return std::nullopt;
        if (*cp < 0x10000) {
            out.push_back(static_cast<char16_t>(*cp));
        } else {
            // Example: U+1F600 gives v = 0xF600, so the pair is 0xD83D followed by 0xDE00.
            const char32_t v = *cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::optional<std::string> to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed at once by a low one. A high surrogate at the end
            // of the text fails.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            const char32_t high = unit - 0xD800u;
            const char32_t low = text[++i] - 0xDC00u;
            append_utf8(out, 0x10000 + ((high << 10) | low));
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> to_utf8(const char16_t* text) {
    if (text == nullptr)
        return std::nullopt;
    return to_utf8(std::u16string_view(text));
}

}  // namespace tarnshell
