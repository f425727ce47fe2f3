#include "asset_scheme.hpp"

#include <string>
#include <utility>
#include <vector>

#include "page_bridge.hpp"

namespace tarnmenu::desktop {
namespace {

void free_bytes(gpointer data) {
    delete static_cast<std::vector<std::uint8_t>*>(data);
}

void serve(WebKitURISchemeRequest* request, gpointer user) {
    const auto& assets = *static_cast<const AssetTable*>(user);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = assets.serve(path ? path : "");
    if (!served) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(served->bytes));
    GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(), free_bytes, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets) {
    const std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                           const_cast<AssetTable*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tarnmenu::desktop
