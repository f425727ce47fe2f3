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
    bool guarded = false;         // the frame guard has started for the view's page
    bool unguarded_told = false;  // a page without the guard has been reported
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

// A page message from the frame guard (frame_guard/), which gives the bridge to frames of the
// own scheme only. The window's page and the sending frame are checked once more here.
void answer_command(WindowData* data, WebKitUserMessage* message, GVariant* fields) {
    const char* frame_uri = nullptr;
    const char* json = nullptr;
    g_variant_get(fields, "(&s&s)", &frame_uri, &json);
    const char* page_uri = webkit_web_view_get_uri(data->view);
    const BridgeResult result = page_uri && is_own_page(page_uri) && is_own_page(frame_uri)
                                    ? data->hooks.on_message(data->settings, json)
                                    : BridgeResult(std::unexpected(kForeignPageRefusal));
    const std::string& text = result ? *result : result.error();
    // A message's texts must be UTF-8; an answer that is not (a file name of other bytes) reaches
    // the page with replacement characters.
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(kCommandMessage, g_variant_new("(bs)", result.has_value(), valid)));
    g_free(valid);
}

void tell_guard_problem(WindowData* data, const std::string& problem) {
    if (data->hooks.on_guard_problem)
        data->hooks.on_guard_problem(problem);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    const std::string_view name = webkit_user_message_get_name(message);
    GVariant* fields = webkit_user_message_get_parameters(message);
    if (name == kCommandMessage && fields && g_variant_is_of_type(fields, G_VARIANT_TYPE("(ss)"))) {
        answer_command(data, message, fields);
        return TRUE;
    }
    if (name == kGuardReadyMessage) {
        data->guarded = true;
        return TRUE;
    }
    if (name == kGuardFaultMessage && fields &&
        g_variant_is_of_type(fields, G_VARIANT_TYPE("(s)"))) {
        const char* fault = nullptr;
        g_variant_get(fields, "(&s)", &fault);
        tell_guard_problem(
            data, "the frame guard failed in the window " + data->settings.label + ": " + fault);
        return TRUE;
    }
    return FALSE;
}

// The guard reports before its page loads anything, so a page loaded without that report has
// no bridge: the guard's module did not load in the web process (WebKit tells only the web
// process's standard error).
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    if (event != WEBKIT_LOAD_FINISHED || data->guarded || data->unguarded_told)
        return;
    data->unguarded_told = true;
    tell_guard_problem(data, "the frame guard did not start for the window " +
                                 data->settings.label +
                                 " (its module is missing, damaged or does not fit this WebKit); "
                                 "its pages reach no command");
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
    auto data = std::make_unique<WindowData>(WindowData{settings, std::move(hooks)});

    WebKitSettings* web_settings = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(web_settings, settings.clipboard);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    GtkWidget* view_widget =
        related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                          web_settings, nullptr))
                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                          web_settings, nullptr));
    g_object_unref(web_settings);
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
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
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
