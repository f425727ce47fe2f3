#include "desktop_app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "asset_scheme.hpp"
#include "dialogs.hpp"
#include "glib_log.hpp"
#include "icons.hpp"
#include "main_thread.hpp"
#include "notifications.hpp"
#include "page_bridge.hpp"
#include "platform/package.hpp"
#include "tray.hpp"
#include "web_window.hpp"

namespace tarnmenu::desktop {
namespace {

constexpr std::string_view kLogTarget = "tarnmenu::desktop";

}  // namespace

AppBuilder& AppBuilder::log_file(std::string file_name) {
    log_file_ = std::move(file_name);
    return *this;
}

AppBuilder& AppBuilder::frame_guard_folder(std::string folder) {
    frame_guard_folder_ = std::move(folder);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandDispatcher dispatcher) {
    dispatcher_ = std::move(dispatcher);
    return *this;
}

AppBuilder& AppBuilder::manage(ManagedStates states) {
    states_ = std::move(states);
    return *this;
}

AppBuilder& AppBuilder::tray(std::vector<TrayItem> items) {
    tray_ = std::move(items);
    return *this;
}

AppBuilder& AppBuilder::on_tray_event(std::function<void(AppHandle&, const TrayEvent&)> listener) {
    tray_listener_ = std::move(listener);
    return *this;
}

std::expected<std::shared_ptr<DesktopApp>, std::string> AppBuilder::build(
    const AppConfig& config, const AssetTable& assets) {
    std::shared_ptr<LogFacility> log;
    auto app = assemble(config, assets, log);
    if (!app && log)
        log->write(LogLevel::Error, kLogTarget,
                   "the application could not be built: " + app.error());
    return app;
}

std::expected<std::shared_ptr<DesktopApp>, std::string> AppBuilder::assemble(
    const AppConfig& config, const AssetTable& assets, std::shared_ptr<LogFacility>& log) {
    mark_main_thread();
    if (!states_ || !dispatcher_)
        return std::unexpected(std::string("the application lacks its states or dispatcher"));
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("no display"));

    const auto folder = log_folder(config);
    if (!folder)
        return std::unexpected(folder.error());
    auto started = LogFacility::start(*folder, log_file_);
    if (!started)
        return std::unexpected(started.error());
    log = *started;
    route_library_logs(log);

    std::shared_ptr<DesktopApp> app(
        new DesktopApp(config, std::move(*states_), std::move(dispatcher_), log));
    // The session bus, for notifications and the tray. Without one there are neither, and the
    // tray falls back to an icon in the X tray.
    GError* no_bus = nullptr;
    app->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &no_bus);
    if (!app->bus_) {
        log->write(LogLevel::Warn, kLogTarget, std::string("no session bus: ") + no_bus->message);
        g_error_free(no_bus);
    }

    app->context_ = webkit_web_context_new_ephemeral();
    register_asset_scheme(app->context_, assets);
    auto guard_folder = platform::current_package_path();
    if (guard_folder)
        *guard_folder += "web-extensions";
    if (frame_guard_folder_)
        guard_folder = *frame_guard_folder_;
    if (!guard_folder || !install_frame_guard(app->context_, *guard_folder))
        return std::unexpected(std::string("the frame guard is missing"));
    app->window_icon_ = decode_window_icon(kWindowIconFile);

    if (auto created = app->create_on_main(config.main_window); !created)
        return std::unexpected(created.error().text);
    if (config.main_window.visible)
        show_web_window(app->window(config.main_window.label));

    GdkPixbuf* tray_image = decode_tray_icon(kTrayIconFile);
    show_tray(
        tray_, tray_image,
        [app = app.get(), listener = tray_listener_](const TrayEvent& event) {
            if (listener)
                listener(*app, event);
        },
        app->bus_, app->log_);
    if (tray_image)
        g_object_unref(tray_image);
    return app;
}

