#pragma once
// A private desktop for one test: its own X server (Xvfb), session bus (dbus-daemon), runtime
// folder and data folder, set in this process's environment (DISPLAY,
// DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_DATA_HOME) so that the programs the test
// starts use them; the old values come back on destruction, and the servers are ended. The
// servers are children of this process that end with it however it ends, and the bus starts
// no service on demand. Tests that run at the same time never share a display, a bus or a pipe.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/testkit.hpp"

namespace tarnmenu::desktop::testing {

class DesktopSession {
  public:
    // Throws std::runtime_error when a server does not come up.
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& display() const { return display_; }
    const std::string& bus_address() const { return bus_address_; }
    std::filesystem::path runtime_dir() const { return dir_.path() / "runtime"; }
    std::filesystem::path data_dir() const { return dir_.path() / "data"; }

    // The whole screen as a PNG file (ImageMagick's import); false when it failed.
    bool screenshot(const std::filesystem::path& file) const;
    // How many visible windows have exactly `title` (xdotool).
    int count_windows(const std::string& title) const;
    // Gives the visible window titled exactly `title` the keyboard and presses `keys` (xdotool's
    // key names, "alt+y"): real key events, as a person's. False when there is no such window.
    bool press(const std::string& title, const std::string& keys) const;

  private:
    void set_env(const std::string& name, const std::string& value);

    testkit::TempDir dir_;
    std::optional<testkit::Process> x_server_;
    std::optional<testkit::Process> bus_;
    std::string display_;
    std::string bus_address_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// Waits until `done` holds, checking every 50 ms; false after `limit`.
template <typename F>
bool wait_until(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The folder for this test program's screenshots and other output, under the build tree.
std::filesystem::path test_output_dir();

}  // namespace tarnmenu::desktop::testing
