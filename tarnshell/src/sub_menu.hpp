#pragma once
// ExplorerSubMenu: one action of a drive's menu, shown as a sub-command.

#include <optional>
#include <string>
#include <string_view>

#include "com_object.hpp"
#include "ipc_slot.hpp"
#include "ipcaction/message.hpp"
#include "platform/com/explorer_command.hpp"

namespace tarnshell {

// The fields of a sub-command, set once when it is built.
struct SubMenuData {
    std::string name;
    std::string menu;
    std::string description;
    ipc::ActionFlags flags;
    std::string icon;
    SharedIpcSlot app_ipc;
    std::u16string title;                     // `menu` in UTF-16; c_str() is the shown title
    std::optional<std::u16string> icon_path;  // the resolved icon location, if any
};

SubMenuData new_sub_menu(const ipc::Action& action, SharedIpcSlot app_ipc,
                         std::string_view dll_path);

// The state by the selection's size and kinds against the action's flags.
platform::com::EXPCMDSTATE sub_menu_state(ipc::ActionFlags flags,
                                          platform::com::IShellItemArray* items);

class ExplorerSubMenu : public platform::com::IInspectable, public platform::com::IExplorerCommand {
  public:
    using Interface = platform::com::IExplorerCommand;
    static constexpr const platform::com::IID& kOwnIid = platform::com::IID_IExplorerCommand;

    explicit ExplorerSubMenu(SubMenuData data) : data_(std::move(data)) {}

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

    const SubMenuData& data() const { return data_; }

  protected:
    ~ExplorerSubMenu() = default;

  private:
    const SubMenuData data_;
};

using SubMenuObject = ComObject<ExplorerSubMenu>;

}  // namespace tarnshell
