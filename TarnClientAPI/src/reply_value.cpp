#include "tarnclientapi/reply_value.hpp"

#include <cstdint>
#include <span>

#include "json_parse.hpp"

namespace api {

ReplyDocument::ReplyDocument()
    : storage_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
ReplyDocument::ReplyDocument(ReplyDocument&&) noexcept = default;
ReplyDocument& ReplyDocument::operator=(ReplyDocument&&) noexcept = default;
ReplyDocument::~ReplyDocument() = default;

std::expected<ReplyDocument, ClientApiError> parse_json_value(std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    ReplyDocument document;
    auto parsed = detail::parse_json(bytes, document.storage(), detail::JsonForm::AnyValue);
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    if (auto trailing = detail::check_trailing(bytes, parsed->end); !trailing) {
        return std::unexpected(std::move(trailing.error()));
    }
    document.set_root(parsed->body);
    return document;
}

}  // namespace api
