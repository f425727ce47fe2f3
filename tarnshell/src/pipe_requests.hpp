#pragma once
// The handler's four requests to the tray program, one exchange each over the slot's
// connection.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ipc_slot.hpp"
#include "ipcaction/message.hpp"

namespace tarnshell {

// The bound on the replies that build the menu (GetAppPath, GetDriveStatus, GetActionList).
// The tray program answers them from its caches in microseconds; only a drive's first use
// reaches the file server. Two seconds leaves room for a slow first answer while a stalled
// tray program holds the file manager's menu for no longer than that. TriggerAction is not
// bounded: its acknowledgement comes after the user has answered the action's dialogs.
inline constexpr std::chrono::milliseconds kMenuRequestTimeout{2000};

// The tray program's package folder (ending in the path separator).
std::expected<std::string, ipc::IoError> get_app_path(IpcSlot& slot,
                                                      ipc::Timeout timeout = kMenuRequestTimeout);

// The menu of the drive whose root is `drive`.
std::expected<ipc::MenuConfig, ipc::IoError> get_action_list(
    IpcSlot& slot, std::string_view drive, ipc::Timeout timeout = kMenuRequestTimeout);

// Whether the tray program serves `drive` through a file server.
std::expected<bool, ipc::IoError> get_drive_status(IpcSlot& slot, std::string_view drive,
                                                   ipc::Timeout timeout = kMenuRequestTimeout);

// Runs `action_name` on `paths`; returns once the tray program has acknowledged it.
std::expected<void, ipc::IoError> trigger_action(IpcSlot& slot, std::string_view action_name,
                                                 std::vector<std::string> paths);

}  // namespace tarnshell
