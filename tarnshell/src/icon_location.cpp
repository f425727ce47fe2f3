/*
 * Turns an icon location sent by the tray program into UTF-16 for the file manager. A leading
 * marker is first swapped for a library path, then the text is converted. Except for the "@DLL"
 * form, a text holding a NUL is refused, since c_str() of the result would stop at it.
 */
#include "icon_location.hpp"

#include "base/utf16.hpp"

namespace tarnshell {
namespace {

constexpr std::string_view kShellMarker = "@SHELL";
constexpr std::string_view kDllMarker = "@DLL";
constexpr std::string_view kShellLibrary = "shell32.dll";

// Scans left to right and puts `to` in place of each non-overlapping `from`, e.g. "@SHELL,4" with
// "shell32.dll" gives "shell32.dll,4".
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(from, at);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

std::optional<std::u16string> without_nul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    return base::to_utf16(text);
}

}  // namespace

std::optional<std::u16string> resolve_icon_location(std::string_view text,
                                                    std::string_view dll_path) {
    if (text.starts_with(kShellMarker))
        return without_nul(replace_all(text, kShellMarker, kShellLibrary));
    // Every marker is removed and the rest is appended straight after dll_path, e.g. "@DLL,3" with
    // path "h.dll" gives "h.dll,3".
    if (text.starts_with(kDllMarker)) {
        std::string location(dll_path);
        location.append(replace_all(text, kDllMarker, ""));
        return base::to_utf16(location);
    }
    return without_nul(text);
}

}  // namespace tarnshell
