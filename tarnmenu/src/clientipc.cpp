/*
 * Answers the pipe requests of menu clients (echo, package path, action list, drive status, action
 * trigger) and runs the server that accepts them. IpcServer::start launches a detached accept
 * thread, and each accepted connection gets a detached thread of its own running handle_client,
 * which passes every request to answer_request. Every thread gets its own copies of the app
 * pointer, the drive status handle and the API file cache. Where both locks are needed, the API
 * file cache lock is released before the drive status lock is taken, and no cache lock is held
 * while a dialog waits. Stopping sets a shared flag and then connects once, so that a blocked
 * accept returns and sees the flag.
 */
#include "clientipc.hpp"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "base/drive_root.hpp"
#include "base/try.hpp"
#include "base/utf16.hpp"
#include "client_actions.hpp"
#include "paths.hpp"
#include "platform/console.hpp"
#include "platform/package.hpp"
#include "shellutils.hpp"
#include "tarnclientapi/words.hpp"

namespace tarnmenu {
namespace {

// The package folder is read into this many UTF-16 units, its terminating NUL included.
constexpr std::size_t kAppPathUnits = 256;

// The length check uses the folder without its trailing separator: it must fit in kAppPathUnits
// including the NUL, so at most 255 UTF-16 units. The reply always ends with one separator, e.g. a
// folder "App" is checked as 3 units and answered as "App" plus the separator.
ipc::IpcMessage answer_app_path() {
    auto folder = platform::current_package_path();
    if (!folder)
        return ipc::ErrorStatus{std::string(kAppPathFailed)};
    // The folder as the system names it, without the separator that ends it here.
    std::string_view name = *folder;
    if (!name.empty() && name.back() == platform::kPathSeparator)
        name.remove_suffix(1);
    const auto units = base::to_utf16(name);
    if (!units || units->size() + 1 > kAppPathUnits)
        return ipc::ErrorStatus{std::string(kAppPathFailed)};
    if (folder->empty() || folder->back() != platform::kPathSeparator) {
        folder->push_back(platform::kPathSeparator);
    }
    return ipc::ReturnAppPath{std::move(*folder)};
}

// Actions whose flags do not parse are left out of the menu. The action's name is passed for both
// of its first two fields, and a missing icon becomes an empty string.
ipc::MenuConfig menu_of(const api::ApiFile& file) {
    ipc::MenuConfig menu(file.menu_name, file.menu_desc);
    if (file.menu_icon)
        menu.set_icon(file.menu_icon->icon_location());
    for (const auto& action : file.actions) {
        const auto flags = ipc::parse_action_flags(action.flags);
        if (!flags)
            continue;
        std::string icon = action.icon ? action.icon->icon_location() : std::string{};
        menu.add_action(
            ipc::Action(action.name, action.name, action.description, *flags, std::move(icon)));
    }
    return menu;
}

ipc::IpcMessage answer_action_list(const std::string& path, SharedDriveStatus& drives,
                                   ApiFileCache& api_cache) {
    // The text does not repeat the path: a long path would make a reply longer than the
    // client's read.
    const auto leading = base::leading_three_chars(path);
    // Only a drive root reaches the API file cache: three bytes such as "/./" would name a
    // folder of the local file system instead of a drive.
    if (!leading || !is_drive_root(*leading)) {
        return ipc::ErrorStatus{"Path has no drive root"};
    }
    const std::string root(*leading);
    ipc::MenuConfig menu;
    {
        // The view holds the cache lock until the end of this block, so the menu is built from a
        // copy taken under the lock.
        auto view = api_cache.get_or_load(root);
        if (!view)
            return ipc::ErrorStatus{"Drive " + root + " is not a client API drive"};
        const api::ApiFile* file = view->find(root);
        if (file == nullptr)
            return ipc::ErrorStatus{"Drive " + root + " is not a client API drive"};
        menu = menu_of(*file);
    }  // the ApiFileCache lock is released before the drive state is asked for
    DriveState state = DriveState::Unchecked;
    // Each with_locked call takes the lock separately, once to read the state and once to write
    // it.
    state = drives.with_locked([&](DriveStatusCache& cache) { return cache.get_state(root); });
    switch (state) {
        case DriveState::NetworkDrive:
        case DriveState::LocalDrive:
            return ipc::ErrorStatus{"Drive " + root + " is no longer a client API drive"};
        // An unchecked drive is recorded as an API drive, since the cache just loaded an API file
        // for it. Drives already known as network or local are refused even with a file.
        case DriveState::Unchecked:
            drives.with_locked(
                [&](DriveStatusCache& cache) { cache.set_state(root, DriveState::ApiDrive); });
            break;
        case DriveState::ApiDrive:
            break;
    }
    return ipc::ReturnActionList{std::move(menu)};
}

ipc::IpcMessage answer_drive_status(const std::string& drive, SharedDriveStatus& drives) {
    DriveState state =
        drives.with_locked([&](DriveStatusCache& cache) { return cache.get_state(drive); });
    // Only an unchecked drive is probed: check_drive runs under the lock and its result decides
    // the reply.
    if (state == DriveState::Unchecked)
        state =
            drives.with_locked([&](DriveStatusCache& cache) { return cache.check_drive(drive); });
    return ipc::ReturnDriveStatus{drive, state == DriveState::ApiDrive};
}

// Runs a triggered action as far as it goes; every way out is acknowledged by the caller.
void run_triggered_action(const ipc::TriggerAction& request, AppHandle& app,
                          ApiFileCache& api_cache) {
    // All selected paths must share one drive root, or nothing is done.
    const auto root = common_drive_root(request.paths);
    if (!root || !is_drive_root(*root))  // drive roots only, as in answer_action_list
        return;
    std::optional<api::ClientUIAction> ui_action;
    {
        auto view = api_cache.get_or_load(*root);
        if (!view)
            return;
        const api::ApiFile* file = view->find(*root);
        if (file == nullptr)
            return;
        const api::ServerAction* found = nullptr;
        for (const auto& action : file->actions) {
            if (action.name == request.action_name) {
                found = &action;
                break;
            }
        }
        if (found == nullptr)
            return;
        // Only the UI action is copied out, so the lock can be dropped before the dialog.
        ui_action = found->ui_action;
    }  // no cache lock while a dialog waits for the user
    // Declined dialogs and Check In dialogs both stop here. A Check In dialog sends the request
    // later from the Check In window.
    if (ui_action && !show_client_ui_action(ui_action, request.action_name, app, request.paths)) {
        return;
    }
    auto relative = strip_drive_prefix(request.paths);
    if (relative.empty())
        return;

    // The cache is looked up again because the first view was released for the dialog.
    auto view = api_cache.get_or_load(*root);
    if (!view)
        return;
    api::ApiFile* file = view->find(*root);
    if (file == nullptr)
        return;
    run_server_action(
        std::move(*view), *file,
        api::request::RunAction{request.action_name, std::move(relative), std::nullopt}, app, *root,
        request.paths);
}

}  // namespace

std::optional<ipc::IpcMessage> answer_request(const ipc::IpcMessage& request, AppHandle& app,
                                              SharedDriveStatus& drives, ApiFileCache& api_cache) {
    if (const auto* echo = std::get_if<ipc::Echo>(&request))
        return ipc::Echo{echo->text};
    if (std::holds_alternative<ipc::GetAppPath>(request))
        return answer_app_path();
    if (const auto* list = std::get_if<ipc::GetActionList>(&request)) {
        return answer_action_list(list->path, drives, api_cache);
    }
    if (const auto* status = std::get_if<ipc::GetDriveStatus>(&request)) {
        return answer_drive_status(status->drive, drives);
    }
    if (const auto* trigger = std::get_if<ipc::TriggerAction>(&request)) {
        run_triggered_action(*trigger, app, api_cache);
        // The acknowledgement is written only after run_triggered_action returns, so after any
        // dialog and the server exchange, and also when the action stopped early.
        return ipc::TriggerAcknowledge{trigger->action_name};
    }
    // No reply is written for this kind, and handle_client goes on reading.
    return std::nullopt;
}

void handle_client(ipc::Connection connection, std::shared_ptr<AppHandle> app,
                   DriveStatusHandle drives, ApiFileCache api_cache) {
    // One buffer of kRequestBufferSize is reused for every read on this connection.
    std::vector<std::uint8_t> buffer(ipc::kRequestBufferSize);
    for (;;) {
        auto request = ipc::read_message(connection, buffer);
        if (!request)
            break;
        auto reply = answer_request(*request, *app, *drives, api_cache);
        if (reply)
            (void)ipc::write_message(*reply, connection);  // a failed write is dropped
    }
    connection.close();
}

// The flag lives in a shared_ptr so stop() can still reach a server thread that was detached.
IpcServer::IpcServer() : stop_requested_(std::make_shared<std::atomic<bool>>(false)) {}

IpcServer::Outcome IpcServer::start(std::shared_ptr<AppHandle> app, DriveStatusHandle drives,
                                    ApiFileCache api_cache) {
    // Each start creates fresh promises and replaces the futures of any earlier start. The lambda
    // holds the promises through shared_ptrs, so they outlive this call.
    auto listening = std::make_shared<std::promise<Outcome>>();
    auto finished = std::make_shared<std::promise<Outcome>>();
    listening_ = listening->get_future().share();
    finished_ = finished->get_future().share();
    try {
        std::thread thread([app = std::move(app), drives = std::move(drives),
                            api_cache = std::move(api_cache), stop = stop_requested_, listening,
                            finished]() mutable {
            Outcome outcome = accept_loop(std::move(app), std::move(drives), std::move(api_cache),
                                          std::move(stop), *listening);
            finished->set_value(std::move(outcome));
        });
        // Once detached, the thread's end can be learned only through finished().
        thread.detach();  // never joined
    } catch (const std::system_error& error) {
        return std::unexpected(AppError{error.what()});
    }
    return {};
}

std::expected<void, platform::IoError> IpcServer::stop() {
    stop_requested_->store(true);
    // The connection exists only to wake accept. If it fails, the flag stays set and the next
    // accepted connection ends the loop.
    auto connection = TARN_TRY(ipc::connect_ipc());  // the same connect as the menu handler's
    connection.ipc_stream.close();
    return {};
}

IpcServer::Outcome IpcServer::accept_loop(std::shared_ptr<AppHandle> app, DriveStatusHandle drives,
                                          ApiFileCache api_cache,
                                          std::shared_ptr<std::atomic<bool>> stop,
                                          std::promise<Outcome>& listening) {
    // listening is set exactly once, on either branch, before the loop can block.
    auto listener = ipc::create_listener();
    if (!listener) {
        const Outcome failed = std::unexpected(AppError{std::string(kListenerFailed)});
        listening.set_value(failed);
        return failed;
    }
    listening.set_value({});
    for (;;) {
        auto connection = listener->accept();
        // A failed accept is logged and retried. Only a successful accept can end the loop.
        if (!connection) {
            platform::print_line("Error during pipe accept(), error=" +
                                 connection.error().message());
            continue;
        }
        // The flag is checked after each accept, so the waking connection is closed without being
        // served.
        if (stop->load()) {
            connection->close();
            listener->close();
            return {};
        }
        try {
            // The connection is moved in and the shared state copied, so this thread owns its
            // connection outright.
            std::thread([connection = std::move(*connection), app, drives, api_cache]() mutable {
                try {
                    handle_client(std::move(connection), std::move(app), std::move(drives),
                                  std::move(api_cache));
                } catch (...) {
                    // A fault in one connection ends that connection's thread only.
                }
            }).detach();
        } catch (const std::system_error&) {
            // The thread could not be started: the connection was closed with the lambda.
        }
    }
}

}  // namespace tarnmenu
