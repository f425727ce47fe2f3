#include "web_window.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/shell.hpp"

namespace tarnmenu::desktop {
namespace {

constexpr const char* kWindowKey = "tarn-window";

// The frame guard in the web process that holds the view's page now.
enum class GuardState {
    Waiting,  // not reported in yet
    Ready,    // reported in: the page's messages reach the commands
    Failed,   // did not start: no command until this web process ends
    Ended,    // the web process ended: no command until a new one reports in
};

struct WindowData {
    WindowSettings settings;
    WebWindowHooks hooks;
    WebKitWebView* view = nullptr;
    GuardState guard = GuardState::Waiting;
    bool late = false;      // the guard has been told late; its report is worth a word
    guint guard_bound = 0;  // the wait for the guard's report, while it runs
    // The checks sent to the page carry this, which leads back to the record; cancelled when the
    // window goes, so that no check that comes back later touches the record.
    GCancellable* checks = g_cancellable_new();
};

WindowData* data_of(GtkWidget* window) {
    return static_cast<WindowData*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

void stop_guard_bound(WindowData* data) {
    if (data->guard_bound != 0)
        g_source_remove(data->guard_bound);
    data->guard_bound = 0;
}

// After on_destroy, which has stopped what could reach the record.
void delete_data(gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    g_object_unref(data->checks);
    delete data;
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
// own scheme only. It is taken only while the guard has reported in for the web process that
// holds the page; the window's page and the sending frame are checked once more here.
BridgeResult answer_of(WindowData* data, const char* frame_uri, const char* json) {
    if (data->guard != GuardState::Ready)
        return std::unexpected(kUnguardedPageRefusal);
    const char* page_uri = webkit_web_view_get_uri(data->view);
    if (!page_uri || !is_own_page(page_uri) || !is_own_page(frame_uri))
        return std::unexpected(kForeignPageRefusal);
    return data->hooks.on_message(data->settings, json);
}

void answer_command(WindowData* data, WebKitUserMessage* message, GVariant* fields) {
    const char* frame_uri = nullptr;
    const char* json = nullptr;
    g_variant_get(fields, "(&s&s)", &frame_uri, &json);
    const BridgeResult result = answer_of(data, frame_uri, json);
    const std::string& text = result ? *result : result.error();
    // A message's texts must be UTF-8; an answer that is not (a file name of other bytes) reaches
    // the page with replacement characters.
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(kCommandMessage, g_variant_new("(bs)", result.has_value(), valid)));
    g_free(valid);
}

void tell_guard(WindowData* data, LogLevel level, const std::string& text) {
    if (data->hooks.on_guard_log)
        data->hooks.on_guard_log(level, text);
}

void tell_guard_problem(WindowData* data, const std::string& problem) {
    tell_guard(data, LogLevel::Error, problem);
}

// The guard has reported in, or answered a check. A web process whose guard did not start stays
// without commands.
void guard_reported(WindowData* data) {
    stop_guard_bound(data);
    if (data->guard == GuardState::Failed)
        return;
    data->guard = GuardState::Ready;
    if (std::exchange(data->late, false)) {
        tell_guard(data, LogLevel::Info,
                   "the frame guard has reported in for the window " + data->settings.label +
                       " after all; its pages reach their commands");
    }
}

// Told once for each web process.
void guard_failed(WindowData* data, const std::string& problem) {
    stop_guard_bound(data);
    if (data->guard == GuardState::Failed)
        return;
    data->guard = GuardState::Failed;
    tell_guard_problem(data, problem);
}

void guard_did_not_start(WindowData* data) {
    guard_failed(data, "the frame guard did not start for the window " + data->settings.label +
                           " (its module is missing, damaged or does not fit this WebKit); its "
                           "pages reach no command");
}

// Runs at a lower priority than WebKit's messages, so that a report that came while the main
// loop was held up is taken first. A guard that is only slow (a busy machine) still reports in.
gboolean on_guard_bound(gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    data->guard_bound = 0;
    if (data->guard == GuardState::Waiting) {
        data->late = true;
        tell_guard(data, LogLevel::Warn,
                   "the frame guard has not reported in for the window " + data->settings.label +
                       " within " + std::to_string(kGuardReportBound.count()) +
                       " s (its web process does not start or hangs); its pages reach no "
                       "command until it does");
    }
    return G_SOURCE_REMOVE;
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
        guard_reported(data);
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

void on_guard_checked(GObject* view, GAsyncResult* done, gpointer user) {
    auto* checks = static_cast<GCancellable*>(user);
    GError* error = nullptr;
    WebKitUserMessage* answer =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), done, &error);
    if (!g_cancellable_is_cancelled(checks)) {
        auto* data = static_cast<WindowData*>(g_object_get_data(G_OBJECT(checks), kWindowKey));
        // Nobody in the page's web process handled the check: the guard's module did not load
        // there (WebKit tells only the web process's standard error). A check that failed
        // otherwise went down with its web process, which is told on its own.
        if (answer)
            guard_reported(data);
        else if (g_error_matches(error, WEBKIT_USER_MESSAGE_ERROR,
                                 WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE))
            guard_did_not_start(data);
    }
    if (answer)
        g_object_unref(answer);
    if (error)
        g_error_free(error);
    g_object_unref(checks);
}

// Each page the view commits may be held by another web process than the last: the guard is
// asked there.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    webkit_web_view_send_message_to_page(view, webkit_user_message_new(kGuardCheckMessage, nullptr),
                                         data->checks, on_guard_checked,
                                         g_object_ref(data->checks));
}

std::string termination_cause(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "it crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "it exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "the program ended it";
    }
    return "for an unknown reason";
}

// The record of the guard goes with the web process. Nothing loads the page again here.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer user) {
    auto* data = static_cast<WindowData*>(user);
    stop_guard_bound(data);
    data->guard = GuardState::Ended;
    data->late = false;
    tell_guard_problem(data, "the web process of the window " + data->settings.label + " ended (" +
                                 termination_cause(reason) + "); its pages reach no command");
}

// Before the view goes with the window. A check on its way holds the view beyond that, and the
// record goes with the window: nothing of the view's reaches the record any more.
void on_destroy(GtkWidget* window, gpointer) {
    WindowData* data = data_of(window);
    if (!data)
        return;
    stop_guard_bound(data);
    g_cancellable_cancel(data->checks);
    g_signal_handlers_disconnect_by_data(data->view, data);
    if (data->hooks.on_destroyed)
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
    g_object_set_data(G_OBJECT(raw->checks), kWindowKey, raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
    g_signal_connect(view, "close", G_CALLBACK(on_script_close), raw);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);

    webkit_web_view_load_uri(view, page_address(settings.route).c_str());
    raw->guard_bound = g_timeout_add_full(
        G_PRIORITY_LOW, static_cast<guint>(std::chrono::milliseconds(kGuardReportBound).count()),
        on_guard_bound, raw, nullptr);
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
