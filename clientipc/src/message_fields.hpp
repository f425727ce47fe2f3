/*
 * Specializes base::FieldTable for each message record and for the Action and MenuConfig records
 * nested inside them. Each specialization gives a display name and a tuple of member-pointer
 * fields, each with its label. Since the encoder sums, writes and reads the tuple elements in
 * sequence, reordering entries changes the bytes on the wire, and old and new builds then no
 * longer understand each other. The quoted labels affect only the diagnostic text: Sizer, Writer
 * and Reader ignore the name argument.
 */
#pragma once
// The field tables of every message kind and of the records inside them: each field listed
// once, in wire order, under the name the diagnostic text shows. The encoded size, the writer,
// the reader and the diagnostic text all walk these tables, so a field added here is sized,
// written, read and shown alike, and a member left out of its table stops the build.
//
// A field's value is a text (std::string), a bool, ActionFlags, a std::vector of values, or a
// record with a table of its own.

#include <string_view>
#include <tuple>

#include "base/field_table.hpp"
#include "ipcaction/message.hpp"

template <>
struct base::FieldTable<ipc::Action> {
    static constexpr std::string_view name = "Action";
    // Three texts, the 4-byte flag word, then the icon text. The test's "Lock" action with empty
    // description and icon is 12 + 12 + 8 + 4 + 8 = 44 bytes.
    static constexpr std::tuple fields{
        Field<&ipc::Action::name>{"name"},
        Field<&ipc::Action::menu>{"menu"},
        Field<&ipc::Action::description>{"description"},
        Field<&ipc::Action::flags>{"flags"},
        Field<&ipc::Action::icon>{"icon"},
    };
};
static_assert(base::lists_every_member<ipc::Action>(),
              "field table of Action does not list every member");

template <>
struct base::FieldTable<ipc::MenuConfig> {
    static constexpr std::string_view name = "MenuConfig";
    // actions comes last, so the menu's three texts precede the action count. AllFlagBitsSurvive
    // relies on this layout when it finds the flags at 4 + 24 + 8 + 27 = 63.
    static constexpr std::tuple fields{
        Field<&ipc::MenuConfig::menu>{"menu"},
        Field<&ipc::MenuConfig::description>{"description"},
        Field<&ipc::MenuConfig::icon>{"icon"},
        Field<&ipc::MenuConfig::actions>{"actions"},
    };
};
static_assert(base::lists_every_member<ipc::MenuConfig>(),
              "field table of MenuConfig does not list every member");

template <>
struct base::FieldTable<ipc::Echo> {
    static constexpr std::string_view name = "Echo";
    static constexpr std::tuple fields{Field<&ipc::Echo::text>{"text"}};
};
static_assert(base::lists_every_member<ipc::Echo>(),
              "field table of Echo does not list every member");

template <>
struct base::FieldTable<ipc::GetAppPath> {
    static constexpr std::string_view name = "GetAppPath";
    // An empty tuple: the message consists of its four index bytes alone.
    static constexpr std::tuple<> fields{};
};
static_assert(base::lists_every_member<ipc::GetAppPath>(),
              "field table of GetAppPath does not list every member");

template <>
struct base::FieldTable<ipc::ReturnAppPath> {
    static constexpr std::string_view name = "ReturnAppPath";
    static constexpr std::tuple fields{Field<&ipc::ReturnAppPath::path>{"path"}};
};
static_assert(base::lists_every_member<ipc::ReturnAppPath>(),
              "field table of ReturnAppPath does not list every member");

template <>
struct base::FieldTable<ipc::GetActionList> {
    static constexpr std::string_view name = "GetActionList";
    static constexpr std::tuple fields{Field<&ipc::GetActionList::path>{"path"}};
};
static_assert(base::lists_every_member<ipc::GetActionList>(),
              "field table of GetActionList does not list every member");

template <>
struct base::FieldTable<ipc::ReturnActionList> {
    static constexpr std::string_view name = "ReturnActionList";
    // The nested MenuConfig has no header of its own, so its fields follow the four index bytes
    // directly.
    static constexpr std::tuple fields{Field<&ipc::ReturnActionList::menu_config>{"menu_config"}};
};
static_assert(base::lists_every_member<ipc::ReturnActionList>(),
              "field table of ReturnActionList does not list every member");

template <>
struct base::FieldTable<ipc::GetDriveStatus> {
    static constexpr std::string_view name = "GetDriveStatus";
    static constexpr std::tuple fields{Field<&ipc::GetDriveStatus::drive>{"drive"}};
};
static_assert(base::lists_every_member<ipc::GetDriveStatus>(),
              "field table of GetDriveStatus does not list every member");

template <>
struct base::FieldTable<ipc::ReturnDriveStatus> {
    static constexpr std::string_view name = "ReturnDriveStatus";
    // The drive text comes first, then api_drive as one 00 or 01 byte, as the 16-byte worked
    // example shows.
    static constexpr std::tuple fields{
        Field<&ipc::ReturnDriveStatus::drive>{"drive"},
        Field<&ipc::ReturnDriveStatus::api_drive>{"api_drive"},
    };
};
static_assert(base::lists_every_member<ipc::ReturnDriveStatus>(),
              "field table of ReturnDriveStatus does not list every member");

template <>
struct base::FieldTable<ipc::TriggerAction> {
    static constexpr std::string_view name = "TriggerAction";
    // The name's count and bytes come first, then the path list's count, then each path as its own
    // counted text.
    static constexpr std::tuple fields{
        Field<&ipc::TriggerAction::action_name>{"action_name"},
        Field<&ipc::TriggerAction::paths>{"paths"},
    };
};
static_assert(base::lists_every_member<ipc::TriggerAction>(),
              "field table of TriggerAction does not list every member");

template <>
struct base::FieldTable<ipc::TriggerAcknowledge> {
    static constexpr std::string_view name = "TriggerAcknowledge";
    static constexpr std::tuple fields{Field<&ipc::TriggerAcknowledge::action_name>{"action_name"}};
};
static_assert(base::lists_every_member<ipc::TriggerAcknowledge>(),
              "field table of TriggerAcknowledge does not list every member");

template <>
struct base::FieldTable<ipc::RequestList> {
    static constexpr std::string_view name = "RequestList";
    static constexpr std::tuple fields{Field<&ipc::RequestList::list_name>{"list_name"}};
};
static_assert(base::lists_every_member<ipc::RequestList>(),
              "field table of RequestList does not list every member");

template <>
struct base::FieldTable<ipc::ReturnList> {
    static constexpr std::string_view name = "ReturnList";
    // list is a counted list of texts, so an empty one is eight zero bytes after the index.
    static constexpr std::tuple fields{Field<&ipc::ReturnList::list>{"list"}};
};
static_assert(base::lists_every_member<ipc::ReturnList>(),
              "field table of ReturnList does not list every member");

template <>
struct base::FieldTable<ipc::ErrorStatus> {
    static constexpr std::string_view name = "ErrorStatus";
    // Because texts are counted rather than terminated, error can carry NUL bytes and round-trips
    // them intact.
    static constexpr std::tuple fields{Field<&ipc::ErrorStatus::error>{"error"}};
};
static_assert(base::lists_every_member<ipc::ErrorStatus>(),
              "field table of ErrorStatus does not list every member");
