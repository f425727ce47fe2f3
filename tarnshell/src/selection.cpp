#include "selection.hpp"

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"

namespace tarnshell {

namespace com = platform::com;

std::optional<std::string> item_path(com::IShellItemArray& items, com::DWORD index) {
    com::IShellItem* item = nullptr;
    if (com::failed(items.GetItemAt(index, &item)) || item == nullptr)
        return std::nullopt;
    com::LPWSTR name = nullptr;
    const com::HRESULT hr = item->GetDisplayName(com::SIGDN_DESKTOPABSOLUTEPARSING, &name);
    item->Release();
    if (com::failed(hr) || name == nullptr)
        return std::nullopt;
    auto path = base::to_utf8(name);
    com::CoTaskMemFree(name);
    return path;
}

}  // namespace tarnshell
