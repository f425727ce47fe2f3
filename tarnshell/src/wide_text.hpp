#pragma once
// UTF-8 and UTF-16 texts: the pipe carries UTF-8, the COM interfaces UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace tarnshell {

// The UTF-16 form of a UTF-8 text (NULs inside are kept), or nothing when the text is not
// valid UTF-8.
std::optional<std::u16string> to_utf16(std::string_view text);

// The UTF-8 form of a UTF-16 text, or nothing when it is not valid UTF-16 (a lone surrogate).
std::optional<std::string> to_utf8(std::u16string_view text);

// The UTF-8 form of a NUL-terminated UTF-16 text.
std::optional<std::string> to_utf8(const char16_t* text);

}  // namespace tarnshell
