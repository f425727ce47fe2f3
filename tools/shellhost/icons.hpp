#pragma once
// Icon locations as the file manager sees them: "<library>,<index>". The handler's own file
// keeps its icons beside it as tarnshell-<index + 1>.ico.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shellhost {

struct IconImage {
    unsigned width = 0;
    unsigned height = 0;
};

struct ResolvedIcon {
    std::string location;                       // as the handler gave it
    std::optional<std::filesystem::path> file;  // the .ico shown, when there is one
    std::vector<IconImage> images;              // its images, in file order
    std::string note;                           // why nothing is shown, otherwise
};

// `handler_folder` is the folder of the library shellhost loaded; the handler's icons are
// looked for beside the location's library first, then there.
ResolvedIcon resolve_icon(const std::string& location, const std::filesystem::path& handler_folder);

// The images of an .ico file, or nothing when it is not one.
std::optional<std::vector<IconImage>> read_ico(const std::filesystem::path& file);

// Writes each image of `icon` as <folder>/<label>-<width>.png (ImageMagick's convert, spawned
// with an argument vector). Returns the files written.
std::vector<std::filesystem::path> write_pngs(const ResolvedIcon& icon,
                                              const std::filesystem::path& folder,
                                              const std::string& label);

}  // namespace shellhost
