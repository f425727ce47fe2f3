/*
 * Turns a server action's reply into client behaviour: message dialogs, the Check In window, shell
 * launches, notifications and item-changed notices. show_client_ui_action runs before a request is
 * sent and decides whether it goes out. run_server_action sends the request while the cache view
 * is held, drops that view, and passes an OK ActionResult to run_client_action. run_client_action
 * sends the optional notification first and then dispatches on the client action kind. Dialogs are
 * awaited only in show_client_ui_action; everywhere else the returned future is discarded.
 */
#include "client_actions.hpp"

#include <cstdio>
#include <cstdlib>

#include "edition.hpp"
#include "paths.hpp"
#include "shellutils.hpp"

namespace tarnmenu {
namespace {

DialogLevel dialog_level(api::MessageLevel level) {
    switch (level) {
        case api::MessageLevel::Info:
            return DialogLevel::Info;
        case api::MessageLevel::Warn:
            return DialogLevel::Warning;
        case api::MessageLevel::Error:
            return DialogLevel::Error;
    }
    // Reached only by a value outside the three listed enumerators, which then shows as Info.
    return DialogLevel::Info;
}

DialogButtons dialog_buttons(api::UIAction action) {
    switch (action) {
        case api::UIAction::YesNoDialog:
            return DialogButtons::YesNo;
        case api::UIAction::OkCancelDialog:
            return DialogButtons::OkCancel;
        default:
            // Every UIAction other than the two confirm kinds, CheckInDialog included, gets a
            // single OK button.
            return DialogButtons::Ok;
    }
}

// An error dialog left to run on its own.
void show_error(AppHandle& app, std::string title, std::string text) {
    (void)app.message_dialog(
        MessageDialog{std::move(title), std::move(text), DialogLevel::Error, DialogButtons::Ok});
}

// The rows of the Check In page for the selected paths.
std::vector<FileDetail> check_in_rows(const std::vector<std::string>& paths) {
    std::vector<FileDetail> rows;
    for (const auto& path : paths) {
        std::string_view text = path;
        // A trailing backslash is dropped unless the path is a drive root by is_drive_root, so
        // "C:\docs\" becomes "C:\docs".
        if (text.ends_with('\\') && !is_drive_root(text))
            text.remove_suffix(1);
        // Paths that FileDetail::create rejects are skipped, so there can be fewer rows than
        // paths.
        if (auto row = FileDetail::create(text, true))
            rows.push_back(std::move(*row));
    }
    return rows;
}

void open_check_in(const api::ClientUIAction& ui_action, std::string_view action_name,
                   AppHandle& app, const std::vector<std::string>& paths) {
    // The pending check-in replaces any earlier stored state before the window exists. If
    // create_window fails, the state still stays stored.
    app.stored_action_state().replace(ActionState{std::string(action_name), check_in_rows(paths)});
    WindowSettings window = app.config().checkin_window;
    if (!ui_action.title.empty())
        window.title = ui_action.title;
    // The window is shown only when it was created. A failed show is ignored.
    if (app.create_window(window))
        (void)app.show_window(window.label);
}

std::future<bool> open_dialog(const api::ClientUIAction& ui_action, std::string_view default_title,
                              AppHandle& app) {
    MessageDialog dialog;
    dialog.title = ui_action.title.empty() ? std::string(default_title) : ui_action.title;
    dialog.text = ui_action.text;
    dialog.level = dialog_level(ui_action.message_level);
    dialog.buttons = dialog_buttons(ui_action.action);
    return app.message_dialog(std::move(dialog));
}

std::string parameter(const std::optional<std::vector<std::string>>& parameters,
                      std::size_t index) {
    // A missing list or one too short yields an empty string, which callers treat as absent:
    // OpenUrl reports an error and OpenApplication passes no arguments.
    if (!parameters || parameters->size() <= index)
        return {};
    return (*parameters)[index];
}

}  // namespace

void run_client_action(api::ClientActionType kind,
                       const std::optional<std::vector<std::string>>& parameters,
                       const std::optional<api::ClientUIAction>& ui_action,
                       const std::optional<api::NotificationAction>& notify_action, AppHandle& app,
                       std::string_view root) {
    const AppConfig& config = app.config();
    // Dialog title: the product name, or kFallbackTitle when none is configured. The notification
    // below falls back to an empty title instead.
    const std::string title = config.product_name.value_or(std::string(kFallbackTitle));

    // The notification goes out before the switch, whatever the kind, even NoAction.
    if (notify_action) {
        Notification notification;
        notification.identifier = app_user_model_id();
        notification.title =
            notify_action->title.empty() ? config.product_name.value_or("") : notify_action->title;
        notification.body = notify_action->text;
        (void)app.notify(notification);
    }

    using Kind = api::ClientActionType;
    switch (kind) {
        case Kind::NoAction:
        case Kind::Other:
            break;
        case Kind::OpenUrl: {
            const std::string url = parameter(parameters, 0);
            if (url.empty()) {
                show_error(app, title, "Server-side action did not return a URL");
            } else {
                shell_execute(ShellVerb::Open, url, std::nullopt, std::nullopt);
            }
            break;
        }
        case Kind::OpenApplication: {
            const std::string word = parameter(parameters, 0);
            std::string file = parameter(parameters, 1);
            const std::string arguments = parameter(parameters, 2);
            const auto verb = parse_shell_verb(word);
            if (!verb) {
                // The error dialog's title is the file parameter, which may be empty.
                show_error(
                    app, file,
                    "Invalid operation type received from server-side action (" + word + ")");
                break;
            }
            // A rooted path without a drive gets the first two characters of root, so root "X:\"
            // turns "\bin\tool.exe" into "X:\bin\tool.exe".
            if (file.starts_with('\\'))
                file.insert(0, root.substr(0, 2));
            shell_execute(*verb, file,
                          arguments.empty() ? std::nullopt : std::optional<std::string>(arguments),
                          std::nullopt);
            break;
        }
        case Kind::UiAction:
            if (ui_action) {
                if (ui_action->action == api::UIAction::CheckInDialog) {
                    // A check-in raised by the server has no action name and no selected rows.
                    open_check_in(*ui_action, "", app, {});
                } else {
                    (void)open_dialog(*ui_action, "", app);  // not waited for
                }
            }
            break;
        case Kind::UpdatedPaths:
            // Only the first parameter is used, joined onto root. New and deleted paths below
            // convert the whole list.
            if (parameters && !parameters->empty()) {
                notify_item_updated(join_to_root(root, parameters->front()));
            }
            break;
        case Kind::NewPaths:
            if (parameters) {
                for (const auto& path : server_paths_to_local(*parameters, root)) {
                    notify_item_created(path);
                }
            }
            break;
        case Kind::DeletedPaths:
            if (parameters) {
                for (const auto& path : server_paths_to_local(*parameters, root)) {
                    notify_item_deleted(path);
                }
            }
            break;
    }
}

bool show_client_ui_action(const std::optional<api::ClientUIAction>& ui_action,
                           std::string_view default_title, AppHandle& app,
                           const std::vector<std::string>& paths) {
    // This check comes before the null test, so a call on the event loop thread aborts even
    // without a ui_action.
    if (app.on_event_loop_thread()) {
        std::fputs("show_client_ui_action called on the event loop's thread\n", stderr);
        std::abort();
    }
    if (!ui_action)
        return true;
    if (ui_action->action == api::UIAction::CheckInDialog) {
        open_check_in(*ui_action, default_title, app, paths);
        return false;
    }
    auto answer = open_dialog(*ui_action, default_title, app);
    try {
        // Blocks until the dialog closes. A future_error, such as from an abandoned promise,
        // counts as declined.
        return answer.get();
    } catch (const std::future_error&) {
        return false;  // the dialog never answered
    }
}

void run_server_action(ApiFileCache::View view, api::ApiFile& file,
                       const api::request::RunAction& request, AppHandle& app,
                       std::string_view root, const std::vector<std::string>& selected) {
    // The reply starts as a failure so that it can outlive the block that holds the view.
    std::expected<api::ApiResponse, api::ClientApiError> reply =
        std::unexpected(api::ClientApiError{});
    {
        // Moving the view into a block-local releases the cache lock at the closing brace, whether
        // send_request returns or throws.
        const ApiFileCache::View held = std::move(view);
        reply = file.send_request(request);
    }  // released as soon as the exchange has ended
    if (!reply)
        return;
    const auto* result = std::get_if<api::response::ActionResult>(&*reply);
    if (result == nullptr)
        return;
    if (api::parse_action_status(result->status) != api::ActionStatus::Ok)
        return;
    const auto kind = api::parse_client_action(result->client_action);
    if (kind == api::ClientActionType::Other)
        return;
    run_client_action(kind, result->parameters, result->ui_action, result->notify_action, app,
                      root);
    // Refresh notices follow the client action and use the locally selected paths, not the
    // server's parameters.
    if (result->refresh_original)
        notify_paths_updated(selected);
}

void notify_paths_updated(const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        notify_item_updated(path);
}

}  // namespace tarnmenu
