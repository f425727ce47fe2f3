/*
 * Defines one struct per reply kind and ApiResponse, the variant decode_response returns. Each
 * struct's keys come from its table in record_fields.hpp. ApiFile uses only the Error and
 * GetApiInfo alternatives to answer its own GetApiInfo request, and returns the others to its
 * callers unchanged.
 */
#pragma once
// Replies of a file server, read from JSON.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tarnclientapi/error.hpp"
#include "tarnclientapi/records.hpp"

namespace api {

namespace response {
// ApiFile::load_api_info fails on any Error, whether or not warning is set, and uses error_msg
// alone as its message.
struct Error {
    std::string error_msg;
    bool warning = false;
    friend bool operator==(const Error&, const Error&) = default;
};
// Success carries no fields, so its defaulted equality makes any two Success values equal.
struct Success {
    friend bool operator==(const Success&, const Success&) = default;
};
struct GetApiInfo {
    std::string server_version;
    std::vector<std::string> supported_requests;
    std::string menu_name;
    std::string menu_desc;
    std::optional<ActionIcon> menu_icon;
    std::vector<ServerAction> actions;
    friend bool operator==(const GetApiInfo&, const GetApiInfo&) = default;
};
struct GetUrlForPath {
    std::string url;
    std::string alt_url;
    friend bool operator==(const GetUrlForPath&, const GetUrlForPath&) = default;
};
struct GetPathStatus {
    std::vector<PathStatusInfo> status_list;
    friend bool operator==(const GetPathStatus&, const GetPathStatus&) = default;
};
// parameters is optional, so a reply without it is told apart from one with an empty list.
struct ActionResult {
    std::string status;
    std::string client_action;
    std::optional<std::vector<std::string>> parameters;
    bool refresh_original = false;
    std::optional<ClientUIAction> ui_action;
    std::optional<NotificationAction> notify_action;
    friend bool operator==(const ActionResult&, const ActionResult&) = default;
};
}  // namespace response

using ApiResponse =
    std::variant<response::Error, response::Success, response::GetApiInfo, response::GetUrlForPath,
                 response::GetPathStatus, response::ActionResult>;

// Reads one reply from exactly `bytes`. Faults of the text end in " at line L column C".
std::expected<ApiResponse, ClientApiError> decode_response(std::span<const std::uint8_t> bytes);

}  // namespace api
