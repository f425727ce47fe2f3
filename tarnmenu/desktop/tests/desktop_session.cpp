#include "desktop_session.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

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

    const auto x_out = dir_.path() / "xvfb.out";
    x_server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                               "-screen", "0", "1280x1024x24"},
                      testkit::ProcessOptions{testkit::Redirect::to_file(x_out),
                                              testkit::Redirect::discard(), true});
    if (!wait_until([&] { return !first_line(x_out).empty(); }, 20s))
        throw std::runtime_error("Xvfb did not start");
    display_ = ":" + first_line(x_out);

    const auto bus_out = dir_.path() / "bus.out";
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--print-address=1"},
                 testkit::ProcessOptions{testkit::Redirect::to_file(bus_out),
                                         testkit::Redirect::discard(), true});
    if (!wait_until([&] { return !first_line(bus_out).empty(); }, 20s))
        throw std::runtime_error("dbus-daemon did not start");
    bus_address_ = first_line(bus_out);

    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"DISPLAY", display_},
             {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
             {"XDG_RUNTIME_DIR", runtime_dir().string()},
             {"XDG_DATA_HOME", data_dir().string()},
             {"GDK_BACKEND", "x11"}}) {
        const char* old = std::getenv(name.c_str());
        saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
}

DesktopSession::~DesktopSession() {
    for (const auto& [name, value] : saved_env_) {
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

std::filesystem::path test_output_dir() {
    return std::filesystem::path(TARN_TEST_OUTPUT_DIR);
}

}  // namespace tarnmenu::desktop::testing
