#include "web_window.hpp"

#include <filesystem>
#include <memory>
#include <string>

#include "platform/shell.hpp"

namespace tarnmenu::desktop {
namespace {

constexpr const char* kWindowKey = "tarn-window";

struct WindowData {
    WindowSettings settings;
    WebWindowHooks hooks;
    WebKitWebView* view = nullptr;
};

WindowData* data_of(GtkWidget* window) {
    return static_cast<WindowData*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

void delete_data(gpointer data) {
    delete static_cast<WindowData*>(data);
}

bool is_web_address(std::string_view uri) {
    return uri.starts_with("http://") || uri.starts_with("https://");
}

std::string request_uri(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        const std::string uri = request_uri(webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        if (is_web_address(uri))
            platform::shell_execute("open", uri, "", "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && data->hooks.own_pages_only) {
        const std::string uri = request_uri(webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        if (!is_own_page(uri) && uri != "about:blank") {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;  // the default: use
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // pages open no windows of the program
}

void on_script_close(WebKitWebView*, gpointer) {
    // Refused: pages close their window through the command close_window.
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    const char* uri = webkit_web_view_get_uri(data->view);
    if (!uri || !is_own_page(uri)) {
        webkit_script_message_reply_return_error_message(
            reply, "not allowed: only the program's own pages reach its commands");
        return TRUE;
    }
    char* json = jsc_value_to_json(value, 0);
    const BridgeResult result =
        data->hooks.on_message(data->settings, json ? std::string_view(json) : std::string_view());
    g_free(json);
    if (!result) {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
        return TRUE;
    }
    JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(value), result->c_str());
    if (!answer) {
        webkit_script_message_reply_return_error_message(reply, "the answer is not JSON");
        return TRUE;
    }
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void on_destroy(GtkWidget* window, gpointer) {
    WindowData* data = data_of(window);
    if (data && data->hooks.on_destroyed)
        data->hooks.on_destroyed(data->settings.label);
}

}  // namespace

bool install_frame_guard(WebKitWebContext* context, const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / kFrameGuardFile, error))
        return false;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    return true;
}

GtkWidget* create_web_window(WebKitWebContext* context, const WindowSettings& settings,
                             GdkPixbuf* icon, WebWindowHooks hooks, WebKitWebView* related) {
    auto data = std::make_unique<WindowData>(WindowData{settings, std::move(hooks), nullptr});

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string bridge(kBridgeName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge.c_str(),
                                                                           nullptr);
    WebKitSettings* web_settings = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(web_settings, settings.clipboard);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    GtkWidget* view_widget = related
                                 ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                           related, "user-content-manager", content,
                                                           "settings", web_settings, nullptr))
                                 : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                           context, "user-content-manager", content,
                                                           "settings", web_settings, nullptr));
    g_object_unref(web_settings);
    g_object_unref(content);
    auto* view = WEBKIT_WEB_VIEW(view_widget);
    data->view = view;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<gint>(settings.width),
                                static_cast<gint>(settings.height));
    gtk_window_set_keep_above(GTK_WINDOW(window), settings.always_on_top);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), settings.focused);
    if (icon)
        gtk_window_set_icon(GTK_WINDOW(window), icon);
    gtk_container_add(GTK_CONTAINER(window), view_widget);

    WindowData* raw = data.release();
    g_object_set_data_full(G_OBJECT(window), kWindowKey, raw, delete_data);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
    g_signal_connect(view, "close", G_CALLBACK(on_script_close), raw);
    g_signal_connect(content, ("script-message-with-reply-received::" + bridge).c_str(),
                     G_CALLBACK(on_message), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);

    webkit_web_view_load_uri(view, page_address(settings.route).c_str());
    return window;
}

WebKitWebView* web_view_of(GtkWidget* window) {
    WindowData* data = data_of(window);
    return data ? data->view : nullptr;
}

void show_web_window(GtkWidget* window) {
    gtk_widget_show_all(window);
    WindowData* data = data_of(window);
    if (data && data->settings.focused)
        gtk_window_present(GTK_WINDOW(window));
}

}  // namespace tarnmenu::desktop
