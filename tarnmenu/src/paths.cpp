#include "paths.hpp"

#include "text.hpp"

namespace tarnmenu {
namespace {

constexpr std::size_t kRootLength = 3;

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Whether `text` begins with a prefix of its own that is no drive letter: a share
// (\\server\share, both names non-empty), or a device or verbatim prefix (\\.\ or \\?\).
bool names_share(std::string_view text) {
    if (text.size() < 2 || !is_separator(text[0]) || !is_separator(text[1]))
        return false;
    const std::string_view rest = text.substr(2);
    if (rest.size() >= 2 && (rest[0] == '.' || rest[0] == '?') && is_separator(rest[1]))
        return true;
    std::size_t server_end = 0;
    while (server_end < rest.size() && !is_separator(rest[server_end]))
        ++server_end;
    if (server_end == 0 || server_end + 1 >= rest.size())
        return false;
    return !is_separator(rest[server_end + 1]);  // the share's name is not empty
}

}  // namespace

std::expected<std::string, NoCommonRoot> common_drive_root(const std::vector<std::string>& paths) {
    if (paths.empty())
        return std::unexpected(NoCommonRoot{});
    const std::string& first = paths.front();
    if (first.size() < kRootLength || !is_char_boundary(first, kRootLength)) {
        return std::unexpected(NoCommonRoot{});
    }
    std::string root = first.substr(0, kRootLength);
    for (std::size_t i = 1; i < paths.size(); ++i) {
        if (paths[i].size() < kRootLength || paths[i].compare(0, kRootLength, root) != 0) {
            return std::unexpected(NoCommonRoot{});
        }
    }
    return root;
}

std::vector<std::string> strip_drive_prefix(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        if (path.size() <= 2 || !is_char_boundary(path, 2))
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
    const bool has_drive = text.size() >= 2 && is_ascii_alpha(text[0]) && text[1] == ':';
    if (has_drive || names_share(text))
        return std::string(text);
    if (!text.empty() && is_separator(text.front())) {
        std::string joined(root.substr(0, 2));
        joined.append(text);
        return joined;
    }
    std::string joined(root);
    if (!joined.empty() && !is_separator(joined.back()))
        joined.push_back('\\');
    joined.append(text);
    return joined;
}

bool is_drive_root(std::string_view path) {
    return path.size() == kRootLength && is_ascii_alpha(path[0]) && path[1] == ':' &&
           path[2] == '\\';
}

}  // namespace tarnmenu
