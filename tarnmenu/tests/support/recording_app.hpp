#pragma once
// An application handle for tests: records every call, answers message dialogs from a script
// or through a callback (which runs on the dialog's own thread and may block), and keeps
// windows by label.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app_handle.hpp"

namespace tarnmenu::testing {

struct DialogCall {
    MessageDialog dialog;
};
struct MessageBoxCall {
    std::string text;
    std::string caption;
};
struct NotifyCall {
    Notification notification;
};
struct CreateWindowCall {
    WindowSpec window;
    bool created = false;
};
struct ShowWindowCall {
    std::string label;
};
struct CloseWindowCall {
    std::string label;
};
using AppCall = std::variant<DialogCall, MessageBoxCall, NotifyCall, CreateWindowCall,
                             ShowWindowCall, CloseWindowCall>;

// One line per call, e.g. dialog title="T" text="x" level=error buttons=ok.
std::string describe(const AppCall& call);

class RecordingApp : public AppHandle {
  public:
    using Answerer = std::function<bool(const MessageDialog&)>;

    RecordingApp();
    ~RecordingApp() override;  // waits for the dialog threads

    std::future<bool> message_dialog(MessageDialog dialog) override;
    void message_box(std::string_view text, std::string_view caption) override;
    std::expected<void, AppError> notify(const Notification& notification) override;
    std::expected<void, AppError> create_window(const WindowSpec& window) override;
    std::expected<void, AppError> show_window(std::string_view label) override;
    std::expected<void, AppError> request_close(std::string_view label) override;
    StoredActionState& stored_action_state() override { return action_state_; }
    const AppConfig& config() const override { return config_; }

    // Dialog answers: the scripted answers first, in order, then the answerer (default: true).
    void script_answers(std::vector<bool> answers);
    void set_answerer(Answerer answerer);
    void set_config(AppConfig config) { config_ = std::move(config); }
    // Notifications fail (as without a notification service).
    void set_notifications_fail(bool fail);
    // Called after each call is recorded (on the caller's thread).
    void set_listener(std::function<void(const AppCall&)> listener);

    std::vector<AppCall> calls() const;
    void clear_calls();
    // Waits until at least `count` calls are recorded; false after `timeout`.
    bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const;
    // Forgets a window, as if the user closed it.
    void close_window(std::string_view label);

  private:
    void record(AppCall call);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<AppCall> calls_;
    std::vector<bool> scripted_;
    Answerer answerer_;
    std::function<void(const AppCall&)> listener_;
    std::set<std::string, std::less<>> windows_;
    bool notifications_fail_ = false;
    std::vector<std::thread> dialog_threads_;
    StoredActionState action_state_;
    AppConfig config_;
};

}  // namespace tarnmenu::testing
