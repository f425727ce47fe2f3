/*
 * Supplies a fake selection for handler tests: an IShellItemArray whose calls can be made to fail,
 * which hands out items that report a fixed parsing path. Every reference to the array, or to any
 * item it handed out, is added to a tally that outstanding() reads, so a test can check that the
 * handler gave back everything it took.
 */
#include "shell_items.hpp"

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"

namespace tarnshell::testing {

namespace com = platform::com;

namespace {

// Test paths are well-formed UTF-8.
std::u16string ascii_to_utf16(const std::string& text) {
    return base::to_utf16(text).value();
}

// Each item starts with one reference, which the constructor adds to the array's tally, and
// deletes itself when Release brings its own count to zero; the private destructor leaves Release
// as the only way to end it.
class TestShellItem final : public com::IShellItem {
  public:
    TestShellItem(const TestItem& item, std::atomic<long>& outstanding)
        : item_(item), outstanding_(outstanding) {
        ++outstanding_;
    }
    TestShellItem(const TestShellItem&) = delete;
    TestShellItem& operator=(const TestShellItem&) = delete;

    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
        if (riid == nullptr || ppv == nullptr)
            return com::E_POINTER;
        if (*riid == com::IID_IUnknown || *riid == com::IID_IShellItem) {
            *ppv = this;
            AddRef();
            return com::S_OK;
        }
        *ppv = nullptr;
        return com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override {
        // The array's tally moves in step with each item's own count.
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
    com::HRESULT BindToHandler(com::IBindCtx*, com::REFGUID, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetParent(com::IShellItem**) override { return com::E_NOTIMPL; }
    // Only the desktop-absolute parsing name is given; the copy made by SHStrDupW belongs to the
    // caller, and on any failure *name stays null.
    com::HRESULT GetDisplayName(com::SIGDN kind, com::LPWSTR* name) override {
        if (name == nullptr)
            return com::E_POINTER;
        *name = nullptr;
        if (item_.name_fails || kind != com::SIGDN_DESKTOPABSOLUTEPARSING)
            return com::E_FAIL;
        return com::SHStrDupW(ascii_to_utf16(item_.path).c_str(), name);
    }
    com::HRESULT GetAttributes(com::SFGAOF, com::SFGAOF*) override { return com::E_NOTIMPL; }
    com::HRESULT Compare(com::IShellItem*, com::SICHINTF, int*) override { return com::E_NOTIMPL; }

  private:
    ~TestShellItem() = default;
    TestItem item_;
    std::atomic<long>& outstanding_;
    std::atomic<long> count_{1};
};

}  // namespace

com::HRESULT TestItemArray::QueryInterface(com::REFIID riid, void** ppv) {
    if (riid == nullptr || ppv == nullptr)
        return com::E_POINTER;
    if (*riid == com::IID_IUnknown || *riid == com::IID_IShellItemArray) {
        *ppv = this;
        AddRef();
        return com::S_OK;
    }
    *ppv = nullptr;
    return com::E_NOINTERFACE;
}

com::HRESULT TestItemArray::BindToHandler(com::IBindCtx*, com::REFGUID, com::REFIID, void**) {
    return com::E_NOTIMPL;
}
com::HRESULT TestItemArray::GetPropertyStore(com::GETPROPERTYSTOREFLAGS, com::REFIID, void**) {
    return com::E_NOTIMPL;
}
com::HRESULT TestItemArray::GetPropertyDescriptionList(com::REFPROPERTYKEY, com::REFIID, void**) {
    return com::E_NOTIMPL;
}

// Only the AND of all items is supported: it starts from mask and clears SFGAO_FOLDER when any
// item is not a folder. With mask SFGAO_FOLDER and the items folder and file, *attributes is 0 and
// S_FALSE is returned; an empty array keeps the whole mask and gives S_OK.
com::HRESULT TestItemArray::GetAttributes(com::SIATTRIBFLAGS flags, com::SFGAOF mask,
                                          com::SFGAOF* attributes) {
    if (attributes == nullptr)
        return com::E_POINTER;
    if (attributes_fail || flags != com::SIATTRIBFLAGS_AND)
        return com::E_FAIL;
    com::SFGAOF all = mask;
    for (const auto& item : items_) {
        if (!item.is_folder)
            all &= ~com::SFGAO_FOLDER;
    }
    *attributes = all & mask;
    return *attributes == mask ? com::S_OK : com::S_FALSE;
}

com::HRESULT TestItemArray::GetCount(com::DWORD* count) {
    if (count == nullptr)
        return com::E_POINTER;
    if (count_fails)
        return com::E_FAIL;
    *count = static_cast<com::DWORD>(items_.size());
    return com::S_OK;
}

com::HRESULT TestItemArray::GetItemAt(com::DWORD index, com::IShellItem** item) {
    if (item == nullptr)
        return com::E_POINTER;
    *item = nullptr;
    if (index >= items_.size())
        return com::E_INVALIDARG;
    *item = new TestShellItem(items_[index], item_references_);
    return com::S_OK;
}

com::HRESULT TestItemArray::EnumItems(com::IEnumShellItems**) {
    return com::E_NOTIMPL;
}

}  // namespace tarnshell::testing
