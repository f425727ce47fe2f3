#pragma once
// Requests to a file server, written as compact JSON.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace api {

namespace request {
struct GetApiInfo {
    std::string client_version;
};
struct GetUrlForPath {
    std::string relative_path;
};
struct GetPathStatus {
    std::vector<std::string> relative_paths;
    std::string check_type;
};
struct RunAction {
    std::string action;
    std::vector<std::string> relative_paths;
    std::optional<std::vector<std::string>> parameters;  // absent: no "parameters" key
};
}  // namespace request

using ApiRequest = std::variant<request::GetApiInfo, request::GetUrlForPath, request::GetPathStatus,
                                request::RunAction>;

// The request's compact JSON text, e.g. {"type":"GetApiInfo","client_version":"0.2.0"}.
std::string encode_request(const ApiRequest& request);

}  // namespace api
