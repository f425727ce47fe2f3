#pragma once
// The client's readings of an ActionResult's status and client-action words.

#include <string_view>

namespace api {

enum class ActionStatus { Ok, Warn, Error, Other };
enum class ClientActionType {
    NoAction,
    OpenUrl,
    OpenApplication,
    UiAction,
    UpdatedPaths,
    NewPaths,
    DeletedPaths,
    Other
};

ActionStatus parse_action_status(std::string_view word);
ClientActionType parse_client_action(std::string_view word);

}  // namespace api
