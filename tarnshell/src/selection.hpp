#pragma once
// Reading the file manager's selection.

#include <optional>
#include <string>

#include "platform/com/shell_item.hpp"

namespace tarnshell {

// The full parsing name of item `index` of `items` as UTF-8, or nothing when the item cannot be
// had, has no such name, or its name is not valid UTF-16.
std::optional<std::string> item_path(platform::com::IShellItemArray& items,
                                     platform::com::DWORD index);

}  // namespace tarnshell