DesktopApp::DesktopApp(AppConfig config, ManagedStates states, CommandDispatcher dispatcher,
                       std::shared_ptr<LogFacility> log)
    : config_(std::move(config)),
      states_(std::move(states)),
      command_states_{*states_.files, states_.api_cache, *states_.drives},
      dispatcher_(std::move(dispatcher)),
      log_(std::move(log)) {}

DesktopApp::~DesktopApp() {
    if (bus_)
        g_object_unref(bus_);
    if (window_icon_)
        g_object_unref(window_icon_);
    if (context_)
        g_object_unref(context_);
}

void DesktopApp::run(std::function<void(AppHandle&, RunEvent)> on_run_event) {
    on_run_event_ = std::move(on_run_event);
    gtk_main();
    if (on_run_event_)
        on_run_event_(*this, RunEvent::Exit);
}

std::future<bool> DesktopApp::message_dialog(MessageDialog dialog) {
    return on_main([&] { return show_message_dialog(dialog); });
}

void DesktopApp::message_box(std::string_view text, std::string_view caption) {
    on_main([&] { run_message_box(text, caption); });
}

std::expected<void, AppError> DesktopApp::notify(const Notification& notification) {
    if (!bus_)
        return std::unexpected(AppError{"no session bus"});
    send_notification(bus_, config_.product_name.value_or(""), notification, log_);
    return {};
}

std::expected<void, AppError> DesktopApp::create_window(const WindowSettings& window) {
    return on_main([&] { return create_on_main(window); });
}

std::expected<void, AppError> DesktopApp::create_on_main(const WindowSettings& settings) {
    if (windows_.contains(settings.label))
        return std::unexpected(AppError{"a window labelled " + settings.label + " exists"});
    WebWindowHooks hooks;
    hooks.on_message = [this](const WindowSettings& window, std::string_view json) -> BridgeResult {
        auto message = parse_page_message(json);
        if (!message)
            return std::unexpected(message.error());
        BridgeTargets targets{
            .command = [this](std::string_view name, std::string_view args, std::string_view label)
                -> BridgeResult { return dispatcher_(name, args, label, *this, command_states_); },
            .log_record = [this](std::string_view args) { return write_page_record(*log_, args); },
            .write_clipboard =
                [](std::string_view text) {
                    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                                           static_cast<gint>(text.size()));
                },
        };
        return dispatch_page_message(*message, window.label, window.clipboard, targets);
    };
    hooks.on_destroyed = [this](const std::string& label) { forget_window(label); };
    hooks.on_guard_log = [this](LogLevel level, std::string_view text) {
        log_->write(level, kLogTarget, text);
    };
    GtkWidget* main = window(config_.main_window.label);
    GtkWidget* made = create_web_window(context_, settings, window_icon_, std::move(hooks),
                                        main ? web_view_of(main) : nullptr);
    if (!made)
        return std::unexpected(AppError{"the window " + settings.label + " could not be made"});
    windows_.emplace(settings.label, made);
    return {};
}

std::expected<void, AppError> DesktopApp::show_window(std::string_view label) {
    return on_main([&]() -> std::expected<void, AppError> {
        GtkWidget* found = window(label);
        if (!found)
            return std::unexpected(AppError{"no window labelled " + std::string(label)});
        show_web_window(found);
        return {};
    });
}

std::expected<void, AppError> DesktopApp::request_close(std::string_view label) {
    post_to_main([this, label = std::string(label)] {
        if (GtkWidget* found = window(label))
            gtk_widget_destroy(found);
    });
    return {};
}

bool DesktopApp::on_event_loop_thread() const {
    return on_main_thread();
}

GtkWidget* DesktopApp::window(std::string_view label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

void DesktopApp::forget_window(const std::string& label) {
    windows_.erase(label);
    if (!windows_.empty())
        return;
    if (on_run_event_)
        on_run_event_(*this, RunEvent::ExitRequested);
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

}  // namespace tarnmenu::desktop
