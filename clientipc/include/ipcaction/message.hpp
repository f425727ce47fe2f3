#pragma once
// What travels on the pipe between the menu handler and the tray program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ipc {

// On which selections an action applies. Bits without a name are kept unchanged.
struct ActionFlags {
    static constexpr std::uint32_t FILES = 1;
    static constexpr std::uint32_t FOLDERS = 2;
    static constexpr std::uint32_t MULTISELECT = 4;

    std::uint32_t bits = 0;

    bool contains(std::uint32_t flag) const { return (bits & flag) == flag; }
    friend bool operator==(const ActionFlags&, const ActionFlags&) = default;
};

// Parses a server action's flag words (FILES, FOLDERS, MULTISELECT in any ASCII case).
// Any other word, the empty word included, fails the whole list.
std::optional<ActionFlags> parse_action_flags(const std::vector<std::string>& words);

// One command of a drive's menu.
struct Action {
    std::string name;         // the server action's name, carried back by TriggerAction
    std::string menu;         // the sub-command's title
    std::string description;  // the server's description
    ActionFlags flags;
    std::string icon;  // icon location ("@DLL,1", "@SHELL,3", "lib.dll,2") or empty

    Action() = default;
    Action(std::string_view name, std::string_view menu, std::string_view description,
           ActionFlags flags, std::string icon);

    friend bool operator==(const Action&, const Action&) = default;
};

// The menu of one drive. Default-constructed: three empty texts and no actions.
struct MenuConfig {
    std::string menu;  // the top-level title; empty means no menu loaded yet
    std::string description;
    std::string icon;
    std::vector<Action> actions;

    MenuConfig() = default;
    MenuConfig(std::string_view menu, std::string_view description);

    void set_icon(std::string_view icon);
    void add_action(Action action);

    friend bool operator==(const MenuConfig&, const MenuConfig&) = default;
};

// The twelve kinds of message, in their wire order (the variant index is the kind index).
struct Echo {
    std::string text;
    friend bool operator==(const Echo&, const Echo&) = default;
};
struct GetAppPath {
    friend bool operator==(const GetAppPath&, const GetAppPath&) = default;
};
struct ReturnAppPath {
    std::string path;
    friend bool operator==(const ReturnAppPath&, const ReturnAppPath&) = default;
};
struct GetActionList {
    std::string path;
    friend bool operator==(const GetActionList&, const GetActionList&) = default;
};
struct ReturnActionList {
    MenuConfig menu_config;
    friend bool operator==(const ReturnActionList&, const ReturnActionList&) = default;
};
struct GetDriveStatus {
    std::string drive;
    friend bool operator==(const GetDriveStatus&, const GetDriveStatus&) = default;
};
struct ReturnDriveStatus {
    std::string drive;
    bool api_drive = false;
    friend bool operator==(const ReturnDriveStatus&, const ReturnDriveStatus&) = default;
};
struct TriggerAction {
    std::string action_name;
    std::vector<std::string> paths;
    friend bool operator==(const TriggerAction&, const TriggerAction&) = default;
};
struct TriggerAcknowledge {
    std::string action_name;
    friend bool operator==(const TriggerAcknowledge&, const TriggerAcknowledge&) = default;
};
struct RequestList {
    std::string list_name;
    friend bool operator==(const RequestList&, const RequestList&) = default;
};
struct ReturnList {
    std::vector<std::string> list;
    friend bool operator==(const ReturnList&, const ReturnList&) = default;
};
struct ErrorStatus {
    std::string error;
    friend bool operator==(const ErrorStatus&, const ErrorStatus&) = default;
};

using IpcMessage = std::variant<Echo, GetAppPath, ReturnAppPath, GetActionList, ReturnActionList,
                                GetDriveStatus, ReturnDriveStatus, TriggerAction,
                                TriggerAcknowledge, RequestList, ReturnList, ErrorStatus>;

inline constexpr std::size_t kMessageKinds = std::variant_size_v<IpcMessage>;

// One-line diagnostic texts, e.g. GetActionList { path: "X:\\" } and ActionFlags(FILES | 0x8).
std::string diagnostic_text(std::string_view text);  // a quoted, escaped text
std::string diagnostic_text(ActionFlags flags);
std::string diagnostic_text(const Action& action);
std::string diagnostic_text(const MenuConfig& menu);
std::string diagnostic_text(const IpcMessage& message);

}  // namespace ipc
