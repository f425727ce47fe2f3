#include "base/drive_root.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace base {

constexpr std::size_t kRootLength = 3;

bool has_drive_letter(std::string_view text) {
    return text.size() >= 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

bool is_drive_root(std::string_view text) {
    return text.size() == kRootLength && has_drive_letter(text) && text[2] == '\\';
}

std::optional<std::string_view> leading_three_chars(std::string_view path) {
    if (path.size() < kRootLength || !is_char_boundary(path, kRootLength))
        return std::nullopt;
    return path.substr(0, kRootLength);
}

std::optional<std::string_view> ascii_drive_root(std::string_view path) {
    if (path.size() < kRootLength)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(path[0]);
    if (first >= 0x80 || path[1] != ':' || path[2] != '\\')
        return std::nullopt;
    return path.substr(0, kRootLength);
}

}  // namespace base
