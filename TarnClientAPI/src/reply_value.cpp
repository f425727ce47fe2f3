/*
 * Parses standalone JSON text into a ReplyDocument whose texts and nodes are allocated from the
 * document's own arena, so the root's views last as long as the document does.
 */
#include "tarnclientapi/reply_value.hpp"

#include <cstdint>
#include <span>

#include "base/try.hpp"
#include "json_parse.hpp"

namespace api {

ReplyDocument::ReplyDocument()
    : storage_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
// The arena is held through a unique_ptr, so moving a document keeps its memory in place and the
// root's views stay valid.
ReplyDocument::ReplyDocument(ReplyDocument&&) noexcept = default;
ReplyDocument& ReplyDocument::operator=(ReplyDocument&&) noexcept = default;
ReplyDocument::~ReplyDocument() = default;

std::expected<ReplyDocument, ClientApiError> parse_json_value(std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    ReplyDocument document;
    const auto parsed =
        TARN_TRY(detail::parse_json(bytes, document.storage(), detail::JsonForm::AnyValue));
    // parse_json stops just past the value, so text such as "1 2" is rejected here.
    TARN_TRY(detail::check_trailing(bytes, parsed.end));
    document.set_root(parsed.body);
    return document;
}

}  // namespace api
