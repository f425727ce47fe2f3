#pragma once
// The client end of a file server's API for one directory: its __JSONAPI__ file, kept open,
// and the API information the server gave for GetApiInfo.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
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

// The API file of directory `path`: a backslash between them unless `path` ends in a separator;
// a native path (beginning with "/") is joined with "/".
std::string api_file_path(std::string_view path);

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

    // One write and one read; a failed write recovers only when `may_recover`.
    std::expected<ApiResponse, ClientApiError> exchange(const ApiRequest& request,
                                                        bool may_recover);
    std::expected<void, ClientApiError> load_api_info(bool may_recover);
    // After a failed write of `text`: empty the information, reopen, GetApiInfo, write again.
    std::expected<void, ClientApiError> recover(std::span<const std::uint8_t> text);
    void clear_api_info();

    platform::ApiFileHandle file_;
};

}  // namespace api
