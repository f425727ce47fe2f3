#pragma once
// The shell's item objects as a file manager hands them to a context-menu command: a selection
// (IShellItemArray) of items (IShellItem) named by their full paths (X:\Docs\a.txt). shellhost
// hands one to the menu handler; the handler's tests and benchmarks use it as their selection.
// An item is a file or a folder as given, or whatever the drive map finds at its path when it
// is asked. The tests can make calls fail and see whether every reference came back.

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/shell_item.hpp"

namespace shellhost {

namespace com = platform::com;

enum class ItemKind {
    file,
    folder,
    on_drive,  // read through the drive map at each call; a missing path fails the call
};

struct SelectedItem {
    std::string path;  // the full parsing name, UTF-8; invalid UTF-8 is handed out as U+FFFD
    ItemKind kind = ItemKind::file;
    bool name_fails = false;  // GetDisplayName fails
};

// Items whose kind is read through the drive map.
std::vector<SelectedItem> items_on_drives(const std::vector<std::string>& paths);

// "folder", "file" or "missing" for a full path, read through the drive map.
std::string item_kind(const std::string& path);

// The selection. It lives as long as its owner holds it (on the stack, as a member): its
// reference count does not destroy it, it only shows whether the references handed out came
// back. Items are handed out by GetItemAt as objects of their own, destroyed with their last
// reference. Safe to call from several threads at once.
class Selection final : public com::IShellItemArray {
  public:
    explicit Selection(std::vector<SelectedItem> items) : items_(std::move(items)) {}
    ~Selection() = default;
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // Calls that fail with e_fail: GetCount, and GetAttributes of the array. Set them while no
    // call is under way.
    bool count_fails = false;
    bool attributes_fail = false;

    com::HRESULT QueryInterface(com::RefIid riid, void** ppv) override;
    com::ULONG AddRef() override { return static_cast<com::ULONG>(++references_); }
    com::ULONG Release() override { return static_cast<com::ULONG>(--references_); }

    com::HRESULT BindToHandler(com::IBindCtx*, com::RefGuid, com::RefIid, void**) override;
    com::HRESULT GetPropertyStore(com::GETPROPERTYSTOREFLAGS, com::RefIid, void**) override;
    com::HRESULT GetPropertyDescriptionList(com::RefPropertyKey, com::RefIid, void**) override;
    // With siattribflags_and the attributes in `mask` that every item has, with
    // siattribflags_or those that any item has; s_ok when that is all of `mask`, else s_false.
    com::HRESULT GetAttributes(com::SIATTRIBFLAGS flags, com::SFGAOF mask,
                               com::SFGAOF* attributes) override;
    com::HRESULT GetCount(com::DWORD* count) override;
    // A new item object with one reference for the caller.
    com::HRESULT GetItemAt(com::DWORD index, com::IShellItem** item) override;
    com::HRESULT EnumItems(com::IEnumShellItems**) override;

    // References handed out and not given back: the selection's own and its items'.
    long outstanding() const { return references_.load() + item_references_.load(); }

  private:
    std::vector<SelectedItem> items_;
    std::atomic<long> references_{0};
    std::atomic<long> item_references_{0};
};

}  // namespace shellhost
