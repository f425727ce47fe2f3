#pragma once
// The selection shellhost hands to the menu handler: full paths (X:\Docs\a.txt) as shell
// items. Whether an item is a folder is read through the drive map.

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/shell_item.hpp"

namespace shellhost {

namespace com = platform::com;

// Creates the array with one reference.
com::IShellItemArray* make_selection(std::vector<std::string> paths);

// "folder", "file" or "missing" for a full path.
std::string item_kind(const std::string& path);

}  // namespace shellhost
