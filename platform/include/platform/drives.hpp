#pragma once
// Drive letters. On Linux the drive map is a folder of symbolic links named by the lower-case
// drive letter and a colon ("x:"), each pointing at a mounted folder: $TARNFIELD_DRIVES, or
// $XDG_CONFIG_HOME/tarnfield/drives (default ~/.config/tarnfield/drives). The calls answer as
// their Windows counterparts do. On Windows they are those counterparts (GetLogicalDriveStringsA,
// GetDriveTypeA, GetVolumeInformationA), paths are native and there is no drive map
// (drive_map_folder is empty).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// Fills `buffer` with the roots of the mapped drives in drive-letter order ("C:\", NUL,
// "X:\", NUL, ..., final NUL) and returns the count written without the final NUL; 0 on failure
// or when the buffer is too small (then nothing is written).
std::size_t logical_drive_strings(std::span<char> buffer);

// The type of the drive whose root is `root` (X:\ or x:\). A text that is not a root of a
// mapped drive (X:\Docs, abc, a map entry that points nowhere) gives NoRootDir.
DriveType drive_type(std::string_view root);

// The volume serial number of the drive at `root`, or nothing when it cannot be read.
std::optional<std::uint32_t> volume_serial(std::string_view root);

// The native path for a Windows-style path on a mapped drive (X:\a\b -> <target>/a/b), a
// path that already begins with "/" unchanged, or nothing.
std::optional<std::string> native_path(std::string_view path);

// The folder of the drive map in use.
std::string drive_map_folder();

}  // namespace platform
