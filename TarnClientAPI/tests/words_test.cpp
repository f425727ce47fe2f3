// Readings of the server's status and client-action words, and icon locations.

#include <gtest/gtest.h>

#include "tarnclientapi/records.hpp"
#include "tarnclientapi/words.hpp"

namespace api {
namespace {

TEST(Words, ActionStatusIgnoresAsciiCaseOnly) {
    const std::pair<std::string_view, ActionStatus> cases[] = {
        {"OK", ActionStatus::Ok},
        {"ok", ActionStatus::Ok},
        {"Ok", ActionStatus::Ok},
        {"warn", ActionStatus::Warn},
        {"error", ActionStatus::Error},
        {"Error", ActionStatus::Error},
        {" OK", ActionStatus::Other},
        {"OK ", ActionStatus::Other},
        {"OKAY", ActionStatus::Other},
        {"ERR", ActionStatus::Other},
        {"", ActionStatus::Other},
        // U+0131 dotless i upper-cases to I only by Unicode rules.
        {"WARN\xC4\xB1", ActionStatus::Other},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parse_action_status(text), value) << text;
}

TEST(Words, ClientActionWords) {
    const std::pair<std::string_view, ClientActionType> cases[] = {
        {"NoAction", ClientActionType::NoAction},
        {"OpenUrl", ClientActionType::OpenUrl},
        {"openurl", ClientActionType::OpenUrl},
        {"OPENURL", ClientActionType::OpenUrl},
        {"OpenApplication", ClientActionType::OpenApplication},
        {"uiaction", ClientActionType::UiAction},
        {"UpdatedPaths", ClientActionType::UpdatedPaths},
        {"NewPaths", ClientActionType::NewPaths},
        {"DeletedPaths", ClientActionType::DeletedPaths},
        {"OPEN_URL", ClientActionType::Other},
        {"OPEN URL", ClientActionType::Other},
        {"UPDATEDPATH", ClientActionType::Other},
        {"", ClientActionType::Other},
        // "ı" (dotless i) would need Unicode upper-casing to read as UIACTION.
        {"u\xC4\xB1"
         "action",
         ClientActionType::Other},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parse_client_action(text), value) << text;
}

TEST(Words, IconLocation) {
    const std::pair<ActionIcon, std::string_view> cases[] = {
        {{IconType::App, -1, std::nullopt}, "@DLL,-1"},
        {{IconType::App, 3, "ignored.dll"}, "@DLL,3"},
        {{IconType::Shell, 0, std::nullopt}, "@SHELL,0"},
        {{IconType::Shell, 12, "ignored.dll"}, "@SHELL,12"},
        {{IconType::Custom, 3, "C:\\Icons\\lib.dll"}, "C:\\Icons\\lib.dll,3"},
        {{IconType::Custom, 5, ""}, ",5"},
        {{IconType::Custom, 7, std::nullopt}, ""},
        {{IconType::App, -2147483647 - 1, std::nullopt}, "@DLL,-2147483648"},
    };
    for (const auto& [icon, location] : cases)
        EXPECT_EQ(icon.icon_location(), location);
}

}  // namespace
}  // namespace api
