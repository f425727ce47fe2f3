#include "base/utf16.hpp"

#include <span>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

constexpr bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point of a surrogate pair.
constexpr char32_t pair_code_point(char16_t high, char16_t low) {
    return 0x10000 + ((static_cast<char32_t>(high - 0xD800U) << 10U) | (low - 0xDC00U));
}

// Whether every unit of `text` is ASCII (a loop the compiler can run on several units at once).
bool is_ascii_units(std::u16string_view text) {
    char16_t any = 0;
    for (const char16_t unit : text)
        any = static_cast<char16_t>(any | unit);
    return any < 0x80;
}

// The size of the UTF-8 form of `text`, or nothing when a surrogate is unpaired.
std::optional<std::size_t> utf8_size(std::u16string_view text) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            size += 1;
        } else if (unit < 0x800) {
            size += 2;
        } else if (is_high_surrogate(unit)) {
            if (i + 1 >= text.size() || !is_low_surrogate(text[i + 1]))
                return std::nullopt;
            size += 4;
            ++i;
        } else if (is_low_surrogate(unit)) {
            return std::nullopt;
        } else {
            size += 3;
        }
    }
    return size;
}

}  // namespace

std::optional<std::u16string> to_utf16(std::string_view text) {
    std::u16string out;
    if (is_ascii(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
        // The common case: one unit per byte.
        out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<char16_t>(text[i]);
        return out;
    }
    out.reserve(text.size());
    const bool whole = for_each_code_point(text, [&](char32_t cp) {
        char16_t units[2];
        out.append(units, write_utf16(units, cp));
    });
    if (!whole)
        return std::nullopt;
    return out;
}

std::optional<std::string> to_utf8(std::u16string_view text) {
    if (is_ascii_units(text)) {
        // The common case: one byte per unit.
        std::string out(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<char>(text[i]);
        return out;
    }
    // The size first, which also finds unpaired surrogates; then the bytes, in place.
    const auto size = utf8_size(text);
    if (!size)
        return std::nullopt;
    std::string out(*size, '\0');
    char* at = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (is_high_surrogate(unit)) {
            at = write_utf8(at, pair_code_point(unit, text[++i]));
        } else {
            at = write_utf8(at, unit);
        }
    }
    return out;
}

std::optional<std::string> to_utf8(const char16_t* text) {
    if (text == nullptr)
        return std::nullopt;
    return to_utf8(std::u16string_view(text));
}

std::size_t write_utf16(char16_t* out, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    if (cp > 0x10FFFF)
        return 0;
    const char32_t v = cp - 0x10000;
    out[0] = static_cast<char16_t>(0xD800U + (v >> 10U));
    out[1] = static_cast<char16_t>(0xDC00U + (v & 0x3FFU));
    return 2;
}

std::optional<char32_t> single_code_point(std::u16string_view units) {
    if (units.size() == 1 && !is_high_surrogate(units[0]) && !is_low_surrogate(units[0]))
        return units[0];
    if (units.size() == 2 && is_high_surrogate(units[0]) && is_low_surrogate(units[1]))
        return pair_code_point(units[0], units[1]);
    return std::nullopt;
}

}  // namespace base
