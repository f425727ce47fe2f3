/*
 * Reads one selected item's absolute parsing name and converts it to UTF-8. Once the name's buffer
 * is obtained, it is freed with CoTaskMemFree on every way out.
 */
#include "selection.hpp"

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"
#include "platform/com/ref.hpp"

namespace tarnshell {

namespace com = platform::com;

std::optional<std::string> item_path(com::IShellItemArray& items, com::DWORD index) {
    com::Ref<com::IShellItem> item;
    if (com::failed(items.GetItemAt(index, item.put())) || !item)
        return std::nullopt;
    com::LPWSTR name = nullptr;
    const com::HRESULT hr = item->GetDisplayName(com::sigdn_desktopabsoluteparsing, &name);
    // The item is released as soon as its name is held. Only the name's buffer is still owned
    // here.
    item.reset();
    if (com::failed(hr) || name == nullptr)
        return std::nullopt;
    std::optional<std::string> path;
    // If the conversion throws, the buffer is freed before the exception goes on.
    try {
        path = base::to_utf8(name);
    } catch (...) {
        com::CoTaskMemFree(name);
        throw;
    }
    com::CoTaskMemFree(name);
    return path;
}

}  // namespace tarnshell
