/*
 * Keeps one process-wide launch observer and one change observer behind a single mutex. The
 * setters replace them under the lock, while observe_launch and observe_change copy the current
 * observer under the lock and call it only after releasing it. An observer can therefore call a
 * setter itself without deadlock, and a replacement never disturbs a call already under way.
 */
#include "shell_observers.hpp"

#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex g_observer_mutex;
LaunchObserver g_launch_observer;
ChangeObserver g_change_observer;

}  // namespace

bool observe_launch(const ShellLaunch& plan) {
    LaunchObserver observer;
    {
        std::lock_guard lock(g_observer_mutex);
        observer = g_launch_observer;
    }
    // False tells the caller that no observer took the plan.
    if (!observer)
        return false;
    observer(plan);
    return true;
}

void observe_change(ChangeKind kind, std::string_view path) {
    ChangeObserver observer;
    {
        std::lock_guard lock(g_observer_mutex);
        observer = g_change_observer;
    }
    if (observer)
        observer(kind, std::string(path));
}

void set_launch_observer(LaunchObserver observer) {
    std::lock_guard lock(g_observer_mutex);
    g_launch_observer = std::move(observer);
}

void set_change_observer(ChangeObserver observer) {
    std::lock_guard lock(g_observer_mutex);
    g_change_observer = std::move(observer);
}

}  // namespace platform
