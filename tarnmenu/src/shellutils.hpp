#pragma once
// Handing a file, folder or URL to the desktop with a shell verb, and telling the file
// manager that an item was created, deleted or updated.

#include <optional>
#include <string>
#include <string_view>

namespace tarnmenu {

enum class ShellVerb { Edit, Explore, Find, Open, Print, Properties, RunAs };

// "edit", "explore", "find", "open", "print", "properties", "runas".
std::string_view verb_text(ShellVerb verb);

// The verb whose text equals `word` without regard to ASCII case; nothing otherwise.
std::optional<ShellVerb> parse_shell_verb(std::string_view word);

// Fire and forget; failures are not reported.
void shell_execute(ShellVerb verb, std::string_view file,
                   const std::optional<std::string>& parameters,
                   const std::optional<std::string>& directory);

void notify_item_created(std::string_view path);
void notify_item_deleted(std::string_view path);
void notify_item_updated(std::string_view path);

}  // namespace tarnmenu
