#include "base/utf16.hpp"

#include "base/utf8.hpp"

namespace base {

std::optional<std::u16string> to_utf16(std::string_view text) {
    std::u16string out;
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
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            const char32_t high = unit - 0xD800U;
            const char32_t low = text[++i] - 0xDC00U;
            append_utf8(out, 0x10000 + ((high << 10U) | low));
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

}  // namespace base
