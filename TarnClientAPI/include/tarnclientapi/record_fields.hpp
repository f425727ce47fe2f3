/*
 * Specializes base::FieldTable for each record a reply can hold, so that a record's keys, its
 * members and their positions in its array form all come from one list. Each specialization gives
 * a type name and a tuple of Field entries, each binding a member pointer to its JSON key. A
 * static_assert after each table asks base::lists_every_member whether the table covers the whole
 * struct. Adding a member to a record therefore requires an entry here too. Nested records (icons,
 * dialog actions, path statuses) have their own tables above the records that contain them.
 */
#pragma once
// The field tables of every record of a reply: each field listed once, its key and its member,
// in declaration order, which is also the order of the record's array form. The reply reader
// builds its rules from these tables; writers of other forms of a record walk them
// (base::for_each_field) to use the same keys in the same order. A member left out of its table
// stops the build.

#include <string_view>
#include <tuple>

#include "base/field_table.hpp"
#include "tarnclientapi/records.hpp"
#include "tarnclientapi/response.hpp"

// The order here fixes the array form: an ActionIcon written as an array holds icon_type first,
// icon_index second and icon_lib third.
template <>
struct base::FieldTable<api::ActionIcon> {
    static constexpr std::string_view name = "ActionIcon";
    // Each key string is what the reply reader looks for, so changing one changes the accepted
    // replies without any change to the struct in records.hpp.
    static constexpr std::tuple fields{
        Field<&api::ActionIcon::icon_type>{"icon_type"},
        Field<&api::ActionIcon::icon_index>{"icon_index"},
        Field<&api::ActionIcon::icon_lib>{"icon_lib"},
    };
};
// A member added to ActionIcon in records.hpp without a Field entry above stops the build here
// rather than being silently skipped by the reader.
static_assert(base::lists_every_member<api::ActionIcon>(),
              "field table of ActionIcon does not list every member");

template <>
struct base::FieldTable<api::ClientUIAction> {
    static constexpr std::string_view name = "ClientUIAction";
    static constexpr std::tuple fields{
        Field<&api::ClientUIAction::action>{"action"},
        Field<&api::ClientUIAction::title>{"title"},
        Field<&api::ClientUIAction::text>{"text"},
        Field<&api::ClientUIAction::message_level>{"message_level"},
    };
};
static_assert(base::lists_every_member<api::ClientUIAction>(),
              "field table of ClientUIAction does not list every member");

template <>
struct base::FieldTable<api::NotificationAction> {
    static constexpr std::string_view name = "NotificationAction";
    static constexpr std::tuple fields{
        Field<&api::NotificationAction::title>{"title"},
        Field<&api::NotificationAction::text>{"text"},
    };
};
static_assert(base::lists_every_member<api::NotificationAction>(),
              "field table of NotificationAction does not list every member");

// ui_action and icon are records with their own tables above, so a ServerAction's nested objects
// are read by those tables' keys.
template <>
struct base::FieldTable<api::ServerAction> {
    static constexpr std::string_view name = "ServerAction";
    static constexpr std::tuple fields{
        Field<&api::ServerAction::name>{"name"},
        Field<&api::ServerAction::description>{"description"},
        Field<&api::ServerAction::flags>{"flags"},
        Field<&api::ServerAction::ui_action>{"ui_action"},
        Field<&api::ServerAction::icon>{"icon"},
    };
};
static_assert(base::lists_every_member<api::ServerAction>(),
              "field table of ServerAction does not list every member");

// status is a bool and add_info an optional text in the struct, so the reader's rule for each key
// follows the member's type, not the key.
template <>
struct base::FieldTable<api::PathStatusInfo> {
    static constexpr std::string_view name = "PathStatusInfo";
    static constexpr std::tuple fields{
        Field<&api::PathStatusInfo::path>{"path"},
        Field<&api::PathStatusInfo::status>{"status"},
        Field<&api::PathStatusInfo::add_info>{"add_info"},
    };
};
static_assert(base::lists_every_member<api::PathStatusInfo>(),
              "field table of PathStatusInfo does not list every member");

// The tables from here on cover the bodies of reply kinds rather than nested records. Success,
// which has no members, is not listed in this file.
template <>
struct base::FieldTable<api::response::Error> {
    static constexpr std::string_view name = "Error";
    static constexpr std::tuple fields{
        Field<&api::response::Error::error_msg>{"error_msg"},
        Field<&api::response::Error::warning>{"warning"},
    };
};
static_assert(base::lists_every_member<api::response::Error>(),
              "field table of Error does not list every member");

// These are the fields ApiFile::load_api_info moves into an ApiFile after a GetApiInfo exchange. A
// field added here is kept on the ApiFile only once load_api_info also copies it.
template <>
struct base::FieldTable<api::response::GetApiInfo> {
    static constexpr std::string_view name = "GetApiInfo";
    static constexpr std::tuple fields{
        Field<&api::response::GetApiInfo::server_version>{"server_version"},
        Field<&api::response::GetApiInfo::supported_requests>{"supported_requests"},
        Field<&api::response::GetApiInfo::menu_name>{"menu_name"},
        Field<&api::response::GetApiInfo::menu_desc>{"menu_desc"},
        Field<&api::response::GetApiInfo::menu_icon>{"menu_icon"},
        Field<&api::response::GetApiInfo::actions>{"actions"},
    };
};
static_assert(base::lists_every_member<api::response::GetApiInfo>(),
              "field table of GetApiInfo does not list every member");

template <>
struct base::FieldTable<api::response::GetUrlForPath> {
    static constexpr std::string_view name = "GetUrlForPath";
    static constexpr std::tuple fields{
        Field<&api::response::GetUrlForPath::url>{"url"},
        Field<&api::response::GetUrlForPath::alt_url>{"alt_url"},
    };
};
static_assert(base::lists_every_member<api::response::GetUrlForPath>(),
              "field table of GetUrlForPath does not list every member");

// Each element of status_list is read by the PathStatusInfo table above.
template <>
struct base::FieldTable<api::response::GetPathStatus> {
    static constexpr std::string_view name = "GetPathStatus";
    static constexpr std::tuple fields{
        Field<&api::response::GetPathStatus::status_list>{"status_list"},
    };
};
static_assert(base::lists_every_member<api::response::GetPathStatus>(),
              "field table of GetPathStatus does not list every member");

// status and client_action stay plain strings here; words.hpp turns them into ActionStatus and
// ClientActionType, whose enumerations both include Other.
template <>
struct base::FieldTable<api::response::ActionResult> {
    static constexpr std::string_view name = "ActionResult";
    static constexpr std::tuple fields{
        Field<&api::response::ActionResult::status>{"status"},
        Field<&api::response::ActionResult::client_action>{"client_action"},
        Field<&api::response::ActionResult::parameters>{"parameters"},
        Field<&api::response::ActionResult::refresh_original>{"refresh_original"},
        Field<&api::response::ActionResult::ui_action>{"ui_action"},
        Field<&api::response::ActionResult::notify_action>{"notify_action"},
    };
};
static_assert(base::lists_every_member<api::response::ActionResult>(),
              "field table of ActionResult does not list every member");
