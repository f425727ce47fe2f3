#include "page_args.hpp"

#include <rapidjson/error/en.h>

#include <charconv>

namespace tarnmenu {
namespace {

// Iterative: deep nesting cannot exhaust the stack.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

std::string_view view_of(const rapidjson::Value& text) {
    return {text.GetString(), text.GetStringLength()};
}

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
            if (value.IsInt64() || value.IsUint64())
                return "integer `" + number_text(value) + "`";
            return "floating point `" + number_text(value) + "`";
    }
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
    const std::string prefix = "invalid args for command `" + args.command_ + "`: ";
    args.document_.Parse<kParseFlags>(args_json.data(), args_json.size());
    if (args.document_.HasParseError()) {
        return std::unexpected(prefix +
                               rapidjson::GetParseError_En(args.document_.GetParseError()) +
                               " (offset " + std::to_string(args.document_.GetErrorOffset()) + ")");
    }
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

std::expected<const rapidjson::Value*, Rejection> PageArgs::required(std::string_view key) const {
    const rapidjson::Value* value = find(key);
    if (value == nullptr) {
        std::string reason = "command " + command_ + " missing required key ";
        reason.append(key);
        return std::unexpected(reject(key, reason));
    }
    return value;
}

std::expected<std::string, Rejection> PageArgs::text(std::string_view key) const {
    auto value = required(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->IsString())
        return std::unexpected(reject(key, invalid_type(**value, "a string")));
    return std::string(view_of(**value));
}

std::expected<std::vector<std::string>, Rejection> PageArgs::texts(std::string_view key) const {
    auto value = required(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->IsArray())
        return std::unexpected(reject(key, invalid_type(**value, "a sequence")));
    std::vector<std::string> out;
    out.reserve((*value)->Size());  // bounded by the parsed text
    for (const auto& item : (*value)->GetArray()) {
        if (!item.IsString())
            return std::unexpected(reject(key, invalid_type(item, "a string")));
        out.emplace_back(view_of(item));
    }
    return out;
}

std::expected<std::int64_t, Rejection> PageArgs::integer(std::string_view key) const {
    auto value = required(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->IsInt64())
        return std::unexpected(reject(key, invalid_type(**value, "an integer")));
    return (*value)->GetInt64();
}

std::expected<std::optional<std::string>, Rejection> PageArgs::optional_text(
    std::string_view key) const {
    const rapidjson::Value* value = find(key);
    if (value == nullptr || value->IsNull())
        return std::nullopt;
    if (!value->IsString())
        return std::unexpected(reject(key, invalid_type(*value, "a string")));
    return std::string(view_of(*value));
}

std::expected<std::optional<std::uint32_t>, Rejection> PageArgs::optional_unsigned(
    std::string_view key) const {
    const rapidjson::Value* value = find(key);
    if (value == nullptr || value->IsNull())
        return std::nullopt;
    if (!value->IsUint())
        return std::unexpected(reject(key, invalid_type(*value, "an unsigned integer")));
    return value->GetUint();
}

std::expected<std::optional<std::map<std::string, std::string>>, Rejection>
PageArgs::optional_text_map(std::string_view key) const {
    const rapidjson::Value* value = find(key);
    if (value == nullptr || value->IsNull())
        return std::nullopt;
    if (!value->IsObject())
        return std::unexpected(reject(key, invalid_type(*value, "a map")));
    std::map<std::string, std::string> out;
    for (const auto& member : value->GetObject()) {
        if (!member.value.IsString())
            return std::unexpected(reject(key, invalid_type(member.value, "a string")));
        out.emplace(view_of(member.name), view_of(member.value));
    }
    return out;
}

}  // namespace tarnmenu
