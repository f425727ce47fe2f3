#pragma once
// One JSON value of a server reply, kept until the reply's kind is known.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace api {

struct ReplyValue;
using ReplyArray = std::vector<ReplyValue>;
using ReplyMember = std::pair<std::string, ReplyValue>;
using ReplyObject = std::vector<ReplyMember>;  // document order, repeated keys kept

struct ReplyValue {
    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string,
                 ReplyArray, ReplyObject>
        value;
};

}  // namespace api
