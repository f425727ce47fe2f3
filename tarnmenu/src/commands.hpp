#pragma once
// The commands that the web pages invoke through the bridge: a command name and a JSON object
// of named arguments in, one JSON value or a rejection text out.
//
//   checkin            {action, comment, paths}  -> null     closes the window, sends RunAction
//   cancel_checkout    {action, paths}           -> null     likewise, parameters ["cancel"]
//   get_action_state   {}                        -> ActionState
//   get_filtered_file_list {filter}              -> []
//   get_drive_details  {}                        -> ApiFileDetails or null
//   get_app_branding   {}                        -> "Tarnfield" or "Larkspire"
//   get_app_details    {}                        -> [product name, version, description]
//   close_window       {}                        -> null
//
// Rejections (nothing else happens then):
//   command <name> not found
//   invalid args `<key>` for command `<name>`: command <name> missing required key <key>
//   invalid args `<key>` for command `<name>`: invalid type: ..., expected ... (page_args.hpp)
// A command body never rejects: its failures are handled inside it.

#include <expected>
#include <string>
#include <string_view>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "drvstatus.hpp"
#include "filedetail.hpp"

namespace tarnmenu {

// The shared states that the commands receive (the program registers them before any page
// can run).
struct CommandStates {
    StoredActionState& files;
    ApiFileCache& api_cache;
    SharedDriveStatus& drives;
};

// The answer as JSON text, or the rejection text.
using CommandResult = std::expected<std::string, std::string>;

inline constexpr std::string_view kCheckInFailed = "Failed to check in file(s)";
inline constexpr std::string_view kCheckInFailedCaption = "Check In Failed";
inline constexpr std::string_view kCancelFailed = "Failed to cancel check out of file(s)";
inline constexpr std::string_view kCancelFailedCaption = "Cancel Check Out Failed";

// Runs page command `name` (compared byte for byte) with `args_json` for the window labelled
// `window_label`, to completion on the calling thread (the main thread). checkin and
// cancel_checkout hold the thread while they talk to the file server; get_drive_details while
// it checks every drive. Locks: the drive status lock before the API file cache lock; no
// cache lock is held while a message box waits or a client action runs.
CommandResult invoke_handler(std::string_view name, std::string_view args_json,
                             std::string_view window_label, AppHandle& app,
                             const CommandStates& states);

}  // namespace tarnmenu
