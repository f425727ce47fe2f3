/*
 * Opens a directory's API file and talks to its server through that file. Each exchange writes the
 * encoded request at the start of the file, reads the reply from the start into a fixed buffer and
 * decodes it. create checks that the path is a directory and opens the file, and it returns the
 * object only after GetApiInfo has loaded. When a write fails, the information is cleared, the
 * file is reopened and GetApiInfo is loaded without any further recovery. The original request is
 * then written again before reading. Every request and reply is printed to the console.
 */
#include "tarnclientapi/api_file.hpp"

#include <array>
#include <utility>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "platform/console.hpp"

namespace api {
namespace {

// Keeps only the platform error's message text; no error code is carried into ClientApiError.
ClientApiError os_error(const platform::IoError& error) {
    return ClientApiError{error.message()};
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// For example, "C:\share" becomes "C:\share\__JSONAPI__", "/mnt/x" becomes "/mnt/x/__JSONAPI__",
// and "D:\" gets no second separator: "D:\__JSONAPI__". An empty path gives "\__JSONAPI__".
std::string api_file_path(std::string_view path) {
    std::string joined(path);
    if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) {
        joined += (joined.starts_with('/')) ? '/' : '\\';
    }
    joined += kApiFileName;
    return joined;
}

ApiFile::ApiFile(std::string path_in, platform::ApiFileHandle file)
    : path(std::move(path_in)), file_(std::move(file)) {}

std::expected<ApiFile, ClientApiError> ApiFile::create(std::string_view path) {
    const auto attributes = platform::path_attributes(path);
    if (!attributes)
        return std::unexpected(ClientApiError{"Path does not exist, " + std::string(path)});
    if (!attributes->is_directory) {
        return std::unexpected(ClientApiError{"Path is not a directory, " + std::string(path)});
    }
    auto file = TARN_TRY_MAP(platform::ApiFileHandle::open(api_file_path(path)), os_error);
    ApiFile api(std::string(path), std::move(file));
    // On failure `api` goes out of scope here, which closes (and so deletes) the file.
    TARN_TRY(api.get_api_info());
    return api;
}

std::expected<ApiResponse, ClientApiError> ApiFile::send_request(const ApiRequest& request) {
    return exchange(request, true);
}

std::expected<void, ClientApiError> ApiFile::get_api_info() {
    return load_api_info(true);
}

// may_recover is true from send_request and get_api_info. recover calls load_api_info(false), so a
// write that fails during recovery is returned as an error instead of recovering again.
std::expected<ApiResponse, ClientApiError> ApiFile::exchange(const ApiRequest& request,
                                                             bool may_recover) {
    const std::string text = encode_request(request);
    platform::print_line("send_request: " + text);
    // The count written is not compared with the length: only a failed call is a failure.
    if (auto written = file_.write_at_start(as_bytes(text)); !written) {
        if (!may_recover)
            return std::unexpected(os_error(written.error()));
        TARN_TRY(recover(as_bytes(text)));
    }
    // The reply is read into one stack buffer of kReplyBufferSize (4096) bytes, so decode_response
    // never sees more than that many bytes.
    std::array<std::uint8_t, kReplyBufferSize> buffer;
    const std::size_t read = TARN_TRY_MAP(file_.read_at_start(buffer), os_error);
    // A zero-byte read is treated as no reply at all rather than passed to the decoder as empty
    // JSON.
    if (read == 0)
        return std::unexpected(ClientApiError{"No response returned"});
    // The min keeps the span inside the buffer even if the platform reports more bytes read than
    // the buffer holds.
    const auto reply = std::span<const std::uint8_t>(buffer).first(std::min(read, buffer.size()));
    platform::print_line("Received response data: " + base::lossy_utf8(reply));
    return decode_response(reply);
}

std::expected<void, ClientApiError> ApiFile::recover(std::span<const std::uint8_t> text) {
    clear_api_info();
    file_ = TARN_TRY_MAP(platform::ApiFileHandle::open(api_file_path(path)), os_error);
    // Loading the information before rewriting the request means the server has answered
    // GetApiInfo on the new handle first. On any failure up to here, info_loaded stays false and
    // the fields stay empty.
    TARN_TRY(load_api_info(false));
    TARN_TRY_MAP(file_.write_at_start(text), os_error);
    return {};
}

void ApiFile::clear_api_info() {
    info_loaded = false;
    server_version.clear();
    supported_requests.clear();
    menu_name.clear();
    menu_desc.clear();
    menu_icon.reset();
    actions.clear();
}

// Shared by get_api_info and recover; only the may_recover flag differs between them.
std::expected<void, ClientApiError> ApiFile::load_api_info(bool may_recover) {
    auto reply = exchange(request::GetApiInfo{std::string(kClientVersion)}, may_recover);
    if (!reply) {
        platform::print_line("GetAPIInfo error: " + reply.error().text());
        // Any transport or decode failure is replaced by this one message; its cause appears only
        // in the console line above.
        return std::unexpected(ClientApiError{"Not a client API drive"});
    }
    if (auto* error = std::get_if<response::Error>(&*reply)) {
        return std::unexpected(ClientApiError{std::move(error->error_msg)});
    }
    auto* info = std::get_if<response::GetApiInfo>(&*reply);
    if (!info)
        return std::unexpected(ClientApiError{"Unexpected response to GetAPIInfo request"});
    // Fields are moved out of the reply. menu_icon is optional and is left empty when the reply
    // had none, overwriting any earlier icon.
    info_loaded = true;
    server_version = std::move(info->server_version);
    supported_requests = std::move(info->supported_requests);
    menu_name = std::move(info->menu_name);
    menu_desc = std::move(info->menu_desc);
    menu_icon = std::move(info->menu_icon);
    actions = std::move(info->actions);
    return {};
}

}  // namespace api
