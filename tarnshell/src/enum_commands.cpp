/*
 * Enumerates the shared sub-command list one entry per Next call, advancing a cursor kept under
 * its own lock. That lock is nested inside the list's shared lock, so the list cannot be swapped
 * between reading an entry and advancing the cursor. Skip, Reset and Clone return E_NOTIMPL, so
 * each enumerator makes a single forward pass.
 */
#include "enum_commands.hpp"

#include "com_barrier.hpp"
#include "platform/console.hpp"

namespace tarnshell {

namespace com = platform::com;

com::HRESULT EnumExplorerCommands::Next(com::ULONG celt, com::IExplorerCommand** rgelt,
                                        com::ULONG* fetched) {
    return com_barrier("EnumExplorerCommands Next()", [&] {
        platform::print_line("EnumExplorerCommands Next() count=" + std::to_string(celt));
        if (rgelt == nullptr)
            return com::e_pointer;
        if (fetched != nullptr)
            *fetched = 0;
        if (celt == 0)
            return com::s_ok;

        com::IExplorerCommand* entry = sub_menus_->with_shared([this](const CommandList& list) {
            return next_index_.with_locked([&list](std::uint32_t& next) {
                com::IExplorerCommand* found = nullptr;
                if (next < list.size()) {
                    found = list[next];
                    // The caller's reference is added while the list's lock is still held, so a
                    // concurrent swap cannot release the entry first.
                    found->AddRef();
                    ++next;
                }
                return found;
            });
        });
        // Once the cursor passes the end, every call returns S_FALSE with a fetched count of 0.
        if (entry == nullptr) {
            platform::print_line("No more sub-menus");
            return com::s_false;
        }
        // Only the first slot is written. For example, with celt=3 and two entries left, one entry
        // comes back, fetched is 1, and the result is S_FALSE.
        rgelt[0] = entry;
        if (fetched != nullptr)
            *fetched = 1;
        // At most one entry per call: asking for more gets fewer, which is S_FALSE.
        return celt == 1 ? com::s_ok : com::s_false;
    });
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
