#pragma once
// The one COM class the handler serves.

#include "platform/com/types.hpp"

namespace tarnshell {

// {25DD1428-8B64-4B3F-94E5-1A7699B29D4A}: ExplorerContextMenus.
inline constexpr platform::com::CLSID CLSID_ExplorerContextMenus = {
    0x25DD1428, 0x8B64, 0x4B3F, {0x94, 0xE5, 0x1A, 0x76, 0x99, 0xB2, 0x9D, 0x4A}};

}  // namespace tarnshell
