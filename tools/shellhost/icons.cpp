/*
 * Turns the icon locations a handler reports ("<library>,<index>") into the .ico file and image
 * sizes shown. For the handler's own library, Windows reads icon group index + 1 from its
 * resources. Elsewhere it looks for tarnshell-<index + 1>.ico beside the location's library, then
 * in the handler folder, and parses it with read_ico. Locations in other libraries only get a
 * note. write_pngs spawns ImageMagick's convert once per image, outside Windows only.
 */
#include "icons.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <array>
#include <cstdint>
#include <fstream>

#include "platform/com/library.hpp"

#if !defined(_WIN32)
// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;
#endif

namespace shellhost {

namespace fs = std::filesystem;

namespace {

// Accepts an optional '-' then digits only, so "", "-", "+3" and "1a" all fail. Checking value >
// 100000 before each step keeps value * 10 + 9 far inside int.
std::optional<int> parse_index(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    int value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9' || value > 100000)
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
    }
    return text[0] == '-' ? -value : value;
}

// Little-endian: bytes 0x01 0x00 give 1. The caller must ensure at + 1 is in range.
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

#if defined(_WIN32)
// The images of icon group `id` in the resources of `library` (a group directory: three 16-bit
// words, then 14 bytes per image whose first two give its width and height, 0 meaning 256).
std::optional<std::vector<IconImage>> read_icon_group(const fs::path& library, int id) {
    // Loaded only as data and resources, so none of the library's code runs.
    HMODULE module = LoadLibraryExW(library.wstring().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return std::nullopt;
    std::optional<std::vector<IconImage>> images;
    // MAKEINTRESOURCEW: the id travels in the pointer's value.
    const auto* name = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
    // Looks the id up under the icon group resource type.
    if (HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(14)); found != nullptr) {
        const DWORD size = SizeofResource(module, found);
        HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        // Six bytes are needed for the three header words read next.
        if (data != nullptr && size >= 6) {
            // Copied because `data` points into the module, which is freed below.
            const std::string bytes(static_cast<const char*>(data), size);
            const std::size_t count = u16(bytes, 4);
            // The type word must be 1, and the whole directory of `count` 14-byte entries must
            // fit.
            if (u16(bytes, 2) == 1 && bytes.size() >= 6 + 14 * count) {
                images.emplace();
                for (std::size_t i = 0; i < count; ++i) {
                    const auto side = [&](std::size_t k) {
                        const unsigned v = static_cast<unsigned char>(bytes[6 + 14 * i + k]);
                        return v == 0 ? 256u : v;
                    };
                    images->push_back({side(0), side(1)});
                }
            }
        }
    }
    // The module is freed on every path once its resources are read.
    FreeLibrary(module);
    // None when the resource is missing or malformed; an empty list when the group declares zero
    // images.
    return images;
}
#else
// Searches PATH for args[0] and passes the arguments as a vector, so no shell interprets them. It
// is true only when the child exits normally with status 0.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

}  // namespace

std::optional<std::vector<IconImage>> read_ico(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // Files over 16 MiB (1 << 24 bytes), or whose size cannot be read, are refused before anything
    // is read.
    if (error || size > (1u << 24))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    // An .ico header is a reserved word of 0, a type of 1 and an image count.
    if (bytes.size() < 6 || u16(bytes, 0) != 0 || u16(bytes, 2) != 1)
        return std::nullopt;
    const std::size_t count = u16(bytes, 4);
    // Each directory entry is 16 bytes; three images need at least 6 + 48 = 54 bytes.
    if (bytes.size() < 6 + 16 * count)
        return std::nullopt;
    std::vector<IconImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        const auto side = [&](std::size_t k) {
            const unsigned v = static_cast<unsigned char>(bytes[at + k]);
            return v == 0 ? 256u : v;
        };
        images.push_back({side(0), side(1)});
    }
    return images;
}

ResolvedIcon resolve_icon(const std::string& location, const fs::path& handler_folder) {
    ResolvedIcon icon{location, std::nullopt, {}, {}};
    // rfind, so commas inside the library path survive: "C:\a,b\x.dll,2" gives library
    // "C:\a,b\x.dll" and index 2.
    const std::size_t comma = location.rfind(',');
    const auto index =
        comma == std::string::npos ? std::nullopt : parse_index(location.substr(comma + 1));
    if (!index) {
        icon.note = "not an icon location";
        return icon;
    }
    const fs::path library = location.substr(0, comma);
    // Only the handler's own library is resolved, and only indices 0 to 3 are accepted.
    if (library.filename() == platform::com::kHandlerFileName) {
        if (*index < 0 || *index > 3) {
            icon.note = "the handler has no icon " + std::to_string(*index);
            return icon;
        }
#if defined(_WIN32)
        // The handler's icons are its resources 1 to 4.
        icon.file = library.empty() ? handler_folder / platform::com::kHandlerFileName : library;
        // Index 0 maps to resource id 1.
        if (auto images = read_icon_group(*icon.file, *index + 1)) {
            icon.images = std::move(*images);
        } else {
            icon.note = "no icon group " + std::to_string(*index + 1) + " in the library";
        }
        return icon;
#endif
        // Index 0 maps to tarnshell-1.ico.
        const std::string name = "tarnshell-" + std::to_string(*index + 1) + ".ico";
        // The first folder holding the file wins. An empty parent, from a location with a bare
        // file name, is skipped.
        for (const fs::path& folder : {library.parent_path(), handler_folder}) {
            std::error_code error;
            // The error_code overload makes an unreadable folder count as not having the file.
            if (!folder.empty() && fs::exists(folder / name, error)) {
                icon.file = folder / name;
                break;
            }
        }
        if (!icon.file) {
            icon.note = "icon file " + name + " not found";
            return icon;
        }
        if (auto images = read_ico(*icon.file)) {
            icon.images = std::move(*images);
        } else {
            icon.note = "not an icon file";
        }
        return icon;
    }
    // Neither case gets a file or images, only the note.
    icon.note = library.filename() == "shell32.dll" ? "a system icon" : "another library's icon";
    return icon;
}

std::vector<fs::path> write_pngs(const ResolvedIcon& icon, const fs::path& folder,
                                 const std::string& label) {
    std::vector<fs::path> written;
#if defined(_WIN32)
    // No converter here: the images stay in the library.
    (void)icon;
    (void)folder;
    (void)label;
#else
    if (!icon.file)
        return written;
    for (std::size_t i = 0; i < icon.images.size(); ++i) {
        const fs::path out = folder / (label + "-" + std::to_string(icon.images[i].width) + ".png");
        // "file[i]" makes convert read the i-th image. Only files that convert reports as written
        // are returned.
        if (run({"convert", icon.file->string() + "[" + std::to_string(i) + "]", out.string()}))
            written.push_back(out);
    }
#endif
    return written;
}

}  // namespace shellhost
