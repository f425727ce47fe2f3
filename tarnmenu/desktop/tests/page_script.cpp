#include "page_script.hpp"

#include <optional>

namespace tarnmenu::desktop::testing {

bool page_ready(WebKitWebView* view) {
    return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
}

std::string run_script(WebKitWebView* view, const std::string& expression) {
    const std::string body = "try { return JSON.stringify({ok: await (" + expression +
                             ")}); } catch (e) { return JSON.stringify({error: e.message ?? "
                             "String(e)}); }";
    std::optional<std::string> result;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* done, gpointer user) {
            auto* out = static_cast<std::optional<std::string>*>(user);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), done, &error);
            if (!value) {
                *out = std::string("script failed: ") + error->message;
                g_error_free(error);
                return;
            }
            char* text = jsc_value_to_string(value);
            *out = text;
            g_free(text);
            g_object_unref(value);
        },
        &result);
    spin_until([&] { return result.has_value(); });
    return result.value_or("no answer");
}

}  // namespace tarnmenu::desktop::testing
