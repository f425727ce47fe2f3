// Drive letters on Windows: the system's own drive list, types and volume serial numbers.

#include <windows.h>

#include <string>

#include "platform/drives.hpp"

namespace platform {

std::size_t logical_drive_strings(std::span<char> buffer) {
    if (buffer.empty())
        return 0;
    const DWORD size = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());
    const DWORD written = GetLogicalDriveStringsA(size, buffer.data());
    // A result of the buffer's size or more is the size the list would need.
    if (written >= size)
        return 0;
    return written;
}

DriveType drive_type(std::string_view root) {
    if (root.find('\0') != std::string_view::npos)
        return DriveType::NoRootDir;
    const std::string text(root);
    const UINT type = GetDriveTypeA(text.c_str());
    return type <= static_cast<UINT>(DriveType::RamDisk) ? static_cast<DriveType>(type)
                                                         : DriveType::Unknown;
}

std::optional<std::uint32_t> volume_serial(std::string_view root) {
    if (root.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string text(root);
    DWORD serial = 0;
    if (!GetVolumeInformationA(text.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    return serial;
}

// Paths are native here.
std::optional<std::string> native_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

std::string drive_map_folder() {
    return {};
}

}  // namespace platform
