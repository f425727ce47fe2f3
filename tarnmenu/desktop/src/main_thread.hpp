#pragma once
// The one rule for threads in the desktop shell: GTK, WebKit and every window, dialog and tray
// object are touched on the main thread only (the thread that runs the GTK main loop).
//
//   on_main(f)       on the main thread: runs f at once and returns its result. On any other
//                    thread: posts f to the main loop and waits there for its result. The main
//                    thread never posts to itself and waits, so it cannot deadlock on itself.
//   post_to_main(f)  queues f on the main loop from any thread and returns at once (used for
//                    what must happen later even on the main thread: close requests).
//
// A worker that calls on_main waits until the main loop runs f; the main loop runs until the
// process ends, so the wait ends. An exception thrown by f reaches the waiting caller.

#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace tarnmenu::desktop {

// Records the calling thread as the main thread. Called once by the program's main before any
// other thread exists.
void mark_main_thread();
bool on_main_thread();

void post_to_main(std::function<void()> task);

template <typename F>
std::invoke_result_t<F> on_main(F&& f) {
    using R = std::invoke_result_t<F>;
    if (on_main_thread())
        return std::forward<F>(f)();
    std::packaged_task<R()> task(std::forward<F>(f));
    auto result = task.get_future();
    auto shared = std::make_shared<std::packaged_task<R()>>(std::move(task));
    post_to_main([shared] { (*shared)(); });
    return result.get();
}

}  // namespace tarnmenu::desktop
