/*
 * Converts texts among UTF-8 bytes, code points and UTF-16 units. Both UTF-16 conversions pass
 * through a list of code points: decode_utf8 is the one check on incoming UTF-8, and encode_utf8
 * writes bytes for code points the caller already holds as valid.
 */
#include "text.hpp"

namespace tarnmenu {

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    // Code points never outnumber bytes, so this reservation is always enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80U) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // The lead byte's high bits give the sequence length and its low bits the first bits of
        // the code point; a stray continuation byte such as 0x80, or a byte such as 0xF8, fails in
        // the final branch.
        if ((b0 & 0xE0U) == 0xC0U) {
            length = 2;
            cp = b0 & 0x1FU;
            min = 0x80;
        } else if ((b0 & 0xF0U) == 0xE0U) {
            length = 3;
            cp = b0 & 0x0FU;
            min = 0x800;
        } else if ((b0 & 0xF8U) == 0xF0U) {
            length = 4;
            cp = b0 & 0x07U;
            min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0U) != 0x80U)
                return std::nullopt;
            cp = (cp << 6U) | (b & 0x3FU);
        }
        // Overlong forms, values past U+10FFFF and surrogates are rejected. C0 80 gives 0, below
        // the two-byte minimum of 0x80, while C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
    const auto points = decode_utf8(text);
    if (!points)
        return std::nullopt;
    std::u16string out;
    out.reserve(points->size());
    for (const char32_t cp : *points) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // For U+10400, v is 0x400, which gives the units 0xD801 and 0xDC00.
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800U + (v >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00U + (v & 0x3FFU)));
        }
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate must be followed at once by a low one. The pair D801 DC00 gives 0x10000
        // + (1 << 10) + 0 = U+10400, and i steps past both units.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size())
                return std::nullopt;
            const char16_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            points.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10U) +
                             (static_cast<char32_t>(low) - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            points.push_back(u);
        }
    }
    return encode_utf8(points);
}

// Nothing here checks the values: each is taken as a valid scalar value, so the bytes are well
// formed only when the input is.
std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0U | (cp >> 6U)));
            out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0U | (cp >> 12U)));
            out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
            out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
        } else {
            out.push_back(static_cast<char>(0xF0U | (cp >> 18U)));
            out.push_back(static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU)));
            out.push_back(static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU)));
            out.push_back(static_cast<char>(0x80U | (cp & 0x3FU)));
        }
    }
    return out;
}

}  // namespace tarnmenu
