/*
 * Parses a page command's argument text into a JSON document that must be an object, then offers
 * typed getters by key. Each getter finds the first member with that name and converts it with a
 * free function that gives either the value or a reason. It wraps the reason in reject's "invalid
 * args `key` for command `name`: " form. A missing required key gets its own reason, while a
 * missing or null optional key gives an empty optional. describe_json_value and invalid_type
 * produce the "invalid type: ..., expected ..." wording.
 */
#include "page_args.hpp"

#include <rapidjson/error/en.h>

#include <charconv>

#include "base/try.hpp"

namespace tarnmenu {
namespace {

std::string_view view_of(const rapidjson::Value& text) {
    return {text.GetString(), text.GetStringLength()};
}

// The unsigned test comes first, so a non-negative integer prints as unsigned. A double takes
// to_chars' shortest form: 2.5 stays "2.5", 1.0 comes out as "1" and gains ".0", and "1e+300"
// already has an e and is left alone.
std::string number_text(const rapidjson::Value& value) {
    if (value.IsUint64())
        return std::to_string(value.GetUint64());
    if (value.IsInt64())
        return std::to_string(value.GetInt64());
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.GetDouble());
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";  // a float reads as one: 1.0, not 1
    return text;
}

}  // namespace

std::string describe_json_value(const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kFalseType:
            return "boolean `false`";
        case rapidjson::kTrueType:
            return "boolean `true`";
        case rapidjson::kObjectType:
            return "map";
        case rapidjson::kArrayType:
            return "sequence";
        case rapidjson::kStringType: {
            std::string text = "string \"";
            text.append(view_of(value));
            text.push_back('"');
            return text;
        }
        case rapidjson::kNumberType:
            // A number counts as an integer only when rapidjson stores it as one. The text 3 reads
            // as "integer `3`", while 3.0 is parsed as a double and reads as "floating point
            // `3.0`".
            if (value.IsInt64() || value.IsUint64())
                return "integer `" + number_text(value) + "`";
            return "floating point `" + number_text(value) + "`";
    }
    // Reached only for a type value outside the cases above.
    return "value";
}

std::string invalid_type(const rapidjson::Value& value, std::string_view expected) {
    std::string text = "invalid type: " + describe_json_value(value) + ", expected ";
    text.append(expected);
    return text;
}

std::expected<PageArgs, Rejection> PageArgs::parse(std::string_view command,
                                                   std::string_view args_json) {
    PageArgs args;
    args.command_ = std::string(command);
    // Parse errors and non-object arguments carry no key, so they use this prefix and not reject.
    const std::string prefix = "invalid args for command `" + args.command_ + "`: ";
    // The length is passed, so args_json need not end in a NUL. A failure reports rapidjson's
    // English message and the byte offset of the error.
    args.document_.Parse<kPageJsonParseFlags>(args_json.data(), args_json.size());
    if (args.document_.HasParseError()) {
        return std::unexpected(prefix +
                               rapidjson::GetParseError_En(args.document_.GetParseError()) +
                               " (offset " + std::to_string(args.document_.GetErrorOffset()) + ")");
    }
    // For example, the arguments [1] are refused with "invalid type: sequence, expected a map".
    if (!args.document_.IsObject())
        return std::unexpected(prefix + invalid_type(args.document_, "a map"));
    return args;
}

Rejection PageArgs::reject(std::string_view key, std::string_view reason) const {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
    return text;
}

const rapidjson::Value* PageArgs::find(std::string_view key) const {
    // The first member of that name counts, as the page wrote the object.
    for (const auto& member : document_.GetObject()) {
        if (view_of(member.name) == key)
            return &member.value;
    }
    return nullptr;
}

namespace {

// The conversions of one JSON value: the C++ value, or the reason it is not one.
template <typename T>
using Converted = std::expected<T, std::string>;

Converted<std::string> as_text(const rapidjson::Value& value) {
    if (!value.IsString())
        return std::unexpected(invalid_type(value, "a string"));
    return std::string(view_of(value));
}

Converted<std::vector<std::string>> as_texts(const rapidjson::Value& value) {
    if (!value.IsArray())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.Size());  // bounded by the parsed text
    for (const auto& item : value.GetArray()) {
        // The first item that is not a string fails the whole list, and the reason does not say
        // which item it was.
        out.push_back(TARN_TRY(as_text(item)));
    }
    return out;
}

Converted<std::int64_t> as_integer(const rapidjson::Value& value) {
    // Floats are refused, 2.0 included, and so are integers above the int64 range.
    if (!value.IsInt64())
        return std::unexpected(invalid_type(value, "an integer"));
    return value.GetInt64();
}

Converted<std::uint32_t> as_unsigned(const rapidjson::Value& value) {
    // Only 0 to 4294967295 are accepted, so a negative or larger value is refused.
    if (!value.IsUint())
        return std::unexpected(invalid_type(value, "an unsigned integer"));
    return value.GetUint();
}

Converted<std::map<std::string, std::string>> as_text_map(const rapidjson::Value& value) {
    if (!value.IsObject())
        return std::unexpected(invalid_type(value, "a map"));
    std::map<std::string, std::string> out;
    for (const auto& member : value.GetObject()) {
        // emplace keeps the first of any duplicate keys.
        out.emplace(view_of(member.name), TARN_TRY(as_text(member.value)));
    }
    return out;
}

}  // namespace

template <typename T>
std::expected<T, Rejection> PageArgs::required(
    std::string_view key, Converted<T> (*convert)(const rapidjson::Value&)) const {
    const rapidjson::Value* value = find(key);
    // A key that is present with the value null is not missing. It reaches convert and is refused
    // as "invalid type: null".
    if (value == nullptr) {
        std::string reason = "command " + command_ + " missing required key ";
        reason.append(key);
        return std::unexpected(reject(key, reason));
    }
    auto converted = convert(*value);
    if (!converted)
        return std::unexpected(reject(key, converted.error()));
    return std::move(*converted);
}

template <typename T>
std::expected<std::optional<T>, Rejection> PageArgs::optional(
    std::string_view key, Converted<T> (*convert)(const rapidjson::Value&)) const {
    const rapidjson::Value* value = find(key);
    // A null value is treated the same as an absent key, so the page may send null for any
    // optional argument.
    if (value == nullptr || value->IsNull())
        return std::nullopt;
    auto converted = convert(*value);
    if (!converted)
        return std::unexpected(reject(key, converted.error()));
    return std::move(*converted);
}

std::expected<std::string, Rejection> PageArgs::text(std::string_view key) const {
    return required(key, as_text);
}

std::expected<std::vector<std::string>, Rejection> PageArgs::texts(std::string_view key) const {
    return required(key, as_texts);
}

std::expected<std::int64_t, Rejection> PageArgs::integer(std::string_view key) const {
    return required(key, as_integer);
}

std::expected<std::optional<std::string>, Rejection> PageArgs::optional_text(
    std::string_view key) const {
    return optional(key, as_text);
}

std::expected<std::optional<std::uint32_t>, Rejection> PageArgs::optional_unsigned(
    std::string_view key) const {
    return optional(key, as_unsigned);
}

std::expected<std::optional<std::map<std::string, std::string>>, Rejection>
PageArgs::optional_text_map(std::string_view key) const {
    return optional(key, as_text_map);
}

}  // namespace tarnmenu
