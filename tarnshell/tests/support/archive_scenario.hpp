#pragma once
// The file server of the end-to-end tests (Linux and Windows): a drive whose menu "Tarnfield
// Archive" holds Archive (files, several at once, icon 3 of the handler's library) and Sweep
// (folders only); Archive succeeds and asks for nothing.

namespace tarnshell::testing {

inline constexpr const char* kArchiveScenario = R"({
  "api_info": {"result": {
    "server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield Archive",
    "menu_desc": "Archive server",
    "menu_icon": {"icon_type": "App", "icon_index": 0},
    "actions": [
      {"name": "Archive", "description": "Archive it", "flags": ["FILES", "MULTISELECT"],
       "icon": {"icon_type": "App", "icon_index": 3}},
      {"name": "Sweep", "description": "Folders only", "flags": ["FOLDERS"]}
    ]}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false}}
  }
})";

}  // namespace tarnshell::testing
