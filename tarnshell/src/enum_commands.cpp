#include "enum_commands.hpp"

#include <shared_mutex>

#include "platform/console.hpp"

namespace tarnshell {

namespace com = platform::com;

com::HRESULT EnumExplorerCommands::Next(com::ULONG celt, com::IExplorerCommand** rgelt,
                                        com::ULONG* fetched) {
    platform::print_line("EnumExplorerCommands Next() count=" + std::to_string(celt));
    if (rgelt == nullptr)
        return com::E_POINTER;
    if (fetched != nullptr)
        *fetched = 0;
    if (celt == 0)
        return com::S_OK;

    std::shared_lock list_guard(sub_menus_->lock);
    std::lock_guard index_guard(index_lock_);
    if (next_index_ < sub_menus_->entries.size()) {
        com::IExplorerCommand* entry = sub_menus_->entries[next_index_];
        entry->AddRef();
        rgelt[0] = entry;
        if (fetched != nullptr)
            *fetched = 1;
        ++next_index_;
        // At most one entry per call: asking for more gets fewer, which is S_FALSE.
        return celt == 1 ? com::S_OK : com::S_FALSE;
    }
    platform::print_line("No more sub-menus");
    return com::S_FALSE;
}

com::HRESULT EnumExplorerCommands::Skip(com::ULONG) {
    return com::E_NOTIMPL;
}
com::HRESULT EnumExplorerCommands::Reset() {
    return com::E_NOTIMPL;
}
com::HRESULT EnumExplorerCommands::Clone(com::IEnumExplorerCommand**) {
    return com::E_NOTIMPL;
}

}  // namespace tarnshell
