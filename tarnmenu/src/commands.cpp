/*
 * Dispatches commands from the web pages by name through the kCommands table. Each command's
 * arguments are parsed as JSON, and the command body runs with a Call that carries the window
 * label, the app and the shared states. Each result is JSON text, "null" for commands that answer
 * nothing, or an error string. checkin and cancel_checkout close their window and then send a
 * RunAction for the pending paths through run_server_action, the same path that triggered menu
 * actions take.
 */
#include "commands.hpp"

#include <algorithm>

#include "base/try.hpp"
#include "client_actions.hpp"
#include "edition.hpp"
#include "page_args.hpp"
#include "page_json.hpp"
#include "paths.hpp"

namespace tarnmenu {
namespace {

constexpr std::string_view kNull = "null";

// What a command body gets besides its arguments.
struct Call {
    std::string_view window_label;
    AppHandle& app;
    const CommandStates& states;
};

// A check-in request for the pending files: checkin and cancel_checkout differ only in the
// request's parameters and in the message box of a lookup that cannot miss.
struct CheckInRequest {
    std::string action;
    std::vector<std::string> paths;
    std::vector<std::string> parameters;
    std::string_view failure_text;
    std::string_view failure_caption;
};

// Every way out returns "null", and the window is asked to close first, even when nothing is sent.
std::string send_check_in(const Call& call, CheckInRequest request) {
    (void)call.app.request_close(call.window_label);  // not waited for; a failure is ignored
    const auto root = common_drive_root(request.paths);
    // Drive roots only: three bytes such as "/./" would name a folder of the local file system.
    if (!root || !is_drive_root(*root))
        return std::string(kNull);
    auto view = call.states.api_cache.get_or_load(*root);
    if (!view)
        return std::string(kNull);
    api::ApiFile* file = view->find(*root);
    if (file == nullptr) {
        { const ApiFileCache::View released = std::move(*view); }  // no lock while the box waits
        call.app.message_box(request.failure_text, request.failure_caption);
        return std::string(kNull);
    }
    auto relative = strip_drive_prefix(request.paths);
    // Paths that leave nothing after the drive prefix is stripped send no request.
    if (relative.empty())
        return std::string(kNull);
    run_server_action(std::move(*view), *file,
                      api::request::RunAction{std::move(request.action), std::move(relative),
                                              std::move(request.parameters)},
                      call.app, *root, request.paths);
    return std::string(kNull);
}

CommandResult checkin(const PageArgs& args, const Call& call) {
    auto action = TARN_TRY(args.text("action"));
    auto comment = TARN_TRY(args.text("comment"));
    auto paths = TARN_TRY(args.texts("paths"));
    // The server gets the parameters ["checkin", comment].
    return send_check_in(call, {std::move(action),
                                std::move(paths),
                                {"checkin", std::move(comment)},
                                kCheckInFailed,
                                kCheckInFailedCaption});
}

CommandResult cancel_checkout(const PageArgs& args, const Call& call) {
    auto action = TARN_TRY(args.text("action"));
    auto paths = TARN_TRY(args.texts("paths"));
    // The cancel request carries the single parameter ["cancel"].
    return send_check_in(
        call,
        {std::move(action), std::move(paths), {"cancel"}, kCancelFailed, kCancelFailedCaption});
}

CommandResult get_action_state(const PageArgs&, const Call& call) {
    return to_json(call.states.files.get());
}

CommandResult get_filtered_file_list(const PageArgs& args, const Call&) {
    // The filter must still be present as text, or the parse error is returned.
    TARN_TRY(args.text("filter"));  // no filter is defined: the answer is always empty
    return to_json(std::vector<FileDetail>{});
}

CommandResult get_drive_details(const PageArgs&, const Call& call) {
    // Under the exclusive lock, every current logical drive is checked and records for roots no
    // longer present are erased.
    call.states.drives.with_locked([](DriveStatusCache& cache) {
        const auto roots = logical_drive_roots();
        for (const auto& root : roots)
            cache.check_drive(root);
        std::erase_if(cache.drives(), [&roots](const auto& entry) {
            return std::ranges::find(roots, entry.first) == roots.end();
        });
    });
    // A shared lock is held from here to the return, including while the API file is loaded.
    const auto drives = call.states.drives.lock_shared();
    const auto& records = drives->drives();
    // The first API drive in the cache's iteration order is the one described. With none, the
    // answer is "null".
    const auto chosen = std::ranges::find_if(
        records, [](const auto& entry) { return entry.second.state == DriveState::ApiDrive; });
    if (chosen == records.end())
        return std::string(kNull);
    const std::string root = chosen->first;
    std::optional<ApiFileDetails> details;
    if (auto view = call.states.api_cache.get_or_load(root)) {
        if (const api::ApiFile* file = view->find(root))
            details = ApiFileDetails::from(*file);
    }  // the API file cache lock goes first, then the drive status lock
    return to_json(details);
}

CommandResult get_app_branding(const PageArgs&, const Call&) {
    return json_string(product_name());
}

CommandResult get_app_details(const PageArgs&, const Call& call) {
    const AppConfig& config = call.app.config();
    return to_json(
        AppDetails{config.product_name.value_or(""), config.version, config.description});
}

CommandResult close_window(const PageArgs&, const Call& call) {
    (void)call.app.request_close(call.window_label);
    return std::string(kNull);
}

struct Command {
    std::string_view name;
    bool takes_args;
    CommandResult (*run)(const PageArgs&, const Call&);
};

// takes_args false means the page's arguments are ignored and "{}" is parsed instead.
constexpr Command kCommands[] = {
    {"checkin", true, checkin},
    {"cancel_checkout", true, cancel_checkout},
    {"get_action_state", false, get_action_state},
    {"get_filtered_file_list", true, get_filtered_file_list},
    {"get_drive_details", false, get_drive_details},
    {"get_app_branding", false, get_app_branding},
    {"get_app_details", false, get_app_details},
    {"close_window", false, close_window},
};

}  // namespace

CommandResult invoke_handler(std::string_view name, std::string_view args_json,
                             std::string_view window_label, AppHandle& app,
                             const CommandStates& states) {
    // A linear search by exact name. An unknown name returns an error naming the command.
    const auto command = std::ranges::find(kCommands, name, &Command::name);
    if (command == std::end(kCommands))
        return std::unexpected("command " + std::string(name) + " not found");
    // Commands without arguments do not look at the argument object.
    auto args = TARN_TRY(PageArgs::parse(name, command->takes_args ? args_json : "{}"));
    return command->run(args, Call{window_label, app, states});
}

}  // namespace tarnmenu
