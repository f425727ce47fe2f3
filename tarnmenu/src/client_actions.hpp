#pragma once
// What the client does around a server-side action: asking the user before it is sent,
// deferring it to the Check In window, and carrying out the server's follow-up.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "tarnclientapi/records.hpp"
#include "tarnclientapi/words.hpp"

namespace tarnmenu {

inline constexpr std::string_view kFallbackTitle = "Larkspire Drive";
inline constexpr std::string_view kCheckInLabel = "checkin";

// Carries out an OK ActionResult's follow-up: its notification first, then the client action.
// Dialogs raised here are not waited for.
void run_client_action(api::ClientActionType kind,
                       const std::optional<std::vector<std::string>>& parameters,
                       const std::optional<api::ClientUIAction>& ui_action,
                       const std::optional<api::NotificationAction>& notify_action, AppHandle& app,
                       std::string_view root);

// Whether the server action may be sent now: true without a ui_action and when the user
// pressed OK or Yes; false when declined and for a Check In dialog, which stores the pending
// check-in and opens the Check In window instead. Waits for a message dialog to close.
// Never called on the event loop's thread (app.on_event_loop_thread()): that thread would wait
// for an answer only it can deliver. Such a call ends the process at once (std::abort).
bool show_client_ui_action(const std::optional<api::ClientUIAction>& ui_action,
                           std::string_view default_title, AppHandle& app,
                           const std::vector<std::string>& paths);

// Sends `request` through `file`, which `view` holds locked, and releases the view as soon as
// the exchange has ended, whatever its outcome. An ActionResult whose status reads OK and whose
// client action is a known word is then carried out with no cache lock held: run_client_action
// on `root`, then, when refresh_original is set, an item-updated notice for every path of
// `selected`. Any other outcome (a failed exchange, another kind of reply, another status, an
// unknown client action) is dropped without a message.
void run_server_action(ApiFileCache::View view, api::ApiFile& file,
                       const api::request::RunAction& request, AppHandle& app,
                       std::string_view root, const std::vector<std::string>& selected);

// An item-updated notice for every path, in order.
void notify_paths_updated(const std::vector<std::string>& paths);

}  // namespace tarnmenu
