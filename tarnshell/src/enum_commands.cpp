#include "enum_commands.hpp"

#include <shared_mutex>

#include "platform/console.hpp"

namespace tarnshell {

namespace com = platform::com;

com::HRESULT EnumExplorerCommands::Next(com::ULONG celt, com::IExplorerCommand** rgelt,
                                        com::ULONG* fetched) {
    platform::print_line("EnumExplorerCommands Next() count=" + std::to_string(celt));
    if (rgelt == nullptr)
        return com::e_pointer;
    if (fetched != nullptr)
        *fetched = 0;
    if (celt == 0)
        return com::s_ok;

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
        return celt == 1 ? com::s_ok : com::s_false;
    }
    platform::print_line("No more sub-menus");
    return com::s_false;
}

com::HRESULT EnumExplorerCommands::Skip(com::ULONG) {
    return com::e_notimpl;
}
com::HRESULT EnumExplorerCommands::Reset() {
    return com::e_notimpl;
}
com::HRESULT EnumExplorerCommands::Clone(com::IEnumExplorerCommand**) {
    return com::e_notimpl;
}

}  // namespace tarnshell
