/*
 * Implements a fake application handle for tests. Each dialog, message box, notification and
 * window call first triggers a probe of the API file cache and drive status locks, then is
 * appended to a list and handed to an optional listener. Dialog answers come from a scripted queue
 * first, then from an answerer callback, and otherwise are yes. Each answer is set on a thread of
 * its own that is joined at destruction. One mutex guards all state, and probes and the listener
 * run with it released. wait_for_calls waits on the condition variable that record signals.
 * describe turns a call into one text line.
 */
#include "recording_app.hpp"

#include <sstream>

namespace tarnmenu::testing {
namespace {

// A value outside the enum falls through the switch to "info". buttons_word likewise falls back to
// "ok".
std::string_view level_word(DialogLevel level) {
    switch (level) {
        case DialogLevel::Info:
            return "info";
        case DialogLevel::Warning:
            return "warning";
        case DialogLevel::Error:
            return "error";
    }
    return "info";
}

std::string_view buttons_word(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::Ok:
            return "ok";
        case DialogButtons::YesNo:
            return "yes_no";
        case DialogButtons::OkCancel:
            return "ok_cancel";
    }
    return "ok";
}

// It wraps the text in double quotes, puts a backslash before " and \, and writes a newline as \n.
// For example, say "hi" becomes "say \"hi\"". Other control characters pass through unchanged.
std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        if (c == '\n') {
            out.append("\\n");
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

// Alternatives are tested in turn, and a variant matching none gives an empty string. Booleans are
// streamed without boolalpha, so on_top, focused, clipboard and created print as 1 or 0.
std::string describe(const AppCall& call) {
    std::ostringstream out;
    if (const auto* d = std::get_if<DialogCall>(&call)) {
        out << "dialog title=" << quoted_text(d->dialog.title)
            << " text=" << quoted_text(d->dialog.text) << " level=" << level_word(d->dialog.level)
            << " buttons=" << buttons_word(d->dialog.buttons);
    } else if (const auto* m = std::get_if<MessageBoxCall>(&call)) {
        out << "message_box caption=" << quoted_text(m->caption)
            << " text=" << quoted_text(m->text);
    } else if (const auto* n = std::get_if<NotifyCall>(&call)) {
        out << "notify id=" << quoted_text(n->notification.identifier)
            << " title=" << quoted_text(n->notification.title)
            << " body=" << quoted_text(n->notification.body);
    } else if (const auto* w = std::get_if<CreateWindowCall>(&call)) {
        out << "create_window label=" << quoted_text(w->window.label)
            << " route=" << quoted_text(w->window.route)
            << " title=" << quoted_text(w->window.title) << " size=" << w->window.width << "x"
            << w->window.height << " on_top=" << w->window.always_on_top
            << " focused=" << w->window.focused << " clipboard=" << w->window.clipboard
            << " created=" << w->created;
    } else if (const auto* s = std::get_if<ShowWindowCall>(&call)) {
        out << "show_window label=" << quoted_text(s->label);
    } else if (const auto* c = std::get_if<CloseWindowCall>(&call)) {
        out << "close_window label=" << quoted_text(c->label);
    }
    return out.str();
}

RecordingApp::RecordingApp() = default;

// A default thread id matches no running thread, so this is false until mark_event_loop_thread has
// been called. After that it is true only on the thread that last called it.
bool RecordingApp::on_event_loop_thread() const {
    return event_loop_thread_.load() == std::this_thread::get_id();
}

void RecordingApp::mark_event_loop_thread() {
    event_loop_thread_.store(std::this_thread::get_id());
}

// Threads and stuck probes are moved out under the lock and then joined or waited on with it
// released, so none outlives the object.
RecordingApp::~RecordingApp() {
    std::vector<std::thread> threads;
    std::vector<std::future<void>> probes;
    {
        std::lock_guard lock(mutex_);
        threads.swap(dialog_threads_);
        probes.swap(waiting_probes_);
    }
    for (auto& thread : threads)
        thread.join();
    for (auto& probe : probes)
        probe.wait();
}

// The watch stores copies of the cache handles. limit is how long a probe may take before the lock
// counts as held.
void RecordingApp::watch_locks(ApiFileCache api_cache, DriveStatusHandle drives, std::string root,
                               std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    watch_ = LockWatch{std::move(api_cache), std::move(drives), std::move(root), limit};
}

// The watch is copied under mutex_, and the probes run without it.
void RecordingApp::check_locks(std::string_view during) {
    std::optional<LockWatch> watch;
    {
        std::lock_guard lock(mutex_);
        watch = watch_;
    }
    if (!watch)
        return;
    // Each probe on a thread of its own: the caller may hold the lock, and the locks are not
    // re-entrant.
    auto api_probe =
        std::async(std::launch::async, [cache = watch->api_cache, root = watch->root]() mutable {
            (void)cache.get_or_load(root);
        });
    auto drive_probe =
        std::async(std::launch::async, [drives = watch->drives] { (void)drives->lock(); });
    std::vector<std::string> faults;
    std::vector<std::future<void>> waiting;
    // Both waits share one deadline, so a check with limit L takes at most about L in total, not
    // 2L.
    const auto deadline = std::chrono::steady_clock::now() + watch->limit;
    for (auto [probe, name] :
         {std::pair{&api_probe, "ApiFileCache"}, std::pair{&drive_probe, "DriveStatusCache"}}) {
        if (probe->wait_until(deadline) != std::future_status::ready) {
            faults.push_back(std::string(name) + " lock held during " + std::string(during));
            // An unfinished std::async future blocks in its destructor. Moving it into
            // waiting_probes_ keeps this call from hanging on a lock the caller itself may hold.
            waiting.push_back(std::move(*probe));
        }
    }
    std::lock_guard lock(mutex_);
    // lock_checks_ counts every check made with a watch set, whether it found faults or not.
    ++lock_checks_;
    lock_faults_.insert(lock_faults_.end(), faults.begin(), faults.end());
    for (auto& probe : waiting)
        waiting_probes_.push_back(std::move(probe));
}

std::vector<std::string> RecordingApp::lock_faults() const {
    std::lock_guard lock(mutex_);
    return lock_faults_;
}

std::size_t RecordingApp::lock_checks() const {
    std::lock_guard lock(mutex_);
    return lock_checks_;
}

// The probe runs before the call is stored, so it tests the locks at the moment the app is called.
// notify_all and the listener run outside mutex_, so a listener may call calls() without
// deadlocking.
void RecordingApp::record(AppCall call) {
    check_locks(describe(call));
    std::function<void(const AppCall&)> listener;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        listener = listener_;
    }
    changed_.notify_all();
    if (listener)
        listener(call);
}

// For example, after script_answers({false, true}), the first dialog gets false, the second gets
// true, and later ones use the answerer or default to true. The answering thread never takes
// mutex_, so starting it under the lock is fine.
std::future<bool> RecordingApp::message_dialog(MessageDialog dialog) {
    record(DialogCall{dialog});
    std::promise<bool> promise;
    auto future = promise.get_future();
    std::lock_guard lock(mutex_);
    std::optional<bool> scripted;
    if (!scripted_.empty()) {
        scripted = scripted_.front();
        scripted_.erase(scripted_.begin());
    }
    Answerer answerer = answerer_;
    dialog_threads_.emplace_back(
        [promise = std::move(promise), scripted, answerer, dialog = std::move(dialog)]() mutable {
            bool answer = true;
            if (scripted) {
                answer = *scripted;
            } else if (answerer) {
                answer = answerer(dialog);
            }
            promise.set_value(answer);
        });
    return future;
}

void RecordingApp::message_box(std::string_view text, std::string_view caption) {
    record(MessageBoxCall{std::string(text), std::string(caption)});
}

// The call is recorded even when set_notifications_fail makes it return an error.
std::expected<void, AppError> RecordingApp::notify(const Notification& notification) {
    record(NotifyCall{notification});
    std::lock_guard lock(mutex_);
    if (notifications_fail_)
        return std::unexpected(AppError{"no notification service"});
    return {};
}

// The label is inserted before recording. A duplicate label is still recorded, with created false,
// and then returns an error.
std::expected<void, AppError> RecordingApp::create_window(const WindowSettings& window) {
    bool created = false;
    {
        std::lock_guard lock(mutex_);
        created = windows_.insert(window.label).second;
    }
    record(CreateWindowCall{window, created});
    if (!created)
        return std::unexpected(AppError{"a window labelled " + window.label + " exists"});
    return {};
}

// The call is recorded whether or not the label exists. An unknown label is an error.
std::expected<void, AppError> RecordingApp::show_window(std::string_view label) {
    record(ShowWindowCall{std::string(label)});
    std::lock_guard lock(mutex_);
    if (windows_.find(label) == windows_.end())
        return std::unexpected(AppError{"no such window"});
    return {};
}

// This always succeeds. Removing the label makes a later show_window fail and lets create_window
// reuse the label.
std::expected<void, AppError> RecordingApp::request_close(std::string_view label) {
    record(CloseWindowCall{std::string(label)});
    close_window(label);
    return {};
}

// This replaces whatever scripted answers were left.
void RecordingApp::script_answers(std::vector<bool> answers) {
    std::lock_guard lock(mutex_);
    scripted_ = std::move(answers);
}

void RecordingApp::set_answerer(Answerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

void RecordingApp::set_notifications_fail(bool fail) {
    std::lock_guard lock(mutex_);
    notifications_fail_ = fail;
}

void RecordingApp::set_listener(std::function<void(const AppCall&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<AppCall> RecordingApp::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingApp::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// It counts calls since the last clear_calls and returns false if fewer than count arrive before
// the timeout.
bool RecordingApp::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

// An unknown label is ignored.
void RecordingApp::close_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it != windows_.end())
        windows_.erase(it);
}

}  // namespace tarnmenu::testing
