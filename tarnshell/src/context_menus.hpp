#pragma once
// ExplorerContextMenus: the top-level command of the file manager's context menu. Its title
// and icon come from the drive's menu; its sub-commands are the drive's actions.

#include <string>

#include "base/guarded.hpp"
#include "com_object.hpp"
#include "ipc_slot.hpp"
#include "ipcaction/message.hpp"
#include "platform/com/explorer_command.hpp"
#include "sub_menu_list.hpp"

namespace tarnshell {

// Shown instead of a server title that cannot be a NUL-terminated text.
inline constexpr std::u16string_view kDefaultTitle = u"Tarnfield Drive";

class ExplorerContextMenus : public platform::com::IInspectable,
                             public platform::com::IExplorerCommand {
  public:
    using Interface = platform::com::IExplorerCommand;
    static constexpr const platform::com::IID& kOwnIid = platform::com::IID_IExplorerCommand;

    ExplorerContextMenus();

    platform::com::HRESULT GetTitle(platform::com::IShellItemArray* items,
                                    platform::com::LPWSTR* name) override;
    platform::com::HRESULT GetIcon(platform::com::IShellItemArray* items,
                                   platform::com::LPWSTR* icon) override;
    platform::com::HRESULT GetToolTip(platform::com::IShellItemArray* items,
                                      platform::com::LPWSTR* tip) override;
    platform::com::HRESULT GetCanonicalName(platform::com::GUID* guid) override;
    platform::com::HRESULT GetState(platform::com::IShellItemArray* items,
                                    platform::com::BOOL okToBeSlow,
                                    platform::com::EXPCMDSTATE* state) override;
    platform::com::HRESULT Invoke(platform::com::IShellItemArray* items,
                                  platform::com::IBindCtx* bindContext) override;
    platform::com::HRESULT GetFlags(platform::com::EXPCMDFLAGS* flags) override;
    platform::com::HRESULT EnumSubCommands(
        platform::com::IEnumExplorerCommand** enumerator) override;

    // A multi-line listing of the fields, for the log.
    std::string dump();

  protected:
    ~ExplorerContextMenus() = default;

  private:
    // The fields that initialize_actions reads and sets, behind the object's lock.
    struct MenuState {
        ipc::MenuConfig menu_config;
        std::u16string menu_title;
        std::u16string menu_icon;
        std::string root_path;
        std::string dll_path;
    };

    // Whether the command is shown for `items`; loads the menu on the first success. When it
    // throws, `state` and the sub-command list are as they were (or hold a fully loaded menu).
    bool initialize_actions(MenuState& state, platform::com::IShellItemArray* items);
    bool run_initialize_actions(MenuState& state, platform::com::IShellItemArray* items);

    // Lock order: `state_`, then the list's lock or the slot's lock.
    SharedSubMenuList sub_menus_;
    SharedIpcSlot app_ipc_;
    base::Guarded<MenuState> state_;
};

using ContextMenusObject = ComObject<ExplorerContextMenus>;

}  // namespace tarnshell
