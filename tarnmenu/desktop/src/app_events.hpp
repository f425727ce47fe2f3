#pragma once
// The three handlers that the program's main installs: the tray menu's, the event loop's and
// the process-wide handler of fatal errors.

#include "app_handle.hpp"
#include "shell_events.hpp"

namespace tarnmenu::desktop {

inline constexpr std::string_view kQuitItem = "quit";
inline constexpr std::string_view kAboutItem = "about";

// "quit": flushes standard output and ends the process at once with code 0. "about": creates
// and shows the About window of the configuration; both failures (an About window is open already)
// are dropped. Every other event or item: nothing.
void on_tray_event(AppHandle& app, const TrayEvent& event);

// ExitRequested: prints "Exit requested"; the exit is not held back. Other events: nothing.
void on_run_event(AppHandle& app, RunEvent event);

// Installed as the terminate handler: an uncaught exception or any other fatal error ends the
// process at once, without a message and without unwinding further.
[[noreturn]] void silent_panic_hook();

}  // namespace tarnmenu::desktop
