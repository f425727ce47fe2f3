// The tray program: the back end's shared objects, the desktop shell, the pipe server thread
// and the event loop on the main thread.

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "apicache.hpp"
#include "app_config.hpp"
#include "app_events.hpp"
#include "asset_table.hpp"
#include "clientipc.hpp"
#include "commands.hpp"
#include "desktop_app.hpp"
#include "drvstatus.hpp"
#include "log_facility.hpp"

int main() {
    using namespace tarnmenu;
    using namespace tarnmenu::desktop;

    std::set_terminate(silent_panic_hook);
    // Standard output may be a pipe whose reader has gone; a log line must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Whoever reads the program's lines reads them as they come, also when it is stopped by a
    // signal that leaves no chance to flush.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    ApiFileCache api_cache;
    auto drives = std::make_shared<SharedDriveStatus>(DriveStatusCache(api_cache));
    IpcServer server;
    std::vector<TrayItem> tray{
        {std::string(kQuitItem), "Quit"}, {"", ""}, {std::string(kAboutItem), "About"}};

    const AppConfig config;
    AppBuilder builder;
    builder.log_file(log_file_name(config));
    builder.invoke_handler(invoke_handler);
    builder.manage(ManagedStates{std::make_shared<StoredActionState>(), api_cache, drives});
    builder.tray(std::move(tray)).on_tray_event(on_tray_event);

    // A start that fails ends quietly with exit code 0, but not without a trace: the reason is
    // on standard error, and in the log file once that is open (build() writes it there).
    auto app = builder.build(config, compiled_assets());
    if (!app) {
        std::fprintf(stderr, "the application could not be built: %s\n", app.error().c_str());
        (void)server.stop();
        return 0;
    }
    // The server thread could not be started (the user's limit of threads, for one).
    if (auto served = server.start(*app, drives, api_cache); !served) {
        const std::string reason = "the pipe server could not be started: " + served.error().text;
        std::fprintf(stderr, "%s\n", reason.c_str());
        (*app)->log()->write(LogLevel::Error, "tarnmenu::desktop", reason);
        return 0;
    }
    (*app)->run(on_run_event);
    (void)server.stop();
    return 0;
}
