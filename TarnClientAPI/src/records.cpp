/*
 * Builds the failure texts returned by the record and enumeration readers in record_rules.hpp. It
 * also holds the public entry points that read a whole payload record or enumeration from a
 * ReplyValue through those rules. Each failure text names the offending value by kind and content
 * through describe. The word functions index the same word tables that read_enum matches against,
 * so naming a value that was just read gives back its word. ActionIcon::icon_location renders an
 * icon's type and index as a location string.
 */
#include <charconv>
#include <string>

#include "base/try.hpp"
#include "record_rules.hpp"

namespace api {
namespace detail {
namespace {

// std::to_chars without a format writes the shortest text that reads back to the same double, so
// 0.1 becomes "0.1". Thirty-two characters hold any double in that form.
std::string number_text(double d) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

// What a value is, for failure texts: "integer `7`", "string \"x\"", "map", ...
std::string describe(const ReplyValue& value) {
    struct Describe {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const {
            return std::string("boolean `") + (b ? "true" : "false") + "`";
        }
        std::string operator()(std::uint64_t u) const {
            return "integer `" + std::to_string(u) + "`";
        }
        std::string operator()(std::int64_t i) const {
            return "integer `" + std::to_string(i) + "`";
        }
        std::string operator()(double d) const { return "floating point `" + number_text(d) + "`"; }
        std::string operator()(std::string_view s) const {
            return "string \"" + std::string(s) + "\"";
        }
        std::string operator()(const ReplyArray&) const { return "sequence"; }
        std::string operator()(const ReplyObject&) const { return "map"; }
    };
    // The visitor has one overload per ReplyValue alternative, so every kind of value gets a
    // description.
    return std::visit(Describe{}, value.value);
}

ClientApiError error(std::string text) {
    return ClientApiError{std::move(text)};
}

}  // namespace

ClientApiError invalid_type(const ReplyValue& given, std::string_view expected) {
    return error("invalid type: " + describe(given) + ", expected " + std::string(expected));
}

// Used for integers that hold but fall outside i32. For example, 3000000000 gives "invalid value:
// integer `3000000000`, expected i32".
ClientApiError invalid_integer(const ReplyValue& given) {
    return error("invalid value: " + describe(given) + ", expected i32");
}

ClientApiError missing_field(std::string_view key) {
    return error("missing field `" + std::string(key) + "`");
}

ClientApiError duplicate_field(std::string_view key) {
    return error("duplicate field `" + std::string(key) + "`");
}

// For example, a two-element array for a three-field record gives "invalid length 2, expected
// struct X with 3 elements", where X is the record's name.
ClientApiError too_few_elements(std::string_view record, std::size_t given, std::size_t wanted) {
    return error("invalid length " + std::to_string(given) + ", expected struct " +
                 std::string(record) + " with " + std::to_string(wanted) + " elements");
}

ClientApiError too_many_elements(std::string_view record, std::size_t wanted) {
    return error("trailing elements, expected struct " + std::string(record) + " with " +
                 std::to_string(wanted) + " elements");
}

// The expected words are listed in table order, each in backticks and separated by commas.
ClientApiError unknown_word(std::string_view enumeration, std::string_view word,
                            std::span<const std::string_view> words) {
    std::string text = "unknown variant `" + std::string(word) + "` of enum " +
                       std::string(enumeration) + ", expected one of ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += '`';
        text.append(words[i]);
        text += '`';
    }
    return error(std::move(text));
}

// Reached when the map form of an enumeration has any count of pairs other than one, including
// zero.
ClientApiError enum_pairs(std::string_view enumeration, std::size_t pairs) {
    return error("invalid value: map with " + std::to_string(pairs) + " pairs, expected enum " +
                 std::string(enumeration) + " as a word or a map with one pair");
}

// Reached when the single pair's value is neither null nor an empty map.
ClientApiError enum_content(std::string_view enumeration, std::string_view word,
                            const ReplyValue& given) {
    return error("invalid type: " + describe(given) + ", expected unit variant " +
                 std::string(enumeration) + "::" + std::string(word));
}

}  // namespace detail

// The enumerator's numeric value is the index that read_enum cast from, so this returns the word
// that was matched.
std::string_view word(IconType value) {
    return detail::EnumTraits<IconType>::words[static_cast<std::size_t>(value)];
}
std::string_view word(UIAction value) {
    return detail::EnumTraits<UIAction>::words[static_cast<std::size_t>(value)];
}
std::string_view word(MessageLevel value) {
    return detail::EnumTraits<MessageLevel>::words[static_cast<std::size_t>(value)];
}

// App gives "@DLL,<index>" and Shell gives "@SHELL,<index>". Custom joins icon_lib and the index,
// so "lib.dll" with index 3 gives "lib.dll,3".
std::string ActionIcon::icon_location() const {
    const std::string index = std::to_string(icon_index);
    switch (icon_type) {
        case IconType::App:
            return "@DLL," + index;
        case IconType::Shell:
            return "@SHELL," + index;
        case IconType::Custom:
            break;
    }
    // A Custom icon without icon_lib has no location and yields an empty string.
    if (!icon_lib)
        return {};
    return *icon_lib + "," + index;
}

ReadResult<ServerAction> read_server_action(const ReplyValue& value) {
    return detail::read_whole<ServerAction>(value);
}
ReadResult<ClientUIAction> read_client_ui_action(const ReplyValue& value) {
    return detail::read_whole<ClientUIAction>(value);
}
ReadResult<NotificationAction> read_notification_action(const ReplyValue& value) {
    return detail::read_whole<NotificationAction>(value);
}
ReadResult<ActionIcon> read_action_icon(const ReplyValue& value) {
    return detail::read_whole<ActionIcon>(value);
}
ReadResult<PathStatusInfo> read_path_status_info(const ReplyValue& value) {
    return detail::read_whole<PathStatusInfo>(value);
}

// The default-constructed value is returned only if read_enum succeeds. On failure, its error is
// passed up instead.
template <class E>
static ReadResult<E> read_whole_enum(const ReplyValue& value) {
    E out{};
    TARN_TRY(detail::read_enum(value, out));
    return out;
}

ReadResult<IconType> read_icon_type(const ReplyValue& value) {
    return read_whole_enum<IconType>(value);
}
ReadResult<UIAction> read_ui_action(const ReplyValue& value) {
    return read_whole_enum<UIAction>(value);
}
ReadResult<MessageLevel> read_message_level(const ReplyValue& value) {
    return read_whole_enum<MessageLevel>(value);
}

}  // namespace api
