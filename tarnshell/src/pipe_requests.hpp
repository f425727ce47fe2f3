#pragma once
// The handler's four requests to the tray program, one exchange each over the slot's
// connection, each holding the slot's lock from the connect to the judging of its reply.
//
// The three menu requests share the slot's budget and obey the process's tray watch
// (wait_bounds.hpp): a request whose budget is spent, or that the watch refuses because the tray
// program is known to stall, fails at once with the time-out error and sends nothing.
// trigger_action waits at most kTriggerWait. Each bound covers the connect, the write and the
// read. A request not taken whole, or a reply that comes too late, is never followed on that
// connection: it is closed, and the next request of the slot opens a new one.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ipc_slot.hpp"
#include "ipcaction/message.hpp"

namespace tarnshell {

// The tray program's package folder (ending in the path separator).
std::expected<std::string, ipc::IoError> get_app_path(IpcSlot& slot);

// The menu of the drive whose root is `drive`. When `shown` is given it receives the menu's
// diagnostic text as the reply's log line showed it, for a caller that logs the menu again.
std::expected<ipc::MenuConfig, ipc::IoError> get_action_list(IpcSlot& slot, std::string_view drive,
                                                             std::string* shown = nullptr);

// Whether the tray program serves `drive` through a file server.
std::expected<bool, ipc::IoError> get_drive_status(IpcSlot& slot, std::string_view drive);

// Asks the tray program to run `action_name` on `paths`; succeeds once it has acknowledged.
// Fails with the time-out error when the acknowledgement does not come within kTriggerWait
// (the tray program still carries out the action), or when the request could not be sent by
// then, which the tray watch remembers as a stall.
std::expected<void, ipc::IoError> trigger_action(IpcSlot& slot, std::string_view action_name,
                                                 std::vector<std::string> paths);

}  // namespace tarnshell
