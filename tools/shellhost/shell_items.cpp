#include "shell_items.hpp"

#include <new>
#include <optional>

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"
#include "platform/files.hpp"

namespace shellhost {

namespace {

std::u16string utf16(const std::string& text) {
    return base::to_utf16(text).value_or(u"\uFFFD");
}

// Whether the item is a folder; none when its path is missing from the drive map.
std::optional<bool> is_folder(const SelectedItem& item) {
    switch (item.kind) {
        case ItemKind::file:
            return false;
        case ItemKind::folder:
            return true;
        case ItemKind::on_drive:
            break;
    }
    const auto found = platform::path_attributes(item.path);
    if (!found)
        return std::nullopt;
    return found->is_directory;
}

com::SFGAOF attributes_of(bool folder) {
    return folder ? com::sfgao_folder : 0u;
}

// QueryInterface of an object whose one interface besides IUnknown is `Interface`, with id
// `own`.
template <class Interface>
com::HRESULT query_one(Interface* object, const com::IID& own, com::RefIid riid, void** ppv) {
    if (riid == nullptr || ppv == nullptr)
        return com::e_pointer;
    if (*riid != com::IID_IUnknown && *riid != own) {
        *ppv = nullptr;
        return com::e_nointerface;
    }
    *ppv = object;
    object->AddRef();
    return com::s_ok;
}

// One item, counted in the selection's tally of references handed out.
class Item final : public com::IShellItem {
  public:
    Item(const SelectedItem& item, std::atomic<long>& outstanding)
        : item_(item), outstanding_(outstanding) {
        ++outstanding_;
    }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    com::HRESULT QueryInterface(com::RefIid riid, void** ppv) override {
        return query_one<com::IShellItem>(this, com::IID_IShellItem, riid, ppv);
    }
    com::ULONG AddRef() override {
        ++outstanding_;
        return static_cast<com::ULONG>(++count_);
    }
    com::ULONG Release() override {
        --outstanding_;
        const long left = --count_;
        if (left == 0)
            delete this;
        return static_cast<com::ULONG>(left);
    }
    com::HRESULT BindToHandler(com::IBindCtx*, com::RefGuid, com::RefIid, void**) override {
        return com::e_notimpl;
    }
    com::HRESULT GetParent(com::IShellItem**) override { return com::e_notimpl; }
    com::HRESULT GetDisplayName(com::SIGDN kind, com::LPWSTR* name) override {
        if (name == nullptr)
            return com::e_pointer;
        *name = nullptr;
        if (item_.name_fails)
            return com::e_fail;
        if (kind != com::sigdn_desktopabsoluteparsing && kind != com::sigdn_filesyspath)
            return com::e_invalidarg;
        try {
            return com::SHStrDupW(utf16(item_.path).c_str(), name);
        } catch (const std::bad_alloc&) {
            return com::e_outofmemory;  // a COM method never throws
        }
    }
    com::HRESULT GetAttributes(com::SFGAOF mask, com::SFGAOF* attributes) override {
        if (attributes == nullptr)
            return com::e_pointer;
        const auto folder = is_folder(item_);
        if (!folder)
            return com::e_file_not_found;
        *attributes = attributes_of(*folder) & mask;
        return *attributes == mask ? com::s_ok : com::s_false;
    }
    com::HRESULT Compare(com::IShellItem*, com::SICHINTF, int*) override { return com::e_notimpl; }

  private:
    ~Item() = default;
    SelectedItem item_;
    std::atomic<long>& outstanding_;
    std::atomic<long> count_{1};
};

}  // namespace

std::vector<SelectedItem> items_on_drives(const std::vector<std::string>& paths) {
    std::vector<SelectedItem> items;
    for (const auto& path : paths)
        items.push_back({.path = path, .kind = ItemKind::on_drive});
    return items;
}

std::string item_kind(const std::string& path) {
    const auto folder = is_folder({.path = path, .kind = ItemKind::on_drive});
    if (!folder)
        return "missing";
    return *folder ? "folder" : "file";
}

com::HRESULT Selection::QueryInterface(com::RefIid riid, void** ppv) {
    return query_one<com::IShellItemArray>(this, com::IID_IShellItemArray, riid, ppv);
}

com::HRESULT Selection::BindToHandler(com::IBindCtx*, com::RefGuid, com::RefIid, void**) {
    return com::e_notimpl;
}
com::HRESULT Selection::GetPropertyStore(com::GETPROPERTYSTOREFLAGS, com::RefIid, void**) {
    return com::e_notimpl;
}
com::HRESULT Selection::GetPropertyDescriptionList(com::RefPropertyKey, com::RefIid, void**) {
    return com::e_notimpl;
}

com::HRESULT Selection::GetAttributes(com::SIATTRIBFLAGS flags, com::SFGAOF mask,
                                      com::SFGAOF* attributes) {
    if (attributes == nullptr)
        return com::e_pointer;
    if (attributes_fail)
        return com::e_fail;
    const bool every = flags == com::siattribflags_and;
    if (!every && flags != com::siattribflags_or)
        return com::e_invalidarg;
    com::SFGAOF combined = every ? mask : 0;
    for (const auto& item : items_) {
        const auto folder = is_folder(item);
        if (!folder)
            return com::e_file_not_found;
        const com::SFGAOF own = attributes_of(*folder) & mask;
        combined = every ? combined & own : combined | own;
    }
    *attributes = combined;
    return combined == mask ? com::s_ok : com::s_false;
}

com::HRESULT Selection::GetCount(com::DWORD* count) {
    if (count == nullptr)
        return com::e_pointer;
    if (count_fails)
        return com::e_fail;
    *count = static_cast<com::DWORD>(items_.size());
    return com::s_ok;
}

com::HRESULT Selection::GetItemAt(com::DWORD index, com::IShellItem** item) {
    if (item == nullptr)
        return com::e_pointer;
    *item = nullptr;
    if (index >= items_.size())
        return com::e_invalidarg;
    try {
        *item = new Item(items_[index], item_references_);
    } catch (const std::bad_alloc&) {
        return com::e_outofmemory;  // a COM method never throws
    }
    return com::s_ok;
}

com::HRESULT Selection::EnumItems(com::IEnumShellItems**) {
    return com::e_notimpl;
}

}  // namespace shellhost
