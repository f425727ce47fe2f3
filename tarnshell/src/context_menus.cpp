#include "context_menus.hpp"

#include <cstdio>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "base/ascii.hpp"
#include "base/drive_root.hpp"
#include "base/utf16.hpp"
#include "enum_commands.hpp"
#include "icon_location.hpp"
#include "log_text.hpp"
#include "pipe_requests.hpp"
#include "platform/com/library.hpp"
#include "platform/com/memory.hpp"
#include "platform/console.hpp"
#include "selection.hpp"
#include "sub_menu.hpp"

namespace tarnshell {

namespace com = platform::com;

namespace {

constexpr std::u16string_view kToolTip = u"Actions of the Tarnfield file server for this drive";

std::string wide_text(std::u16string_view text) {
    return ipc::diagnostic_text(base::to_utf8(text).value_or(std::string()));
}

}  // namespace

ExplorerContextMenus::ExplorerContextMenus()
    : sub_menus_(std::make_shared<SubMenuList>()), app_ipc_(std::make_shared<IpcSlot>()) {}

std::string ExplorerContextMenus::dump() {
    std::string out;
    const auto field = [&out](std::string_view name, const std::string& value) {
        out.append("\n    ").append(name).append(": ").append(value).push_back(',');
    };
    out.append("ExplorerContextMenus {");
    {
        std::shared_lock guard(sub_menus_->lock);
        std::string list(1, '[');
        for (std::size_t i = 0; i < sub_menus_->entries.size(); ++i) {
            if (i != 0)
                list.append(", ");
            list.append(pointer_text(sub_menus_->entries[i]));
        }
        list.push_back(']');
        field("sub_menus", list);
    }
    field("app_ipc", slot_text(*app_ipc_));
    std::lock_guard guard(lock_);
    field("menu_config", ipc::diagnostic_text(menu_config_));
    field("menu_title", wide_text(menu_title_));
    field("menu_icon", wide_text(menu_icon_));
    field("root_path", ipc::diagnostic_text(root_path_));
    field("dll_path", ipc::diagnostic_text(dll_path_));
    out.append("\n}");
    return out;
}

bool ExplorerContextMenus::initialize_actions(com::IShellItemArray* items) {
    const bool shown = run_initialize_actions(items);
    platform::print_line(std::string("initialize_actions() returning ") +
                         (shown ? "true" : "false"));
    return shown;
}

bool ExplorerContextMenus::run_initialize_actions(com::IShellItemArray* items) {
    // 1. The handler's own file in the tray program's package folder, until it is known.
    if (dll_path_.empty()) {
        if (auto folder = get_app_path(*app_ipc_)) {
            dll_path_ = *folder + std::string(com::kHandlerFileName);
        } else {
            platform::print_line("Error getting app path, err=" + folder.error().debug());
        }
    }

    // 2. and 3. The drive root of the first selected item.
    if (items == nullptr)
        return false;
    const auto path = item_path(*items, 0);
    if (!path)
        return false;
    const std::optional<std::string> drive(base::ascii_drive_root(*path));
    if (!drive)
        return false;

    // 4. Bound to another drive: hidden without asking.
    if (!root_path_.empty() && !base::equal_ignore_ascii_case(root_path_, *drive))
        return false;

    // 5. Asked on every run: the tray program may have lost the drive.
    const auto api_drive = get_drive_status(*app_ipc_, *drive);
    if (!api_drive || !*api_drive) {
        platform::print_line("Not a client API drive - " + *drive);
        return false;
    }

    // 6. Loaded before.
    if (!menu_config_.menu.empty())
        return true;

    // 7. The drive's menu.
    auto menu = get_action_list(*app_ipc_, *drive);
    if (!menu) {
        platform::print_line("Error getting actions list, err=" + menu.error().debug());
        return false;
    }
    platform::print_line("Menu config=" + ipc::diagnostic_text(*menu));
    menu_config_ = std::move(*menu);

    // 8. Title.
    if (menu_config_.menu.find('\0') != std::string::npos) {
        menu_title_ = kDefaultTitle;
    } else {
        menu_title_ = base::to_utf16(menu_config_.menu).value_or(std::u16string(kDefaultTitle));
    }

    // 9. Icon: an icon that cannot be resolved keeps the previous one.
    if (!menu_config_.icon.empty()) {
        if (auto icon = resolve_icon_location(menu_config_.icon, dll_path_))
            menu_icon_ = std::move(*icon);
    }

    // 10. Sub-commands, built before the list is locked.
    std::vector<SubMenuData> built;
    built.reserve(menu_config_.actions.size());
    for (const auto& action : menu_config_.actions)
        built.push_back(new_sub_menu(action, app_ipc_, dll_path_));

    std::unique_lock list_guard(sub_menus_->lock);
    sub_menus_->clear();
    for (auto& data : built) {
        platform::print_line("Added sub-menu for action " + data.name);
        SubMenuObject* sub_menu = SubMenuObject::create(std::move(data));
        if (sub_menu == nullptr)
            continue;
        sub_menus_->entries.push_back(sub_menu->face());
    }

    // 11. Bound to the drive.
    root_path_ = *drive;
    platform::print_line("Actions/sub-menus initialized, menus=" +
                         std::to_string(sub_menus_->entries.size()));
    return true;
}

com::HRESULT ExplorerContextMenus::GetTitle(com::IShellItemArray* items, com::LPWSTR* name) {
    platform::print_line("ContextMenu GetTitle() called");
    if (name == nullptr)
        return com::E_POINTER;
    std::lock_guard guard(lock_);
    initialize_actions(items);
    return com::SHStrDupW(menu_title_.c_str(), name);
}

com::HRESULT ExplorerContextMenus::GetIcon(com::IShellItemArray*, com::LPWSTR* icon) {
    if (icon == nullptr)
        return com::E_POINTER;
    std::lock_guard guard(lock_);
    if (menu_icon_.empty())
        return com::E_NOTIMPL;
    return com::SHStrDupW(menu_icon_.c_str(), icon);
}

com::HRESULT ExplorerContextMenus::GetToolTip(com::IShellItemArray*, com::LPWSTR* tip) {
    platform::print_line("GetToolTip() called");
    if (tip == nullptr)
        return com::E_POINTER;
    return com::SHStrDupW(kToolTip.data(), tip);
}

com::HRESULT ExplorerContextMenus::GetCanonicalName(com::GUID*) {
    return com::E_NOTIMPL;
}

com::HRESULT ExplorerContextMenus::GetState(com::IShellItemArray* items, com::BOOL okToBeSlow,
                                            com::EXPCMDSTATE* state) {
    const std::string shown_items = items == nullptr
                                        ? std::string("None")
                                        : "Some(IShellItemArray(" + pointer_text(items) + "))";
    platform::print_line("ContextMenu GetState() called, shell_items=" + shown_items +
                         ", okToBeSlow=BOOL(" + std::to_string(okToBeSlow) + ")");
    if (state == nullptr)
        return com::E_POINTER;
    bool shown = false;
    {
        std::lock_guard guard(lock_);
        shown = initialize_actions(items);
    }
    platform::print_line(std::string("  Return menu state=") + (shown ? "Enabled" : "Hidden"));
    *state = shown ? com::ECS_ENABLED : com::ECS_HIDDEN;
    return com::S_OK;
}

com::HRESULT ExplorerContextMenus::Invoke(com::IShellItemArray*, com::IBindCtx*) {
    platform::print_line("Context menu Invoke() called");
    return com::E_NOTIMPL;
}

com::HRESULT ExplorerContextMenus::GetFlags(com::EXPCMDFLAGS* flags) {
    platform::print_line("ContextMenu GetFlags() called");
    if (flags == nullptr)
        return com::E_POINTER;
    char value[8];
    std::snprintf(value, sizeof value, "%04x", com::ECF_HASSUBCOMMANDS);
    platform::print_line(std::string("  Return flags=") + value);
    *flags = com::ECF_HASSUBCOMMANDS;
    return com::S_OK;
}

com::HRESULT ExplorerContextMenus::EnumSubCommands(com::IEnumExplorerCommand** enumerator) {
    if (enumerator == nullptr)
        return com::E_POINTER;
    {
        std::shared_lock guard(sub_menus_->lock);
        std::string list = "[";
        for (std::size_t i = 0; i < sub_menus_->entries.size(); ++i) {
            if (i != 0)
                list += ", ";
            list += "IExplorerCommand(";
            list += pointer_text(sub_menus_->entries[i]);
            list += ")";
        }
        list += "]";
        platform::print_line("ContextMenu EnumSubCommands() submenus=" +
                             std::to_string(sub_menus_->entries.size()));
        platform::print_line("  Sub-menus = " + list);
    }
    EnumObject* created = EnumObject::create(sub_menus_);
    if (created == nullptr) {
        *enumerator = nullptr;
        return com::E_OUTOFMEMORY;
    }
    *enumerator = created->face();
    platform::print_line("IEnumExplorerCommand = " + pointer_text(*enumerator));
    return com::S_OK;
}

}  // namespace tarnshell
