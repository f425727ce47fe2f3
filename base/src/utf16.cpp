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
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800U + (v >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00U + (v & 0x3FFU)));
        }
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
            const char32_t high = unit - 0xD800U;
            const char32_t low = text[++i] - 0xDC00U;
            at = write_utf8(at, 0x10000 + ((high << 10U) | low));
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

}  // namespace base
