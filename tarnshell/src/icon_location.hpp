#pragma once
// Icon locations ("<library>,<index>") as the tray program sends them, made into what the file
// manager can load.

#include <optional>
#include <string>
#include <string_view>

namespace tarnshell {

// "@SHELL..." names the system's shell icon library, "@DLL..." the handler's own file
// (`dll_path`); any other text is used as it is. The result is UTF-16 (its c_str() is the
// NUL-terminated location), or nothing when the text holds a NUL (the "@DLL" form excepted) or
// is not valid UTF-8.
std::optional<std::u16string> resolve_icon_location(std::string_view text,
                                                    std::string_view dll_path);

}  // namespace tarnshell
