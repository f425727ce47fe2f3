#pragma once
// The sub-command list of a top-level command, shared with the enumerators it hands out. Each
// entry holds one reference to its sub-command; the list releases them when it is emptied or
// destroyed.

#include <memory>
#include <shared_mutex>
#include <vector>

#include "platform/com/explorer_command.hpp"

namespace tarnshell {

class SubMenuList {
  public:
    SubMenuList() = default;
    SubMenuList(const SubMenuList&) = delete;
    SubMenuList& operator=(const SubMenuList&) = delete;
    ~SubMenuList() { clear(); }

    // Exclusive while the list is rebuilt, shared while it is read.
    std::shared_mutex lock;
    std::vector<platform::com::IExplorerCommand*> entries;

    // Releases every entry and empties the list; the caller holds the lock exclusively.
    void clear() {
        for (auto* entry : entries)
            entry->Release();
        entries.clear();
    }
};
using SharedSubMenuList = std::shared_ptr<SubMenuList>;

}  // namespace tarnshell
