#pragma once
// The reply reader's parse of JSON text into ReplyValues: syntax, number classes, nesting
// limit, the reply's "type" envelope, and the positions of faults.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnclientapi/error.hpp"
#include "tarnclientapi/reply_value.hpp"

namespace api::detail {

// The reply kinds, in the order of ApiResponse's alternatives.
inline constexpr std::array<std::string_view, 6> kReplyKinds = {
    "Error", "Success", "GetApiInfo", "GetUrlForPath", "GetPathStatus", "ActionResult"};

// At most this many arrays and objects may be open at once; the reply itself is the first.
inline constexpr std::size_t kMaxNesting = 127;

struct ParsedJson {
    std::size_t kind = 0;  // index into kReplyKinds; only for a reply
    ReplyValue body;       // the reply's other members or elements; the whole value otherwise
    std::size_t end = 0;   // offset just past the value
};

enum class JsonForm {
    Reply,     // an object or array that names its kind in "type" or its first element
    AnyValue,  // any one JSON value
};

// Parses the value at the start of `bytes`; texts and nodes are allocated from `storage`.
// Faults name their position; what follows the value is left to check_trailing.
std::expected<ParsedJson, ClientApiError> parse_json(std::span<const std::uint8_t> bytes,
                                                     std::pmr::memory_resource& storage,
                                                     JsonForm form);

// Fails unless only whitespace follows offset `end`.
std::expected<void, ClientApiError> check_trailing(std::span<const std::uint8_t> bytes,
                                                   std::size_t end);

// " at line L column C" for byte offset `offset` of `bytes`.
std::string position_suffix(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace api::detail
