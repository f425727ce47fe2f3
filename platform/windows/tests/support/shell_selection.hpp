#pragma once
// A selection as File Explorer hands it to a command: Wine's (or Windows') own shell item for one
// path, in a shell item array. Released with the object.

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <string>

namespace wintest {

class ShellSelection {
  public:
    explicit ShellSelection(const std::wstring& path) {
        if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item_))))
            SHCreateShellItemArrayFromShellItem(item_, IID_PPV_ARGS(&items_));
    }
    ~ShellSelection() {
        if (items_ != nullptr)
            items_->Release();
        if (item_ != nullptr)
            item_->Release();
    }
    ShellSelection(const ShellSelection&) = delete;
    ShellSelection& operator=(const ShellSelection&) = delete;

    // The array, or null when the path has no shell item.
    IShellItemArray* items() const { return items_; }

  private:
    IShellItem* item_ = nullptr;
    IShellItemArray* items_ = nullptr;
};

}  // namespace wintest
