/*
 * Implements the top-level command of the file manager's context menu. GetState and GetTitle run
 * initialize_actions under state_'s lock. That call asks the tray program, through the IPC slot,
 * whether the first selected item's drive is a client drive, and it loads that drive's menu once.
 * The menu supplies the title, the icon and one sub-command object per action, and those objects
 * are swapped into the shared sub-menu list. EnumSubCommands hands out an enumerator that is given
 * the same shared list. The lock order is state_ first, then the list's lock or the slot's lock.
 */
#include "context_menus.hpp"

#include <new>
#include <optional>
#include <vector>

#include "base/ascii.hpp"
#include "base/drive_root.hpp"
#include "base/utf16.hpp"
#include "com_barrier.hpp"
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

// Returned by GetToolTip for every selection.
constexpr std::u16string_view kToolTip = u"Actions of the Tarnfield file server for this drive";

// Text that does not convert to UTF-8 is logged as an empty string.
std::string wide_text(std::u16string_view text) {
    return ipc::diagnostic_text(base::to_utf8(text).value_or(std::string()));
}

}  // namespace

// The list and the slot are shared pointers, so that sub-commands and enumerators can hold them on
// their own.
ExplorerContextMenus::ExplorerContextMenus()
    : sub_menus_(std::make_shared<SubMenuList>()), app_ipc_(std::make_shared<IpcSlot>()) {}

std::string ExplorerContextMenus::dump() {
    std::string out;
    out.reserve(256);
    const auto field = [&out](std::string_view name, std::string_view value) {
        out.append("\n    ").append(name).append(": ").append(value).push_back(',');
    };
    out.append("ExplorerContextMenus {");
    // The list's lock and state_ are each taken and released in turn, never held together.
    sub_menus_->with_shared([&](const CommandList& list) {
        std::string text(1, '[');
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i != 0)
                text.append(", ");
            text.append(pointer_text(list[i]));
        }
        text.push_back(']');
        field("sub_menus", text);
    });
    field("app_ipc", slot_text(*app_ipc_));
    state_.with_locked([&](const MenuState& s) {
        field("menu_config", ipc::diagnostic_text(s.menu_config));
        field("menu_title", wide_text(s.menu_title));
        field("menu_icon", wide_text(s.menu_icon));
        field("root_path", ipc::diagnostic_text(s.root_path));
        field("dll_path", ipc::diagnostic_text(s.dll_path));
    });
    out.append("\n}");
    return out;
}

bool ExplorerContextMenus::initialize_actions(MenuState& state, com::IShellItemArray* items) {
    const bool shown = run_initialize_actions(state, items);
    platform::print_line(shown ? "initialize_actions() returning true"
                               : "initialize_actions() returning false");
    return shown;
}

bool ExplorerContextMenus::run_initialize_actions(MenuState& state, com::IShellItemArray* items) {
    // 1. The handler's own file in the tray program's package folder, until it is known.
    if (state.dll_path.empty()) {
        // On failure dll_path stays empty, so the next call asks again. Meanwhile sub-menus and
        // icons are resolved against the empty path.
        if (auto folder = get_app_path(*app_ipc_)) {
            folder->append(com::kHandlerFileName);
            state.dll_path = std::move(*folder);
        } else {
            platform::print_line({"Error getting app path, err=", folder.error().debug()});
        }
    }

    // 2. and 3. The drive root of the first selected item.
    if (items == nullptr)
        return false;
    const auto path = item_path(*items, 0);
    if (!path)
        return false;
    // A path with no drive root hides the command.
    std::optional<std::string> drive(base::ascii_drive_root(*path));
    if (!drive)
        return false;

    // 4. Bound to another drive: hidden without asking.
    if (!state.root_path.empty() && !base::equal_ignore_ascii_case(state.root_path, *drive))
        return false;

    // 5. Asked on every run: the tray program may have lost the drive.
    const auto api_drive = get_drive_status(*app_ipc_, *drive);
    // An IPC failure and a "not an API drive" answer both hide the command.
    if (!api_drive || !*api_drive) {
        platform::print_line({"Not a client API drive - ", *drive});
        return false;
    }

    // 6. Loaded before.
    if (!state.menu_config.menu.empty())
        return true;

    // 7. The drive's menu, logged with the text that the request's own line made of it.
    std::string menu_text;
    auto menu = get_action_list(*app_ipc_, *drive, &menu_text);
    if (!menu) {
        platform::print_line({"Error getting actions list, err=", menu.error().debug()});
        return false;
    }
    platform::print_line({"Menu config=", menu_text});

    // 8. to 10. The title, the icon and the sub-commands are all made before any of them is
    // kept, so that a failure on the way leaves the object as it was.
    std::u16string title;
    // SHStrDupW would cut the title at an embedded NUL, so the default title is used instead. A
    // title that fails UTF-16 conversion also falls back to the default.
    if (menu->menu.find('\0') != std::string::npos) {
        title = kDefaultTitle;
    } else {
        title = base::to_utf16(menu->menu).value_or(std::u16string(kDefaultTitle));
    }
    // An icon that cannot be resolved keeps the previous one.
    std::optional<std::u16string> icon;
    // Relative icon locations are resolved against the handler's own file path.
    if (!menu->icon.empty())
        icon = resolve_icon_location(menu->icon, state.dll_path);

    CommandList built;
    built.reserve(menu->actions.size());
    for (const auto& action : menu->actions) {
        SubMenuData data = new_sub_menu(action, app_ipc_, state.dll_path);
        platform::print_line({"Added sub-menu for action ", data.name});
        // A null result becomes bad_alloc, so com_barrier reports E_OUTOFMEMORY. Nothing has been
        // kept at this point, and the sub-menus already built go away with `built`.
        SubMenuObject* sub_menu = SubMenuObject::create(std::move(data));
        if (sub_menu == nullptr)
            throw std::bad_alloc();
        built.append(sub_menu->face());
    }

    // Kept, without a step that can fail. The old sub-commands end up in `built` and are
    // released when it goes, after the list's lock.
    const std::size_t count = built.size();
    state.menu_config = std::move(*menu);
    state.menu_title = std::move(title);
    if (icon)
        state.menu_icon = std::move(*icon);
    // The swap runs under the list's exclusive lock, so an enumerator reading under the shared
    // lock sees either the old list or the new one, never a mix.
    sub_menus_->with_locked([&built](CommandList& list) { list.swap(built); });

    // 11. Bound to the drive.
    state.root_path = std::move(*drive);
    platform::print_line({"Actions/sub-menus initialized, menus=", std::to_string(count)});
    return true;
}

