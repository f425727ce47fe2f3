#pragma once
// An application handle for tests: records every call, answers message dialogs from a script
// or through a callback (which runs on the dialog's own thread and may block), and keeps
// windows by label. It can also watch the caches' locks: while a caller is inside one of its
// calls (a dialog it will wait for, a step of a client action), no cache lock may be held.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "drvstatus.hpp"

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
    WindowSettings window;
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
    std::expected<void, AppError> create_window(const WindowSettings& window) override;
    std::expected<void, AppError> show_window(std::string_view label) override;
    std::expected<void, AppError> request_close(std::string_view label) override;
    StoredActionState& stored_action_state() override { return action_state_; }
    const AppConfig& config() const override { return config_; }
    bool on_event_loop_thread() const override;
    // The calling thread plays the event loop's thread from now on.
    void mark_event_loop_thread();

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

    // From now on every call first checks, from other threads, that the lock of `api_cache`
    // (through get_or_load of `root`: a cached root, or one that names no folder, so that no
    // exchange is made) and the lock of `drives` can each be taken within `limit`. A lock that
    // cannot is recorded as a lock fault; the call then goes on, and the waiting probe ends
    // once the lock is released (the destructor waits for it).
    void watch_locks(ApiFileCache api_cache, DriveStatusHandle drives, std::string root,
                     std::chrono::milliseconds limit = std::chrono::seconds(2));
    // The same check for a step that does not pass through this handle (a launch, a change
    // notice); `during` names the step in the fault. Does nothing unless watching.
    void check_locks(std::string_view during);
    // "<lock> held during <call>", one per lock that could not be taken.
    std::vector<std::string> lock_faults() const;
    // How many checks were made.
    std::size_t lock_checks() const;

  private:
    struct LockWatch {
        ApiFileCache api_cache;
        DriveStatusHandle drives;
        std::string root;
        std::chrono::milliseconds limit;
    };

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
    std::atomic<std::thread::id> event_loop_thread_{};
    std::optional<LockWatch> watch_;
    std::vector<std::string> lock_faults_;
    std::size_t lock_checks_ = 0;
    std::vector<std::future<void>> waiting_probes_;  // still waiting for a held lock
};

}  // namespace tarnmenu::testing
