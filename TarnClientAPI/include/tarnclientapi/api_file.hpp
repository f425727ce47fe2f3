#pragma once
// The client end of a file server's API for one directory: its __JSONAPI__ file, kept open,
// and the API information the server gave for GetApiInfo.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "tarnclientapi/error.hpp"
#include "tarnclientapi/records.hpp"
#include "tarnclientapi/request.hpp"
#include "tarnclientapi/response.hpp"

namespace api {

inline constexpr std::string_view kApiFileName = "__JSONAPI__";
inline constexpr std::string_view kClientVersion = "0.2.0";
inline constexpr std::size_t kReplyBufferSize = 4096;

class ApiFile {
public:
    // Opens `path`\__JSONAPI__ and asks GetApiInfo; fails unless the server answered it.
    static std::expected<ApiFile, ClientApiError> create(std::string_view path);

    ApiFile(ApiFile&&) noexcept = default;
    ApiFile& operator=(ApiFile&&) noexcept = default;
    ApiFile(const ApiFile&) = delete;
    ApiFile& operator=(const ApiFile&) = delete;

    // One exchange; a failed write reopens the file, asks GetApiInfo and writes once more.
    std::expected<ApiResponse, ClientApiError> send_request(const ApiRequest& request);

    // Sends GetApiInfo and stores the answer.
    std::expected<void, ClientApiError> get_api_info();

    std::string path;
    bool info_loaded = false;
    std::string server_version;
    std::string menu_name;
    std::string menu_desc;
    std::optional<ActionIcon> menu_icon;
    std::vector<std::string> supported_requests;
    std::vector<ServerAction> actions;

private:
    ApiFile(std::string path, platform::ApiFileHandle file);

    platform::ApiFileHandle file_;
};

}  // namespace api
