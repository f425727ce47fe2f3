/*
 * Converts between the full paths of the menu handler, their shared three-byte drive root and the
 * drive-relative paths of the file server, and resolves a text against a root. The two-byte drive
 * prefix is dropped by strip_drive_prefix and put back by server_paths_to_local.
 */
#include "paths.hpp"

#include "base/ascii.hpp"
#include "base/drive_root.hpp"
#include "base/utf8.hpp"

namespace tarnmenu {
namespace {

// Whether `text` begins with a prefix of its own that is no drive letter: a share
// (\\server\share, both names non-empty), or a device or verbatim prefix (\\.\ or \\?\).
bool names_share(std::string_view text) {
    if (text.size() < 2 || !base::is_path_separator(text[0]) || !base::is_path_separator(text[1]))
        return false;
    const std::string_view rest = text.substr(2);
    if (rest.size() >= 2 && (rest[0] == '.' || rest[0] == '?') && base::is_path_separator(rest[1]))
        return true;
    std::size_t server_end = 0;
    while (server_end < rest.size() && !base::is_path_separator(rest[server_end]))
        ++server_end;
    if (server_end == 0 || server_end + 1 >= rest.size())
        return false;
    return !base::is_path_separator(rest[server_end + 1]);  // the share's name is not empty
}

}  // namespace

std::expected<std::string, NoCommonRoot> common_drive_root(const std::vector<std::string>& paths) {
    if (paths.empty())
        return std::unexpected(NoCommonRoot{});
    const auto root = base::leading_three_chars(paths.front());
    if (!root)
        return std::unexpected(NoCommonRoot{});
    for (std::size_t i = 1; i < paths.size(); ++i) {
        if (!paths[i].starts_with(*root))
            return std::unexpected(NoCommonRoot{});
    }
    return std::string(*root);
}

std::vector<std::string> strip_drive_prefix(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        // Skipped paths leave no gap, so the result can be shorter than paths and its positions
        // need not match the input's.
        if (path.size() <= 2 || !base::is_char_boundary(path, 2))
            continue;
        out.push_back(path.substr(2));
    }
    return out;
}

std::vector<std::string> server_paths_to_local(const std::vector<std::string>& texts,
                                               std::string_view root) {
    std::vector<std::string> out;
    const std::string_view drive = root.substr(0, 2);
    for (const auto& text : texts) {
        if (text.empty() || text.front() != '\\')
            continue;
        std::string local(drive);
        local.append(text);
        out.push_back(std::move(local));
    }
    return out;
}

std::string join_to_root(std::string_view root, std::string_view text) {
    if (base::has_drive_letter(text) || names_share(text))
        return std::string(text);
    // With root X:\Docs, \a gives X:\a and a gives X:\Docs\a; an empty root adds no separator, so
    // the text comes back unchanged.
    if (!text.empty() && base::is_path_separator(text.front())) {
        std::string joined(root.substr(0, 2));
        joined.append(text);
        return joined;
    }
    std::string joined(root);
    if (!joined.empty() && !base::is_path_separator(joined.back()))
        joined.push_back('\\');
    joined.append(text);
    return joined;
}

}  // namespace tarnmenu
