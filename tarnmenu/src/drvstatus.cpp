/*
 * Classifies each drive root and remembers the result in a map keyed by root, together with the
 * volume serial number read at check time. The platform's drive type decides local against remote,
 * and for a remote drive the API file cache decides between ApiDrive and NetworkDrive by whether
 * it can load the root. The constructor checks every root that logical_drive_roots splits out of
 * the platform's NUL-separated list. get_state answers from the map and checks a remote entry
 * again only when the drive's serial has changed. Nothing here locks; callers hold
 * SharedDriveStatus's lock around each call.
 */
#include "drvstatus.hpp"

#include <array>

#include "base/utf8.hpp"
#include "platform/drives.hpp"

namespace tarnmenu {
namespace {

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

}  // namespace

std::vector<std::string> logical_drive_roots() {
    std::array<char, 256> buffer{};
    const std::size_t written = platform::logical_drive_strings(buffer);
    std::vector<std::string> roots;
    // A count of 0 gives an empty list. So does a count past the 256-byte buffer, since reading
    // that many bytes would run off its end.
    if (written == 0 || written > buffer.size())
        return roots;
    const std::string text = base::lossy_utf8(std::string_view(buffer.data(), written));
    std::size_t start = 0;
    // Pieces are cut at each NUL, and the empty ones between adjacent NULs are skipped. For
    // example, "A:\\\0B:\\\0\0" gives "A:\\" and "B:\\". The <= test keeps a last piece that has
    // no NUL after it.
    while (start <= text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            roots.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return roots;
}

std::uint32_t volume_serial_number(std::string_view root) {
    // A root with an embedded NUL gives 0, the same as a failed read, so callers treat 0 as an
    // unknown serial.
    if (has_nul(root))
        return 0;
    return platform::volume_serial(root).value_or(0);
}

DriveStatusCache::DriveStatusCache(ApiFileCache api_cache) : api_cache_(std::move(api_cache)) {
    for (const auto& root : logical_drive_roots())
        check_drive(root);
}

DriveStatus& DriveStatusCache::record(std::string_view root) {
    auto it = drives_.find(root);
    if (it == drives_.end()) {
        DriveStatus fresh;
        fresh.root = std::string(root);
        fresh.checked_at = std::chrono::system_clock::now();
        it = drives_.emplace(std::string(root), std::move(fresh)).first;
    }
    return it->second;
}

DriveState DriveStatusCache::check_drive(std::string_view root) {
    if (has_nul(root))
        return DriveState::Unchecked;
    DriveState state = DriveState::Unchecked;
    std::uint32_t serial = 0;
    // Any drive type not listed here ends as Unchecked, but it is still recorded below.
    switch (platform::drive_type(root)) {
        case platform::DriveType::Remote:
            // Only remote drives store a serial. Local entries keep 0, and get_state never
            // compares their serials.
            serial = volume_serial_number(root);
            // The view is released at once: only success counts here.
            state = api_cache_.get_or_load(root).has_value() ? DriveState::ApiDrive
                                                             : DriveState::NetworkDrive;
            break;
        case platform::DriveType::Removable:
        case platform::DriveType::Fixed:
        case platform::DriveType::CdRom:
        case platform::DriveType::RamDisk:
            state = DriveState::LocalDrive;
            break;
        default:
            state = DriveState::Unchecked;
            break;
    }
    // The entry is written only after the classification, so its checked_at is the moment the
    // check finished. A root holding a NUL returned earlier and gets no entry.
    DriveStatus& status = record(root);
    status.state = state;
    status.volume_serial = serial;
    status.checked_at = std::chrono::system_clock::now();
    return state;
}

DriveState DriveStatusCache::get_state(std::string_view root) {
    const auto it = drives_.find(root);
    if (it == drives_.end())
        return DriveState::Unchecked;
    const DriveState state = it->second.state;
    // Local and unchecked entries are never checked again here.
    if (state == DriveState::LocalDrive || state == DriveState::Unchecked)
        return state;
    const std::uint32_t serial = volume_serial_number(root);
    // A current serial of 0 keeps the stored state. For example, a stored serial of 0x1234
    // followed by a current one of 0x5678 makes check_drive reclassify the root.
    if (serial == 0 || serial == it->second.volume_serial)
        return state;
    return check_drive(root);
}

// The given state is stored as is, with the drive's current serial, so a later get_state compares
// against this serial.
void DriveStatusCache::set_state(std::string_view root, DriveState state) {
    const std::uint32_t serial = volume_serial_number(root);
    DriveStatus& status = record(root);
    status.state = state;
    status.volume_serial = serial;
    status.checked_at = std::chrono::system_clock::now();
}

}  // namespace tarnmenu
