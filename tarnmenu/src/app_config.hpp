#pragma once
// The compiled-in configuration of the tray program: its identity and its windows. The shell
// reads it when the application is built; the program's parts read it through the
// application handle.

#include <optional>
#include <string>
#include <string_view>

namespace tarnmenu {

inline constexpr std::string_view kProductName = "File Explorer Menu for Tarnfield";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kDescription = "Tarnfield Explorer context menu";
inline constexpr std::string_view kAuthor = "Quenmark Tarnfield team";
// Names the folder of the program's data under the user's local application data.
inline constexpr std::string_view kAppIdentifier = "org.quenmark.tarnfield.explorermenu";

// The Check In window's title when the server's ui_action gives none.
inline constexpr std::string_view kCheckInTitle = "Check In Files";

// One window of the program. Sizes are inner sizes in logical pixels; every setting not named
// here is the shell's default (resizable, decorated, in the task bar, not centred).
struct WindowSettings {
    std::string label;  // unique while the window is open
    std::string route;  // the page, resolved through the asset table
    std::string title;
    double width = 0;
    double height = 0;
    bool always_on_top = false;
    bool focused = false;    // takes the focus when created
    bool clipboard = false;  // its page may write text to the clipboard
    // For the configured window only: shown when the application is built. Windows opened at
    // run time are shown by AppHandle::show_window.
    bool visible = true;

    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The hidden window that keeps the event loop alive; created when the application is built.
inline WindowSettings main_window_settings() {
    return {"main", "index.html", "About", 500, 440, false, true, false, false};
}

// The About window, opened from the tray menu.
inline WindowSettings about_window_settings() {
    return {"about", "/about", "About", 520, 450, true, true, true, true};
}

// The Check In window, opened by a Check In dialog of the server.
inline WindowSettings checkin_window_settings() {
    return {"checkin", "/checkin", std::string(kCheckInTitle), 650, 640, true, true, false, true};
}

struct AppConfig {
    std::optional<std::string> product_name = std::string(kProductName);
    std::string version = std::string(kVersion);
    std::string description = std::string(kDescription);
    std::string author = std::string(kAuthor);
    std::string identifier = std::string(kAppIdentifier);
    WindowSettings main_window = main_window_settings();
    WindowSettings about_window = about_window_settings();
    WindowSettings checkin_window = checkin_window_settings();
};

}  // namespace tarnmenu
