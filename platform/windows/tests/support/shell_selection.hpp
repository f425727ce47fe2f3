#pragma once
// A selection as File Explorer hands it to a command: Wine's (or Windows') own shell item for one
// path, in a shell item array. Released with the object.

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/com/ref.hpp"

namespace wintest {

class ShellSelection {
  public:
    explicit ShellSelection(const std::wstring& path) {
        if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                                  item_.put_void())))
            SHCreateShellItemArrayFromShellItem(item_.get(), IID_IShellItemArray,
                                                items_.put_void());
    }
    ShellSelection(const ShellSelection&) = delete;
    ShellSelection& operator=(const ShellSelection&) = delete;

    // The array, or null when the path has no shell item.
    IShellItemArray* items() const { return items_.get(); }

  private:
    // The array is released before the item, as members go in reverse order.
    platform::com::Ref<IShellItem> item_;
    platform::com::Ref<IShellItemArray> items_;
};

}  // namespace wintest
