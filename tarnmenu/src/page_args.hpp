#pragma once
// The named arguments of one page command, read from the JSON object that the page sent.
//
// Every reader rejects with one text for the page:
//   invalid args `<key>` for command `<name>`: command <name> missing required key <key>
//   invalid args `<key>` for command `<name>`: invalid type: integer `5`, expected a string
// The second reason is our fixed wording for a value of the wrong JSON type: "invalid type: ",
// what was found (null, boolean `true`, integer `5`, floating point `1.5`, string "x",
// sequence, map), ", expected " and what was wanted (a string, a sequence, an integer, a map).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace tarnmenu {

// The rejection text of a page command.
using Rejection = std::string;

// How every JSON text a page sends is read: iteratively, so that deep nesting cannot exhaust
// the stack, and as well-formed UTF-8 only.
inline constexpr unsigned kPageJsonParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

class PageArgs {
  public:
    // Reads `args_json`, which must be one JSON object (no other text after it, well-formed
    // UTF-8); fails with "invalid args for command `<name>`: " and what is wrong.
    static std::expected<PageArgs, Rejection> parse(std::string_view command,
                                                    std::string_view args_json);

    // Required arguments: a missing key and a value of another type reject.
    std::expected<std::string, Rejection> text(std::string_view key) const;
    std::expected<std::vector<std::string>, Rejection> texts(std::string_view key) const;
    std::expected<std::int64_t, Rejection> integer(std::string_view key) const;

    // Optional arguments: a missing key and null give nothing; another type rejects.
    std::expected<std::optional<std::string>, Rejection> optional_text(std::string_view key) const;
    std::expected<std::optional<std::uint32_t>, Rejection> optional_unsigned(
        std::string_view key) const;
    std::expected<std::optional<std::map<std::string, std::string>>, Rejection> optional_text_map(
        std::string_view key) const;

    // The rejection of `key` with `reason`.
    Rejection reject(std::string_view key, std::string_view reason) const;

  private:
    PageArgs() = default;
    const rapidjson::Value* find(std::string_view key) const;
    // `key` read by `convert`: required (missing rejects) or optional (missing or null is
    // nothing).
    template <typename T>
    std::expected<T, Rejection> required(
        std::string_view key,
        std::expected<T, std::string> (*convert)(const rapidjson::Value&)) const;
    template <typename T>
    std::expected<std::optional<T>, Rejection> optional(
        std::string_view key,
        std::expected<T, std::string> (*convert)(const rapidjson::Value&)) const;

    std::string command_;
    rapidjson::Document document_;
};

// "invalid type: <what `value` is>, expected <expected>".
std::string invalid_type(const rapidjson::Value& value, std::string_view expected);
// How the reason texts name a JSON value: null, boolean `true`, integer `5`, ...
std::string describe_json_value(const rapidjson::Value& value);

}  // namespace tarnmenu
