#pragma once
// The tray program's application shell on GTK 3 and WebKitGTK: the application handle of the
// back end (windows by label, message dialogs, the message box, notifications), the web pages
// served from the asset table, the command bridge, the tray, and the event loop.
//
// Threads: everything GTK is done on the main thread (main_thread.hpp). A member of AppHandle
// called from another thread is carried to the main loop and waited for there; called on the
// main thread (a page command whose follow-up opens a window or a dialog) it runs at once.
// The window registry is touched on the main thread only.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "asset_table.hpp"
#include "commands.hpp"
#include "drvstatus.hpp"
#include "log_facility.hpp"
#include "shell_events.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GDBusConnection GDBusConnection;

namespace tarnmenu::desktop {

// The page command dispatcher as the program registers it.
using CommandDispatcher = std::function<CommandResult(
    std::string_view name, std::string_view args_json, std::string_view window_label,
    AppHandle& app, const CommandStates& states)>;

// The shared states the page commands receive, in the order they are registered.
struct ManagedStates {
    std::shared_ptr<StoredActionState> files;
    ApiFileCache api_cache;
    DriveStatusHandle drives;
};

class DesktopApp;

// Collects what the application is made of; build() makes it. Main thread only.
class AppBuilder {
  public:
    // The log facility: file `file_name` in the log folder of the configuration.
    AppBuilder& log_file(std::string file_name);
    AppBuilder& invoke_handler(CommandDispatcher dispatcher);
    AppBuilder& manage(ManagedStates states);
    AppBuilder& tray(std::vector<TrayItem> items);
    AppBuilder& on_tray_event(std::function<void(AppHandle&, const TrayEvent&)> listener);
    // The folder that holds the frame guard (web_window.hpp); by default the folder
    // web-extensions beside the running executable.
    AppBuilder& frame_guard_folder(std::string folder);

    // Initialises GTK, starts the log facility (routing the libraries' records into it),
    // makes the web context serving `assets`, creates the configured window `main` hidden and
    // shows the tray. Fails with a text when there is no display, the log folder or file
    // cannot be had, the frame guard is missing, or the window cannot be made; a failure after
    // the log facility has started is also written there as an error record. `assets` must
    // live as long as the process.
    std::expected<std::shared_ptr<DesktopApp>, std::string> build(const AppConfig& config,
                                                                  const AssetTable& assets);

  private:
    // build() without the error record; `log` is the log facility once it has started.
    std::expected<std::shared_ptr<DesktopApp>, std::string> assemble(
        const AppConfig& config, const AssetTable& assets, std::shared_ptr<LogFacility>& log);

    std::string log_file_;
    std::optional<std::string> frame_guard_folder_;
    CommandDispatcher dispatcher_;
    std::optional<ManagedStates> states_;
    std::vector<TrayItem> tray_;
    std::function<void(AppHandle&, const TrayEvent&)> tray_listener_;
};

class DesktopApp final : public AppHandle {
  public:
    ~DesktopApp() override;

    // Runs the event loop on the main thread until it ends, reporting its run events.
    void run(std::function<void(AppHandle&, RunEvent)> on_run_event);

    std::future<bool> message_dialog(MessageDialog dialog) override;
    void message_box(std::string_view text, std::string_view caption) override;
    // Sent without waiting for the notification service (notifications.hpp): fails only when
    // there is no session bus; a later failure is a debug record of the log facility.
    std::expected<void, AppError> notify(const Notification& notification) override;
    std::expected<void, AppError> create_window(const WindowSettings& window) override;
    std::expected<void, AppError> show_window(std::string_view label) override;
    std::expected<void, AppError> request_close(std::string_view label) override;
    StoredActionState& stored_action_state() override { return *states_.files; }
    const AppConfig& config() const override { return config_; }
    bool on_event_loop_thread() const override;

    const std::shared_ptr<LogFacility>& log() const { return log_; }
    // The window labelled `label`, or null. Main thread only.
    GtkWidget* window(std::string_view label) const;

  private:
    friend class AppBuilder;
    DesktopApp(AppConfig config, ManagedStates states, CommandDispatcher dispatcher,
               std::shared_ptr<LogFacility> log);

    std::expected<void, AppError> create_on_main(const WindowSettings& window);
    void forget_window(const std::string& label);

    AppConfig config_;
    ManagedStates states_;
    CommandStates command_states_;
    CommandDispatcher dispatcher_;
    std::shared_ptr<LogFacility> log_;
    GDBusConnection* bus_ = nullptr;  // the session bus, or null without one
    WebKitWebContext* context_ = nullptr;
    GdkPixbuf* window_icon_ = nullptr;
    std::map<std::string, GtkWidget*, std::less<>> windows_;
    std::function<void(AppHandle&, RunEvent)> on_run_event_;
};

}  // namespace tarnmenu::desktop
