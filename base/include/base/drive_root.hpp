#pragma once
// The start of Windows paths (X:\Docs\a.txt): drive letters, drive roots and separators.
// Each caller's rule is one of these; none looks past the first three bytes.

#include <optional>
#include <string_view>

namespace base {

// A backslash or a slash: Windows takes either as a path separator.
constexpr bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}

// Whether `text` begins with an ASCII letter and a colon ("X:", "x:\a").
bool has_drive_letter(std::string_view text);

// Whether `text` is exactly a drive root: an ASCII letter, a colon and a backslash ("X:\").
bool is_drive_root(std::string_view text);

// The first three bytes of `path`, when it has three and they are whole characters (the byte
// after them, if any, begins a character). Nothing more is checked: usually "X:\", but any
// three characters, "/./" too, are returned.
std::optional<std::string_view> leading_three_chars(std::string_view path);

// The drive root that `path` begins with when its first character is any ASCII character
// followed by a colon and a backslash ("X:\", also "1:\"); nothing for a shorter path, a UNC
// path or a first byte outside ASCII.
std::optional<std::string_view> ascii_drive_root(std::string_view path);

}  // namespace base
