// The tray program's back end without its desktop shell, for end-to-end tests of the pipe's
// clients: the API file cache, the drive scan and the pipe server against the recording
// application handle. Prints "ready" once the pipe listener is up, then one line per
// application-handle call and per change notice (and per launch, which it does not carry
// out unless --spawn is given). Ends on SIGTERM.
//
//   tarnmenu_backend_host [--answer yes|no] [--spawn]

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "apicache.hpp"
#include "clientipc.hpp"
#include "drvstatus.hpp"
#include "platform/console.hpp"
#include "platform/shell.hpp"
#include "recording_app.hpp"

namespace {

extern "C" void on_terminate(int) {
    std::_Exit(0);
}

int usage() {
    platform::print_line("usage: tarnmenu_backend_host [--answer yes|no] [--spawn]");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool answer = true;
    bool spawn = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--answer" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (value != "yes" && value != "no")
                return usage();
            answer = value == "yes";
        } else if (arg == "--spawn") {
            spawn = true;
        } else {
            return usage();
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // tests read the lines as they come
    std::signal(SIGTERM, on_terminate);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // Windows has no such signal
#endif

    if (!spawn) {
        platform::set_launch_observer([](const platform::ShellLaunch& plan) {
            platform::print_line("launch verb=" + plan.verb + " file=" + plan.file +
                                 " parameters=" + plan.parameters + " directory=" + plan.directory);
        });
    }

    tarnmenu::ApiFileCache api_cache;
    auto drives =
        std::make_shared<tarnmenu::SharedDriveStatus>(tarnmenu::DriveStatusCache(api_cache));
    auto app = std::make_shared<tarnmenu::testing::RecordingApp>();
    app->set_answerer([answer](const tarnmenu::MessageDialog&) { return answer; });
    app->set_listener([](const tarnmenu::testing::AppCall& call) {
        platform::print_line(tarnmenu::testing::describe(call));
    });

    tarnmenu::IpcServer server;
    if (!server.start(app, drives, api_cache)) {
        platform::print_line("cannot start the pipe server");
        return 1;
    }
    const auto listening = server.listening().get();
    if (!listening) {
        platform::print_line(listening.error().text);
        return 1;
    }
    platform::print_line("ready");
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
