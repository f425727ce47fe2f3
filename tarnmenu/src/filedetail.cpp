#include "filedetail.hpp"

#include "platform/files.hpp"

namespace tarnmenu {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Length of a drive prefix ("X:") at the start of `path`.
std::size_t prefix_length(std::string_view path) {
    const bool letter =
        !path.empty() && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    return letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace

std::optional<FileDetail> FileDetail::create(std::string_view path, bool is_marked) {
    const std::size_t prefix = prefix_length(path);
    const bool has_root = path.size() > prefix && is_separator(path[prefix]);
    const std::size_t base = prefix + (has_root ? 1 : 0);  // where the components begin

    // Trailing separators and "." components do not count as components.
    std::size_t end = path.size();
    for (;;) {
        while (end > base && is_separator(path[end - 1]))
            --end;
        if (end > base && path[end - 1] == '.' &&
            (end - 1 == base || is_separator(path[end - 2]))) {
            --end;
            continue;
        }
        break;
    }
    if (end <= base)
        return std::nullopt;  // a root, or nothing at all

    std::size_t start = end;
    while (start > base && !is_separator(path[start - 1]))
        --start;
    const std::string_view name = path.substr(start, end - start);
    if (name == "..")
        return std::nullopt;

    // The parent: everything before the last component, without its trailing separators
    // (the root keeps its own).
    std::size_t parent_end = start;
    while (parent_end > base && is_separator(path[parent_end - 1]))
        --parent_end;
    std::string parent(path.substr(0, parent_end));
    if (parent.empty() || parent.back() != '\\')
        parent.push_back('\\');

    FileDetail detail;
    detail.name = std::string(name);
    detail.path = std::move(parent);
    const auto attributes = platform::path_attributes(path);
    detail.is_dir = attributes && attributes->is_directory;
    detail.is_marked = is_marked;
    return detail;
}

void StoredActionState::replace(ActionState state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

ActionState StoredActionState::get() const {
    std::lock_guard lock(mutex_);
    return state_;
}

ApiFileDetails ApiFileDetails::from(const api::ApiFile& file) {
    return ApiFileDetails{file.path,      file.info_loaded, file.server_version,     file.menu_name,
                          file.menu_desc, file.menu_icon,   file.supported_requests, file.actions};
}

}  // namespace tarnmenu
