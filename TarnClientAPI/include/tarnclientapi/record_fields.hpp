#pragma once
// The fields of every record of a reply, each listed once: its key and its member, in
// declaration order, which is also the order of the record's array form. The reply reader
// builds its rules from these tables; writers of other forms of a record walk them to use the
// same keys in the same order.

#include <string_view>
#include <tuple>
#include <type_traits>

#include "tarnclientapi/records.hpp"
#include "tarnclientapi/response.hpp"

namespace api {

// One field: the member it holds, and its key.
template <auto Member>
struct RecordKey {
    std::string_view key;
};

// The table of record R: `name` and `fields`, a tuple of RecordKey.
template <class R>
struct RecordFields;

template <>
struct RecordFields<ActionIcon> {
    static constexpr std::string_view name = "ActionIcon";
    static constexpr std::tuple fields{
        RecordKey<&ActionIcon::icon_type>{"icon_type"},
        RecordKey<&ActionIcon::icon_index>{"icon_index"},
        RecordKey<&ActionIcon::icon_lib>{"icon_lib"},
    };
};
template <>
struct RecordFields<ClientUIAction> {
    static constexpr std::string_view name = "ClientUIAction";
    static constexpr std::tuple fields{
        RecordKey<&ClientUIAction::action>{"action"},
        RecordKey<&ClientUIAction::title>{"title"},
        RecordKey<&ClientUIAction::text>{"text"},
        RecordKey<&ClientUIAction::message_level>{"message_level"},
    };
};
template <>
struct RecordFields<NotificationAction> {
    static constexpr std::string_view name = "NotificationAction";
    static constexpr std::tuple fields{
        RecordKey<&NotificationAction::title>{"title"},
        RecordKey<&NotificationAction::text>{"text"},
    };
};
template <>
struct RecordFields<ServerAction> {
    static constexpr std::string_view name = "ServerAction";
    static constexpr std::tuple fields{
        RecordKey<&ServerAction::name>{"name"},
        RecordKey<&ServerAction::description>{"description"},
        RecordKey<&ServerAction::flags>{"flags"},
        RecordKey<&ServerAction::ui_action>{"ui_action"},
        RecordKey<&ServerAction::icon>{"icon"},
    };
};
template <>
struct RecordFields<PathStatusInfo> {
    static constexpr std::string_view name = "PathStatusInfo";
    static constexpr std::tuple fields{
        RecordKey<&PathStatusInfo::path>{"path"},
        RecordKey<&PathStatusInfo::status>{"status"},
        RecordKey<&PathStatusInfo::add_info>{"add_info"},
    };
};

template <>
struct RecordFields<response::Error> {
    static constexpr std::string_view name = "Error";
    static constexpr std::tuple fields{
        RecordKey<&response::Error::error_msg>{"error_msg"},
        RecordKey<&response::Error::warning>{"warning"},
    };
};
template <>
struct RecordFields<response::GetApiInfo> {
    static constexpr std::string_view name = "GetApiInfo";
    static constexpr std::tuple fields{
        RecordKey<&response::GetApiInfo::server_version>{"server_version"},
        RecordKey<&response::GetApiInfo::supported_requests>{"supported_requests"},
        RecordKey<&response::GetApiInfo::menu_name>{"menu_name"},
        RecordKey<&response::GetApiInfo::menu_desc>{"menu_desc"},
        RecordKey<&response::GetApiInfo::menu_icon>{"menu_icon"},
        RecordKey<&response::GetApiInfo::actions>{"actions"},
    };
};
template <>
struct RecordFields<response::GetUrlForPath> {
    static constexpr std::string_view name = "GetUrlForPath";
    static constexpr std::tuple fields{
        RecordKey<&response::GetUrlForPath::url>{"url"},
        RecordKey<&response::GetUrlForPath::alt_url>{"alt_url"},
    };
};
template <>
struct RecordFields<response::GetPathStatus> {
    static constexpr std::string_view name = "GetPathStatus";
    static constexpr std::tuple fields{
        RecordKey<&response::GetPathStatus::status_list>{"status_list"},
    };
};
template <>
struct RecordFields<response::ActionResult> {
    static constexpr std::string_view name = "ActionResult";
    static constexpr std::tuple fields{
        RecordKey<&response::ActionResult::status>{"status"},
        RecordKey<&response::ActionResult::client_action>{"client_action"},
        RecordKey<&response::ActionResult::parameters>{"parameters"},
        RecordKey<&response::ActionResult::refresh_original>{"refresh_original"},
        RecordKey<&response::ActionResult::ui_action>{"ui_action"},
        RecordKey<&response::ActionResult::notify_action>{"notify_action"},
    };
};

template <class R>
concept IsRecord = requires {
    RecordFields<std::remove_const_t<R>>::fields;
};

// Calls visit(key, member) for every field of `record` in order; the member is const when the
// record is.
template <IsRecord R, class Visit>
constexpr void for_each_field(R& record, Visit&& visit) {
    std::apply(
        [&]<auto... Member>(const RecordKey<Member>&... field) {
            (visit(field.key, record.*Member), ...);
        },
        RecordFields<std::remove_const_t<R>>::fields);
}

}  // namespace api
