#include "shell_items.hpp"

#include <new>

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"

namespace tarnshell::testing {

namespace com = platform::com;

namespace {

// Test paths are well-formed UTF-8.
std::u16string ascii_to_utf16(const std::string& text) {
    return base::to_utf16(text).value();
}

class TestShellItem final : public com::IShellItem {
  public:
    TestShellItem(const TestItem& item, std::atomic<long>& outstanding)
        : item_(item), outstanding_(outstanding) {
        ++outstanding_;
    }
    TestShellItem(const TestShellItem&) = delete;
    TestShellItem& operator=(const TestShellItem&) = delete;

    com::HRESULT QueryInterface(com::RefIid riid, void** ppv) override {
        if (riid == nullptr || ppv == nullptr)
            return com::e_pointer;
        if (*riid == com::IID_IUnknown || *riid == com::IID_IShellItem) {
            *ppv = this;
            AddRef();
            return com::s_ok;
        }
        *ppv = nullptr;
        return com::e_nointerface;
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
        if (item_.name_fails || kind != com::sigdn_desktopabsoluteparsing)
            return com::e_fail;
        try {
            return com::SHStrDupW(ascii_to_utf16(item_.path).c_str(), name);
        } catch (const std::bad_alloc&) {
            return com::e_outofmemory;  // a COM method never throws
        }
    }
    com::HRESULT GetAttributes(com::SFGAOF, com::SFGAOF*) override { return com::e_notimpl; }
    com::HRESULT Compare(com::IShellItem*, com::SICHINTF, int*) override { return com::e_notimpl; }

  private:
    ~TestShellItem() = default;
    TestItem item_;
    std::atomic<long>& outstanding_;
    std::atomic<long> count_{1};
};

}  // namespace

com::HRESULT TestItemArray::QueryInterface(com::RefIid riid, void** ppv) {
    if (riid == nullptr || ppv == nullptr)
        return com::e_pointer;
    if (*riid == com::IID_IUnknown || *riid == com::IID_IShellItemArray) {
        *ppv = this;
        AddRef();
        return com::s_ok;
    }
    *ppv = nullptr;
    return com::e_nointerface;
}

com::HRESULT TestItemArray::BindToHandler(com::IBindCtx*, com::RefGuid, com::RefIid, void**) {
    return com::e_notimpl;
}
com::HRESULT TestItemArray::GetPropertyStore(com::GETPROPERTYSTOREFLAGS, com::RefIid, void**) {
    return com::e_notimpl;
}
com::HRESULT TestItemArray::GetPropertyDescriptionList(com::RefPropertyKey, com::RefIid, void**) {
    return com::e_notimpl;
}

com::HRESULT TestItemArray::GetAttributes(com::SIATTRIBFLAGS flags, com::SFGAOF mask,
                                          com::SFGAOF* attributes) {
    if (attributes == nullptr)
        return com::e_pointer;
    if (attributes_fail || flags != com::siattribflags_and)
        return com::e_fail;
    com::SFGAOF all = mask;
    for (const auto& item : items_) {
        if (!item.is_folder)
            all &= ~com::sfgao_folder;
    }
    *attributes = all & mask;
    return *attributes == mask ? com::s_ok : com::s_false;
}

com::HRESULT TestItemArray::GetCount(com::DWORD* count) {
    if (count == nullptr)
        return com::e_pointer;
    if (count_fails)
        return com::e_fail;
    *count = static_cast<com::DWORD>(items_.size());
    return com::s_ok;
}

com::HRESULT TestItemArray::GetItemAt(com::DWORD index, com::IShellItem** item) {
    if (item == nullptr)
        return com::e_pointer;
    *item = nullptr;
    if (index >= items_.size())
        return com::e_invalidarg;
    try {
        *item = new TestShellItem(items_[index], item_references_);
    } catch (const std::bad_alloc&) {
        return com::e_outofmemory;  // a COM method never throws
    }
    return com::s_ok;
}

com::HRESULT TestItemArray::EnumItems(com::IEnumShellItems**) {
    return com::e_notimpl;
}

}  // namespace tarnshell::testing
