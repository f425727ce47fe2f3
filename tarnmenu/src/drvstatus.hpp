#pragma once
// What kind each drive is, remembered per drive root and checked again when the drive's
// volume serial number changes.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apicache.hpp"
#include "base/guarded.hpp"

namespace tarnmenu {

enum class DriveState : std::uint8_t {
    ApiDrive = 0,
    NetworkDrive = 1,
    LocalDrive = 2,
    Unchecked = 3
};

struct DriveStatus {
    std::string root;
    std::chrono::system_clock::time_point checked_at;
    std::uint32_t volume_serial = 0;
    DriveState state = DriveState::Unchecked;
};

// The machine's drive roots (X:\) in the order of the system's drive list.
std::vector<std::string> logical_drive_roots();

// The volume serial number of `root`, or 0.
std::uint32_t volume_serial_number(std::string_view root);

// Not locked itself: shared as SharedDriveStatus, whose lock callers take exclusively around
// check_drive, get_state and set_state.
class DriveStatusCache {
  public:
    // Checks every logical drive, in list order.
    explicit DriveStatusCache(ApiFileCache api_cache);

    DriveState check_drive(std::string_view root);
    DriveState get_state(std::string_view root);
    void set_state(std::string_view root, DriveState state);

    const std::map<std::string, DriveStatus, std::less<>>& drives() const { return drives_; }
    std::map<std::string, DriveStatus, std::less<>>& drives() { return drives_; }

  private:
    DriveStatus& record(std::string_view root);

    std::map<std::string, DriveStatus, std::less<>> drives_;
    ApiFileCache api_cache_;
};

// The cache as the program shares it: one value behind a reader-writer lock.
using SharedDriveStatus = base::Guarded<DriveStatusCache, std::shared_mutex>;
using DriveStatusHandle = std::shared_ptr<SharedDriveStatus>;

}  // namespace tarnmenu
