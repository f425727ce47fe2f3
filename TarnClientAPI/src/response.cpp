#include "tarnclientapi/response.hpp"

#include <array>
#include <memory_resource>

#include "base/try.hpp"
#include "json_parse.hpp"
#include "record_rules.hpp"

namespace api {
namespace {

// Room for a full 4096-byte reply's copy and nodes without reaching the heap.
constexpr std::size_t kInitialStorage = 24 * 1024;

template <class R>
std::expected<ApiResponse, ClientApiError> read_body(const ReplyValue& body) {
    return ApiResponse(std::in_place_type<R>, TARN_TRY(detail::read_whole<R>(body)));
}

// Success has no members: in the object form everything else is ignored, in the array form
// nothing may follow the kind.
std::expected<ApiResponse, ClientApiError> read_success(const ReplyValue& body) {
    if (const auto* array = std::get_if<ReplyArray>(&body.value); array && !array->empty()) {
        return std::unexpected(
            ClientApiError{"trailing elements, expected Success with no elements"});
    }
    return ApiResponse(response::Success{});
}

std::expected<ApiResponse, ClientApiError> read_kind(std::size_t kind, const ReplyValue& body) {
    switch (kind) {
        case 0:
            return read_body<response::Error>(body);
        case 1:
            return read_success(body);
        case 2:
            return read_body<response::GetApiInfo>(body);
        case 3:
            return read_body<response::GetUrlForPath>(body);
        case 4:
            return read_body<response::GetPathStatus>(body);
        default:
            return read_body<response::ActionResult>(body);
    }
}

}  // namespace

std::expected<ApiResponse, ClientApiError> decode_response(std::span<const std::uint8_t> bytes) {
    alignas(std::max_align_t) std::array<std::byte, kInitialStorage> initial;
    std::pmr::monotonic_buffer_resource storage(initial.data(), initial.size());
    const auto parsed = TARN_TRY(detail::parse_json(bytes, storage, detail::JsonForm::Reply));
    auto reply = TARN_TRY(read_kind(parsed.kind, parsed.body));
    TARN_TRY(detail::check_trailing(bytes, parsed.end));
    return reply;
}

}  // namespace api
