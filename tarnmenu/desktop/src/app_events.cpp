#include "app_events.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/console.hpp"

namespace tarnmenu::desktop {

void on_tray_event(AppHandle& app, const TrayEvent& event) {
    if (event.kind != TrayEvent::Kind::MenuItemClick)
        return;
    if (event.id == kQuitItem) {
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (event.id == kAboutItem) {
        const WindowSettings& window = app.config().about_window;
        if (app.create_window(window))
            (void)app.show_window(window.label);
    }
}

void on_run_event(AppHandle&, RunEvent event) {
    if (event == RunEvent::ExitRequested)
        platform::print_line("Exit requested");
}

void silent_panic_hook() {
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace tarnmenu::desktop
