#include "desktop_session.hpp"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include "bus_service.hpp"

namespace tarnmenu::desktop::testing {
namespace {

using namespace std::chrono_literals;

std::string first_line(const std::filesystem::path& file) {
    const auto lines = testkit::read_lines(file);
    return lines.empty() ? std::string() : lines.front();
}

}  // namespace

DesktopSession::DesktopSession() {
    std::filesystem::create_directory(runtime_dir());
    chmod(runtime_dir().c_str(), 0700);
    std::filesystem::create_directory(data_dir());

    // An X server resets when its last client leaves, and drops a client that is still
    // connecting then: a program started as the programs before it end would find no display.
    // A user's X server lives as long as the session, whose own clients (the window manager,
    // the panel that hosts the tray) hold it; this one does not reset either.
    const auto x_out = dir_.path() / "xvfb.out";
    x_server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                               "-noreset", "-screen", "0", "1280x1024x24"},
                      testkit::ProcessOptions{testkit::Redirect::to_file(x_out),
                                              testkit::Redirect::discard(), true});
    if (!wait_until([&] { return !first_line(x_out).empty(); }, 20s))
        throw std::runtime_error("Xvfb did not start");
    display_ = ":" + first_line(x_out);
    set_env("DISPLAY", display_);
    set_env("GDK_BACKEND", "x11");
    set_env("NO_AT_BRIDGE", "1");  // GTK's accessibility bridge stays off: the bus has none
    set_env("XDG_RUNTIME_DIR", runtime_dir().string());
    set_env("XDG_DATA_HOME", data_dir().string());

    // The tests' session bus, which starts no service on demand: such a service would be no
    // child of this process and outlive it.
    const auto bus_out = dir_.path() / "bus.out";
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" TARN_SESSION_BUS_CONFIG,
                                          "--nofork", "--nopidfile", "--print-address=1"},
                 testkit::ProcessOptions{testkit::Redirect::to_file(bus_out),
                                         testkit::Redirect::discard(), true});
    if (!wait_until([&] { return !first_line(bus_out).empty(); }, 20s))
        throw std::runtime_error("dbus-daemon did not start");
    bus_address_ = first_line(bus_out);
    set_env("DBUS_SESSION_BUS_ADDRESS", bus_address_);
}

void DesktopSession::set_env(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
}

namespace {

// Services that own these names on the bus (a test may start one) outlive it: each one still
// there is ended.
void end_started_services(const std::string& address) {
    GDBusConnection* bus = connect_to_bus(address, nullptr);
    if (!bus)
        return;
    for (const char* name : {"org.freedesktop.Notifications", "org.a11y.Bus"}) {
        if (const auto pid = owner_process(bus, name, 2000); pid && *pid > 0)
            kill(*pid, SIGTERM);
    }
    g_object_unref(bus);
}

}  // namespace

DesktopSession::~DesktopSession() {
    end_started_services(bus_address_);
    for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
        const auto& [name, value] = *it;
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    bus_.reset();
    x_server_.reset();
}

bool DesktopSession::screenshot(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    return testkit::run_process(
               {"import", "-display", display_, "-window", "root", file.string()},
               {testkit::Redirect::discard(), testkit::Redirect::discard(), true}) == 0;
}

int DesktopSession::count_windows(const std::string& title) const {
    const auto out = dir_.path() / "xdotool.out";
    testkit::run_process({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                         {testkit::Redirect::to_file(out), testkit::Redirect::discard(), true});
    return static_cast<int>(testkit::read_lines(out).size());
}

bool DesktopSession::press(const std::string& title, const std::string& keys) const {
    const auto out = dir_.path() / "xdotool.out";
    testkit::run_process({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                         {testkit::Redirect::to_file(out), testkit::Redirect::discard(), true});
    const auto windows = testkit::read_lines(out);
    if (windows.empty())
        return false;
    const testkit::ProcessOptions quiet{testkit::Redirect::discard(), testkit::Redirect::discard(),
                                        true};
    testkit::run_process({"xdotool", "windowfocus", windows.front()}, quiet);
    return testkit::run_process({"xdotool", "key", "--clearmodifiers", keys}, quiet) == 0;
}

std::filesystem::path test_output_dir() {
    return std::filesystem::path(TARN_TEST_OUTPUT_DIR);
}

}  // namespace tarnmenu::desktop::testing
