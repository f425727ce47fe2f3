#pragma once
// The sub-command list of a top-level command, shared with the enumerators it hands out and
// reached only under its reader-writer lock. Each entry holds one reference to its sub-command;
// the list releases them when it is emptied or destroyed.

#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "base/guarded.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/ref.hpp"

namespace tarnshell {

class CommandList {
  public:
    CommandList() = default;
    CommandList(CommandList&&) noexcept = default;
    CommandList& operator=(CommandList&&) noexcept = default;
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;
    ~CommandList() = default;

    // Room for `count` entries, so that the next `count` appends cannot fail.
    void reserve(std::size_t count) { entries_.reserve(count); }
    // Takes over the caller's reference; when no room is left, releases it and throws.
    void append(platform::com::IExplorerCommand* entry) {
        platform::com::Ref<platform::com::IExplorerCommand> owned(entry);
        entries_.push_back(std::move(owned));
    }
    // Releases every entry and empties the list.
    void clear() { entries_.clear(); }
    void swap(CommandList& other) noexcept { entries_.swap(other.entries_); }

    std::size_t size() const { return entries_.size(); }
    platform::com::IExplorerCommand* operator[](std::size_t index) const {
        return entries_[index].get();
    }

  private:
    std::vector<platform::com::Ref<platform::com::IExplorerCommand>> entries_;
};

using SubMenuList = base::Guarded<CommandList, std::shared_mutex>;
using SharedSubMenuList = std::shared_ptr<SubMenuList>;

}  // namespace tarnshell
