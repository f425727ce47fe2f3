/*
 * Renders the page records as compact JSON text with a rapidjson writer, one writer and string
 * buffer per call. Each to_json hands its value to an overloaded put, for records whose keys are
 * written out by hand, or to put_value, for field-table records, enumerations and optionals, and
 * then copies the buffer out. Field-table records are walked member by member in table order, and
 * a field-table member becomes a nested object, so put_fields and put_value call each other.
 */
#include "page_json.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <type_traits>

#include "tarnclientapi/record_fields.hpp"

namespace tarnmenu {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed explicitly, so a text with embedded NUL bytes is written whole rather than
// cut at its first NUL.
void put(Writer& w, std::string_view text) {
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void key(Writer& w, std::string_view name) {
    w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
}

void put(Writer& w, const std::vector<std::string>& texts) {
    w.StartArray();
    for (const auto& text : texts)
        put(w, text);
    w.EndArray();
}

void put(Writer& w, const FileDetail& d) {
    w.StartObject();
    key(w, "name");
    put(w, d.name);
    key(w, "path");
    put(w, d.path);
    key(w, "is_dir");
    w.Bool(d.is_dir);
    key(w, "is_marked");
    w.Bool(d.is_marked);
    w.EndObject();
}

void put(Writer& w, const std::vector<FileDetail>& list) {
    w.StartArray();
    for (const auto& d : list)
        put(w, d);
    w.EndArray();
}

// A server record's members under the names of its field table, in table order.
template <base::HasFieldTable R>
void put_fields(Writer& w, const R& record);

// The JSON form is chosen by the member's type at compile time: bool and 32-bit integers become
// JSON scalars, enumerations their api::word text, field-table records nested objects, and
// anything else (texts, text lists) goes through put.
template <class T>
void put_value(Writer& w, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        w.Bool(value);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        w.Int(value);
    } else if constexpr (std::is_enum_v<T>) {
        put(w, api::word(value));
    } else if constexpr (base::HasFieldTable<T>) {
        w.StartObject();
        put_fields(w, value);
        w.EndObject();
    } else {
        put(w, value);
    }
}

// For any std::optional this overload is the more specialized one, so an absent member is written
// as null and a present one as its value, and the member's key is kept either way.
template <class T>
void put_value(Writer& w, const std::optional<T>& value) {
    if (value) {
        put_value(w, *value);
    } else {
        w.Null();
    }
}

template <base::HasFieldTable R>
void put_fields(Writer& w, const R& record) {
    base::for_each_field(record, [&w](std::string_view name, const auto& value) {
        key(w, name);
        put_value(w, value);
    });
}

// The page's form of a server action names its type before the fields.
void put(Writer& w, const api::ServerAction& a) {
    w.StartObject();
    key(w, "type");
    put(w, "ServerAction");
    put_fields(w, a);
    w.EndObject();
}

void put(Writer& w, const ActionState& s) {
    w.StartObject();
    key(w, "action_name");
    put(w, s.action_name);
    key(w, "list");
    put(w, s.list);
    w.EndObject();
}

void put(Writer& w, const ApiFileDetails& d) {
    w.StartObject();
    key(w, "root_path");
    put(w, d.root_path);
    key(w, "drive_checked");
    w.Bool(d.drive_checked);
    key(w, "server_version");
    put(w, d.server_version);
    key(w, "menu_name");
    put(w, d.menu_name);
    key(w, "menu_desc");
    put(w, d.menu_desc);
    key(w, "menu_icon");
    put_value(w, d.menu_icon);
    key(w, "supported_reqs");
    put(w, d.supported_reqs);
    key(w, "actions");
    w.StartArray();
    for (const auto& a : d.actions)
        put(w, a);
    w.EndArray();
    w.EndObject();
}

// Application details go out as a three-element array, product name, version and description by
// position, not as an object with keys.
void put(Writer& w, const AppDetails& d) {
    w.StartArray();
    put(w, d.product_name);
    put(w, d.version);
    put(w, d.description);
    w.EndArray();
}

template <class T>
std::string write(const T& value) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    put(w, value);
    // GetSize is the byte count of what the writer emitted, so the copy keeps every byte.
    return std::string(buffer.GetString(), buffer.GetSize());
}

template <class T>
std::string write_value(const T& value) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    put_value(w, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string to_json(const FileDetail& detail) {
    return write(detail);
}
std::string to_json(const std::vector<FileDetail>& list) {
    return write(list);
}
std::string to_json(const ActionState& state) {
    return write(state);
}
std::string to_json(const std::optional<ApiFileDetails>& details) {
    // An absent value is the literal null, written without a writer; a present one becomes an
    // object.
    return details ? write(*details) : std::string("null");
}
std::string to_json(const AppDetails& details) {
    return write(details);
}
std::string to_json(const api::ServerAction& action) {
    return write(action);
}
// These two go through put_value, so the type branches there decide their form rather than a put
// overload.
std::string to_json(const api::ClientUIAction& action) {
    return write_value(action);
}
std::string to_json(const api::ActionIcon& icon) {
    return write_value(icon);
}
// The text comes back quoted and escaped as one JSON string; for example, a"b becomes "a\"b".
std::string json_string(std::string_view text) {
    return write(text);
}

}  // namespace tarnmenu
