/*
 * Declares the records nested inside server replies: icons, dialog and notification actions,
 * server actions and path statuses. Each has defaulted equality. It also declares the text word of
 * each enumeration and one reader per record or enumeration that works from a parsed ReplyValue.
 * Readers report failure through ClientApiError instead of throwing. record_fields.hpp lists the
 * keys of these records in member order.
 */
#pragma once
// The records and enumerations nested in a server's replies, and their readers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnclientapi/error.hpp"
#include "tarnclientapi/reply_value.hpp"

namespace api {

// The first enumerator of each enumeration is the default the records below use. For example, a
// fresh ClientUIAction is a MessageDialog at Info level, and a fresh ActionIcon is App with index
// 0.
enum class IconType { App, Shell, Custom };
enum class UIAction { MessageDialog, YesNoDialog, OkCancelDialog, CheckInDialog };
enum class MessageLevel { Info, Warn, Error };

std::string_view word(IconType value);
std::string_view word(UIAction value);
std::string_view word(MessageLevel value);

struct ActionIcon {
    IconType icon_type = IconType::App;
    std::int32_t icon_index = 0;
    std::optional<std::string> icon_lib;

    // "@DLL,<index>", "@SHELL,<index>", "<icon_lib>,<index>", or empty for Custom without lib.
    std::string icon_location() const;

    friend bool operator==(const ActionIcon&, const ActionIcon&) = default;
};

struct ClientUIAction {
    UIAction action = UIAction::MessageDialog;
    std::string title;
    std::string text;
    MessageLevel message_level = MessageLevel::Info;

    friend bool operator==(const ClientUIAction&, const ClientUIAction&) = default;
};

struct NotificationAction {
    std::string title;
    std::string text;

    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct ServerAction {
    std::string name;
    std::string description;
    std::vector<std::string> flags;
    std::optional<ClientUIAction> ui_action;
    std::optional<ActionIcon> icon;

    friend bool operator==(const ServerAction&, const ServerAction&) = default;
};

struct PathStatusInfo {
    std::string path;
    // status starts false, so a default-made PathStatusInfo reports false for an empty path.
    bool status = false;
    std::optional<std::string> add_info;

    friend bool operator==(const PathStatusInfo&, const PathStatusInfo&) = default;
};

// Each reader reads one value by the record rules; the result owns its texts.
template <class T>
using ReadResult = std::expected<T, ClientApiError>;

// Record readers return owned copies, while their input points into a ReplyDocument's storage;
// that document must outlive only the call, not the result.
ReadResult<ServerAction> read_server_action(const ReplyValue& value);
ReadResult<ClientUIAction> read_client_ui_action(const ReplyValue& value);
ReadResult<NotificationAction> read_notification_action(const ReplyValue& value);
ReadResult<ActionIcon> read_action_icon(const ReplyValue& value);
ReadResult<PathStatusInfo> read_path_status_info(const ReplyValue& value);
// The enumeration readers read one ReplyValue as one enumerator each, failing with a
// ClientApiError rather than falling back to the default enumerator.
ReadResult<IconType> read_icon_type(const ReplyValue& value);
ReadResult<UIAction> read_ui_action(const ReplyValue& value);
ReadResult<MessageLevel> read_message_level(const ReplyValue& value);

}  // namespace api
