#pragma once
// The fields of every message kind and of the records inside them, each listed once, in wire
// order, under the name the diagnostic text shows. The encoded size, the writer, the reader and
// the diagnostic text all walk these tables, so a field added here is sized, written, read and
// shown alike.
//
// A field's value is a text (std::string), a bool, ActionFlags, a std::vector of values, or a
// record with a table of its own.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ipcaction/message.hpp"

namespace ipc::detail {

// One field: the member it reads, and its name.
template <auto Member>
struct Field {
    std::string_view name;
};

// The table of record T: `name` and `fields`, a tuple of Field.
template <class T>
struct Record;

template <class T>
concept IsRecord = requires {
    Record<std::remove_const_t<T>>::fields;
};

// How many fields record T has.
template <IsRecord T>
inline constexpr std::size_t kFieldCount =
    std::tuple_size_v<std::remove_const_t<decltype(Record<std::remove_const_t<T>>::fields)>>;

template <>
struct Record<Action> {
    static constexpr std::string_view name = "Action";
    static constexpr std::tuple fields{
        Field<&Action::name>{"name"},
        Field<&Action::menu>{"menu"},
        Field<&Action::description>{"description"},
        Field<&Action::flags>{"flags"},
        Field<&Action::icon>{"icon"},
    };
};
template <>
struct Record<MenuConfig> {
    static constexpr std::string_view name = "MenuConfig";
    static constexpr std::tuple fields{
        Field<&MenuConfig::menu>{"menu"},
        Field<&MenuConfig::description>{"description"},
        Field<&MenuConfig::icon>{"icon"},
        Field<&MenuConfig::actions>{"actions"},
    };
};

template <>
struct Record<Echo> {
    static constexpr std::string_view name = "Echo";
    static constexpr std::tuple fields{Field<&Echo::text>{"text"}};
};
template <>
struct Record<GetAppPath> {
    static constexpr std::string_view name = "GetAppPath";
    static constexpr std::tuple<> fields{};
};
template <>
struct Record<ReturnAppPath> {
    static constexpr std::string_view name = "ReturnAppPath";
    static constexpr std::tuple fields{Field<&ReturnAppPath::path>{"path"}};
};
template <>
struct Record<GetActionList> {
    static constexpr std::string_view name = "GetActionList";
    static constexpr std::tuple fields{Field<&GetActionList::path>{"path"}};
};
template <>
struct Record<ReturnActionList> {
    static constexpr std::string_view name = "ReturnActionList";
    static constexpr std::tuple fields{Field<&ReturnActionList::menu_config>{"menu_config"}};
};
template <>
struct Record<GetDriveStatus> {
    static constexpr std::string_view name = "GetDriveStatus";
    static constexpr std::tuple fields{Field<&GetDriveStatus::drive>{"drive"}};
};
template <>
struct Record<ReturnDriveStatus> {
    static constexpr std::string_view name = "ReturnDriveStatus";
    static constexpr std::tuple fields{
        Field<&ReturnDriveStatus::drive>{"drive"},
        Field<&ReturnDriveStatus::api_drive>{"api_drive"},
    };
};
template <>
struct Record<TriggerAction> {
    static constexpr std::string_view name = "TriggerAction";
    static constexpr std::tuple fields{
        Field<&TriggerAction::action_name>{"action_name"},
        Field<&TriggerAction::paths>{"paths"},
    };
};
template <>
struct Record<TriggerAcknowledge> {
    static constexpr std::string_view name = "TriggerAcknowledge";
    static constexpr std::tuple fields{Field<&TriggerAcknowledge::action_name>{"action_name"}};
};
template <>
struct Record<RequestList> {
    static constexpr std::string_view name = "RequestList";
    static constexpr std::tuple fields{Field<&RequestList::list_name>{"list_name"}};
};
template <>
struct Record<ReturnList> {
    static constexpr std::string_view name = "ReturnList";
    static constexpr std::tuple fields{Field<&ReturnList::list>{"list"}};
};
template <>
struct Record<ErrorStatus> {
    static constexpr std::string_view name = "ErrorStatus";
    static constexpr std::tuple fields{Field<&ErrorStatus::error>{"error"}};
};

template <auto Member, class T, class Visit>
constexpr decltype(auto) visit_field(const Field<Member>& field, T& record, Visit& visit) {
    return visit(field.name, record.*Member);
}

// Calls visit(name, member) for every field of `record` in order; the member is const when
// the record is.
template <IsRecord T, class Visit>
constexpr void for_each_field(T& record, Visit&& visit) {
    std::apply([&](const auto&... field) { (visit_field(field, record, visit), ...); },
               Record<std::remove_const_t<T>>::fields);
}

// As for_each_field, for a visit that answers bool: stops at the first false and answers it.
template <IsRecord T, class Visit>
constexpr bool all_fields(T& record, Visit&& visit) {
    return std::apply(
        [&](const auto&... field) {
            return (static_cast<bool>(visit_field(field, record, visit)) && ...);
        },
        Record<std::remove_const_t<T>>::fields);
}

}  // namespace ipc::detail