com::HRESULT ExplorerContextMenus::GetTitle(com::IShellItemArray* items, com::LPWSTR* name) {
    return com_barrier("ContextMenu GetTitle()", [&] {
        platform::print_line("ContextMenu GetTitle() called");
        if (name == nullptr)
            return com::e_pointer;
        // The title is copied under the same lock that loaded it. When the command is hidden, the
        // previous title is returned, or an empty one before any load.
        return state_.with_locked([&](MenuState& s) {
            initialize_actions(s, items);
            return com::SHStrDupW(s.menu_title.c_str(), name);
        });
    });
}

com::HRESULT ExplorerContextMenus::GetIcon(com::IShellItemArray*, com::LPWSTR* icon) {
    return com_barrier("ContextMenu GetIcon()", [&] {
        if (icon == nullptr)
            return com::e_pointer;
        // GetIcon never loads anything. Before the first successful load, or when no icon has
        // resolved, it reports E_NOTIMPL.
        return state_.with_locked([&](const MenuState& s) {
            if (s.menu_icon.empty())
                return com::e_notimpl;
            return com::SHStrDupW(s.menu_icon.c_str(), icon);
        });
    });
}

com::HRESULT ExplorerContextMenus::GetToolTip(com::IShellItemArray*, com::LPWSTR* tip) {
    return com_barrier("ContextMenu GetToolTip()", [&] {
        platform::print_line("GetToolTip() called");
        if (tip == nullptr)
            return com::e_pointer;
        return com::SHStrDupW(kToolTip.data(), tip);
    });
}

com::HRESULT ExplorerContextMenus::GetCanonicalName(com::GUID*) {
    return com::e_notimpl;
}

com::HRESULT ExplorerContextMenus::GetState(com::IShellItemArray* items, com::BOOL okToBeSlow,
                                            com::EXPCMDSTATE* state) {
    return com_barrier("ContextMenu GetState()", [&] {
        InlineText<48> shown_items;
        if (items == nullptr) {
            shown_items.append("None");
        } else {
            shown_items.append("Some(IShellItemArray(");
            shown_items.append(pointer_text(items));
            shown_items.append("))");
        }
        platform::print_line({"ContextMenu GetState() called, shell_items=", shown_items,
                              ", okToBeSlow=BOOL(", std::to_string(okToBeSlow), ")"});
        if (state == nullptr)
            return com::e_pointer;
        // The command is hidden for a null selection, a non-client drive, a drive other than the
        // bound one, or a failed load. It is enabled only when a menu is in place for the bound
        // drive.
        const bool shown =
            state_.with_locked([&](MenuState& s) { return initialize_actions(s, items); });
        platform::print_line(shown ? "  Return menu state=Enabled" : "  Return menu state=Hidden");
        *state = shown ? com::ecs_enabled : com::ecs_hidden;
        return com::s_ok;
    });
}

// The top-level command only opens its sub-commands, so invoking it does nothing.
com::HRESULT ExplorerContextMenus::Invoke(com::IShellItemArray*, com::IBindCtx*) {
    return com_barrier("ContextMenu Invoke()", [] {
        platform::print_line("Context menu Invoke() called");
        return com::e_notimpl;
    });
}

com::HRESULT ExplorerContextMenus::GetFlags(com::EXPCMDFLAGS* flags) {
    return com_barrier("ContextMenu GetFlags()", [&] {
        platform::print_line("ContextMenu GetFlags() called");
        if (flags == nullptr)
            return com::e_pointer;
        platform::print_line({"  Return flags=", hex_text(com::ecf_hassubcommands, 4)});
        *flags = com::ecf_hassubcommands;
        return com::s_ok;
    });
}

com::HRESULT ExplorerContextMenus::EnumSubCommands(com::IEnumExplorerCommand** enumerator) {
    return com_barrier("ContextMenu EnumSubCommands()", [&] {
        if (enumerator == nullptr)
            return com::e_pointer;
        sub_menus_->with_shared([](const CommandList& list) {
            std::string text = "[";
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i != 0)
                    text += ", ";
                text += "IExplorerCommand(";
                text += pointer_text(list[i]);
                text += ")";
            }
            text += "]";
            platform::print_line(
                {"ContextMenu EnumSubCommands() submenus=", std::to_string(list.size())});
            platform::print_line({"  Sub-menus = ", text});
        });
        // The enumerator receives the shared list rather than a copy of it.
        com::Ref<EnumObject> created(EnumObject::create(sub_menus_));
        if (!created) {
            *enumerator = nullptr;
            return com::e_outofmemory;
        }
        platform::print_line({"IEnumExplorerCommand = ", pointer_text(created->face())});
        *enumerator = created.detach()->face();
        return com::s_ok;
    });
}

}  // namespace tarnshell
