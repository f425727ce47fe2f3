#pragma once
// The JSON forms of the page records: members in field order, absent optionals as null,
// enumerations as their words.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filedetail.hpp"

namespace tarnmenu {

std::string to_json(const FileDetail& detail);
std::string to_json(const std::vector<FileDetail>& list);
std::string to_json(const ActionState& state);
std::string to_json(const std::optional<ApiFileDetails>& details);  // absent: null
std::string to_json(const AppDetails& details);
std::string to_json(const api::ServerAction& action);
std::string to_json(const api::ClientUIAction& action);
std::string to_json(const api::ActionIcon& icon);
// A text as a JSON string.
std::string json_string(std::string_view text);

}  // namespace tarnmenu
