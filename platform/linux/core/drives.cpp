/*
 * Emulates drive letters on Linux: a drive exists when its map-folder entry, such as "c:", is a
 * symbolic link to an existing folder. Listing, type, serial and path translation all resolve the
 * letter through drive_target first and then ask the file system about that target. The map folder
 * comes from TARNFIELD_DRIVES, else from XDG_CONFIG_HOME, else from the home folder.
 */
#include "platform/drives.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/drive_root.hpp"

namespace platform {
namespace {

// File-system magic numbers (statfs f_type) that decide the drive type.
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long k9p = 0x01021997;
constexpr unsigned long kAfs = 0x5346414F;
constexpr unsigned long kAfsFs = 0x6B414653;
constexpr unsigned long kCeph = 0x00C36400;
constexpr unsigned long kFuse = 0x65735546;
constexpr unsigned long kIso9660 = 0x9660;
constexpr unsigned long kUdf = 0x15013346;
constexpr unsigned long kTmpfs = 0x01021994;
constexpr unsigned long kRamfs = 0x858458F6;

// An unset variable and an empty one both come back as the empty string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins; failing that, the password entry of the real user; empty when both fail.
std::string home_folder() {
    std::string home = env("HOME");
    if (!home.empty())
        return home;
    std::array<char, 4096> buf{};
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found set to null when the user has no entry, so both results are
    // checked.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir)
        return pw.pw_dir;
    return {};
}

// The folder that the map entry of drive `letter` points at, when the entry is a symbolic link
// to an existing folder.
std::optional<std::string> drive_target(char letter) {
    const std::string folder = drive_map_folder();
    // The letter is lowered, so both 'C' and 'c' look up "<folder>/c:".
    const std::string entry = folder + "/" + base::to_ascii_lower(letter) + ":";
    struct stat st {};
    // lstat makes sure the entry itself is a link; stat then follows it, so the target must exist
    // and be a folder.
    if (lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    if (stat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    std::array<char, 4096> buf{};
    const ssize_t n = readlink(entry.c_str(), buf.data(), buf.size());
    // A length equal to the buffer size may mean the target was cut short, so it is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size())
        return std::nullopt;
    std::string target(buf.data(), static_cast<std::size_t>(n));
    // A relative link target is resolved against the map folder, where the link lives; n > 0
    // guarantees front() exists.
    if (target.front() != '/')
        target = folder + "/" + target;
    // Trailing slashes are dropped, but a target of "/" stays "/".
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    return target;
}

// The target of the drive whose root is `root` ("X:\" or "x:\").
std::optional<std::string> root_target(std::string_view root) {
    if (!base::is_drive_root(root))
        return std::nullopt;
    return drive_target(root[0]);
}

// Appends the components of the drive-relative path `rest` to `base`, as Windows reads them:
// "\" and "/" separate, "." and empty components are dropped, ".." never climbs above the root.
std::string join_below_root(const std::string& base, std::string_view rest) {
    // For example, "a\.\b\..\..\..\c" keeps a, adds b, pops b, pops a, ignores the extra "..",
    // then adds c, giving base + "/c".
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // "<=" also handles the part after the last separator; an empty rest gives one empty part,
    // which is dropped.
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = base;
    for (std::string_view p : parts) {
        // The check avoids a doubled slash when base is "/" or already ends in one.
        if (out.empty() || out.back() != '/')
            out.push_back('/');
        out.append(p);
    }
    return out;
}

}  // namespace

std::string drive_map_folder() {
    std::string folder = env("TARNFIELD_DRIVES");
    if (!folder.empty())
        return folder;
    const std::string config = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as XDG requires.
    if (!config.empty() && config.front() == '/')
        return config + "/tarnfield/drives";
    // With no home folder found, this becomes "/.config/tarnfield/drives".
    return home_folder() + "/.config/tarnfield/drives";
}

// Writes entries such as "A:\" followed by NUL, one per mapped drive, plus a final NUL, and
// returns the length without that final NUL. Two drives need 8 characters plus 1, and a buffer
// smaller than the total makes the result 0.
std::size_t logical_drive_strings(std::span<char> buffer) {
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (!drive_target(c))
            continue;
        text.push_back(c);
        text.append(":\\");
        text.push_back('\0');
    }
    if (buffer.size() < text.size() + 1)
        return 0;
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = '\0';
    return text.size();
}

DriveType drive_type(std::string_view root) {
    const auto target = root_target(root);
    if (!target)
        return DriveType::NoRootDir;
    struct statfs fs {};
    if (statfs(target->c_str(), &fs) != 0)
        return DriveType::NoRootDir;
    // Only the low 32 bits are compared, so a magic number stored sign-extended in the signed
    // f_type still matches its 32-bit constant.
    switch (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL) {
        case kNfs:
        case kSmb:
        case kCifs:
        case kSmb2:
        case k9p:
        case kAfs:
        case kAfsFs:
        case kCeph:
        case kFuse:
            return DriveType::Remote;
        case kIso9660:
        case kUdf:
            return DriveType::CdRom;
        case kTmpfs:
        case kRamfs:
            return DriveType::RamDisk;
        default:
            // Any file system not listed above, including unknown ones, counts as fixed.
            return DriveType::Fixed;
    }
}

std::optional<std::uint32_t> volume_serial(std::string_view root) {
    const auto target = root_target(root);
    if (!target)
        return std::nullopt;
    struct statfs fs {};
    if (statfs(target->c_str(), &fs) != 0)
        return std::nullopt;
    // The two halves of the file-system id are folded into one 32-bit value with XOR.
    const auto lo = static_cast<std::uint32_t>(fs.f_fsid.__val[0]);
    const auto hi = static_cast<std::uint32_t>(fs.f_fsid.__val[1]);
    if ((lo | hi) != 0)
        return lo ^ hi;
    // FUSE reports no file-system id; the mount's device number is new on every mount.
    struct stat st {};
    if (stat(target->c_str(), &st) != 0)
        return std::nullopt;
    const auto dev = static_cast<std::uint64_t>(st.st_dev);
    // Folds the 64-bit device number into 32 bits by XORing its high half into its low half.
    return static_cast<std::uint32_t>(dev ^ (dev >> 32));
}

std::optional<std::string> native_path(std::string_view path) {
    // An embedded NUL would cut the path short at the C calls, so it is refused.
    if (path.find('\0') != std::string_view::npos)
        return std::nullopt;
    // A path that is already absolute passes through unchanged.
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    if (!base::has_drive_letter(path))
        return std::nullopt;
    // Only "X:" and "X:\..." are accepted; a drive-relative "X:foo" is refused.
    if (path.size() > 2 && path[2] != '\\')
        return std::nullopt;
    const auto target = drive_target(path[0]);
    if (!target)
        return std::nullopt;
    // min keeps a bare "X:" from reading past its end; for "C:\a\b" the rest is "a\b".
    return join_below_root(*target, path.substr(std::min<std::size_t>(path.size(), 3)));
}

}  // namespace platform
