#pragma once
// Interim stand-in for the page commands until they land; removed on merge.
#include <expected>
#include <string>
#include <string_view>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "drvstatus.hpp"

namespace tarnmenu {
struct CommandStates {
    StoredActionState& files;
    ApiFileCache& api_cache;
    SharedDriveStatus& drives;
};
using CommandResult = std::expected<std::string, std::string>;
CommandResult invoke_handler(std::string_view name, std::string_view args_json,
                             std::string_view window_label, AppHandle& app,
                             const CommandStates& states);
}  // namespace tarnmenu
