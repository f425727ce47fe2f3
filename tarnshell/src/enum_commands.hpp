#pragma once
// EnumExplorerCommands: hands out the sub-commands of a top-level command, one per Next. It
// shares the command's live list, so a list rebuilt between two calls is read at the same
// position.

#include <cstdint>

#include "base/guarded.hpp"
#include "com_object.hpp"
#include "platform/com/explorer_command.hpp"
#include "sub_menu_list.hpp"

namespace tarnshell {

class EnumExplorerCommands : public platform::com::IInspectable,
                             public platform::com::IEnumExplorerCommand {
  public:
    using Interface = platform::com::IEnumExplorerCommand;
    static constexpr const platform::com::IID& kOwnIid = platform::com::IID_IEnumExplorerCommand;

    explicit EnumExplorerCommands(SharedSubMenuList sub_menus) : sub_menus_(std::move(sub_menus)) {}

    platform::com::HRESULT Next(platform::com::ULONG celt, platform::com::IExplorerCommand** rgelt,
                                platform::com::ULONG* fetched) override;
    platform::com::HRESULT Skip(platform::com::ULONG celt) override;
    platform::com::HRESULT Reset() override;
    platform::com::HRESULT Clone(platform::com::IEnumExplorerCommand** enumerator) override;

  protected:
    ~EnumExplorerCommands() = default;

  private:
    // Lock order: the list's shared lock, then `next_index_`.
    SharedSubMenuList sub_menus_;
    base::Guarded<std::uint32_t> next_index_{0u};
};

using EnumObject = ComObject<EnumExplorerCommands>;

}  // namespace tarnshell
