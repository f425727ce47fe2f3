/*
 * Builds Check In rows by splitting a path as text into its parent folder and last component, and
 * asks the platform only whether the path is a directory. StoredActionState holds the one pending
 * ActionState behind a lock; replace moves a new state in, and get hands out a copy.
 * ApiFileDetails::from copies the drive fields of an api::ApiFile, field for field.
 */
#include "filedetail.hpp"

#include "base/drive_root.hpp"
#include "platform/files.hpp"

namespace tarnmenu {

std::optional<FileDetail> FileDetail::create(std::string_view path, bool is_marked) {
    // For example, "C:\\dir\\file.txt\\." gives a prefix of 2, has a root, and so first is 3. The
    // trailing "\\." is stripped, which leaves the name "file.txt" and the parent "C:\\dir\\".
    const std::size_t prefix = base::has_drive_letter(path) ? 2 : 0;  // "X:"
    const bool has_root = path.size() > prefix && base::is_path_separator(path[prefix]);
    const std::size_t first = prefix + (has_root ? 1 : 0);  // where the components begin

    // Trailing separators and "." components do not count as components.
    std::size_t end = path.size();
    for (;;) {
        while (end > first && base::is_path_separator(path[end - 1]))
            --end;
        // A dot is dropped only when it is a whole component, so "a." keeps its dot.
        if (end > first && path[end - 1] == '.' &&
            (end - 1 == first || base::is_path_separator(path[end - 2]))) {
            --end;
            continue;
        }
        break;
    }
    if (end <= first)
        return std::nullopt;  // a root, or nothing at all

    std::size_t start = end;
    while (start > first && !base::is_path_separator(path[start - 1]))
        --start;
    const std::string_view name = path.substr(start, end - start);
    // A path ending in ".." is refused, because its parent cannot be found from the text alone.
    if (name == "..")
        return std::nullopt;

    // The parent: everything before the last component, without its trailing separators
    // (the root keeps its own).
    std::size_t parent_end = start;
    while (parent_end > first && base::is_path_separator(path[parent_end - 1]))
        --parent_end;
    std::string parent(path.substr(0, parent_end));
    // The parent ends in exactly one backslash. "C:\\x" keeps the root's own backslash as "C:\\",
    // "C:x" becomes "C:\\", and a bare "x" gives "\\".
    if (parent.empty() || parent.back() != '\\')
        parent.push_back('\\');

    FileDetail detail;
    detail.name = std::string(name);
    detail.path = std::move(parent);
    const auto attributes = platform::path_attributes(path);
    // When the attributes cannot be read, the row is not a directory.
    detail.is_dir = attributes && attributes->is_directory;
    detail.is_marked = is_marked;
    return detail;
}

void StoredActionState::replace(ActionState state) {
    state_.with_locked([&](ActionState& stored) { stored = std::move(state); });
}

ActionState StoredActionState::get() const {
    return state_.with_locked([](const ActionState& stored) { return stored; });
}

ApiFileDetails ApiFileDetails::from(const api::ApiFile& file) {
    return ApiFileDetails{file.path,      file.info_loaded, file.server_version,     file.menu_name,
                          file.menu_desc, file.menu_icon,   file.supported_requests, file.actions};
}

}  // namespace tarnmenu
