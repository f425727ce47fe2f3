#pragma once
// What the tray program's background parts ask of the running application: message dialogs,
// notifications, windows, the shared pending check-in and the compiled-in configuration.
// Every member may be called from any thread.

#include <expected>
#include <future>
#include <string>
#include <string_view>

#include "app_config.hpp"
#include "filedetail.hpp"

namespace tarnmenu {

enum class DialogLevel { Info, Warning, Error };
enum class DialogButtons { Ok, YesNo, OkCancel };

struct MessageDialog {
    std::string title;
    std::string text;
    DialogLevel level = DialogLevel::Info;
    DialogButtons buttons = DialogButtons::Ok;

    friend bool operator==(const MessageDialog&, const MessageDialog&) = default;
};

struct Notification {
    std::string identifier;  // the application user model id
    std::string title;
    std::string body;

    friend bool operator==(const Notification&, const Notification&) = default;
};

// The failure of a call of the tray program (a window or notification call of the shell, the
// start of the pipe server), with its text.
struct AppError {
    std::string text;
};

class AppHandle {
  public:
    virtual ~AppHandle() = default;

    // Shows a message dialog without owner window on a thread of its own. The future gets
    // true when the user pressed OK or Yes, false otherwise (No, Cancel, closed, failed to
    // open). Dropping the future leaves the dialog to run on its own.
    virtual std::future<bool> message_dialog(MessageDialog dialog) = 0;

    // A modal message box without owner window and with an OK button; returns when closed.
    virtual void message_box(std::string_view text, std::string_view caption) = 0;

    virtual std::expected<void, AppError> notify(const Notification& notification) = 0;

    // Fails while a window with the same label exists.
    virtual std::expected<void, AppError> create_window(const WindowSettings& window) = 0;
    virtual std::expected<void, AppError> show_window(std::string_view label) = 0;
    // Queues a close request for the window on the event loop.
    virtual std::expected<void, AppError> request_close(std::string_view label) = 0;

    virtual StoredActionState& stored_action_state() = 0;
    virtual const AppConfig& config() const = 0;

    // Whether the calling thread runs the event loop, which must never wait for a dialog: the
    // dialog's answer comes through that very loop.
    virtual bool on_event_loop_thread() const = 0;
};

}  // namespace tarnmenu
