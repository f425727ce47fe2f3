/*
 * Builds and serves one sub-command of a drive's menu. new_sub_menu copies an action and works out
 * its UTF-16 title and icon location once. The ExplorerSubMenu methods hand these to the file
 * manager as strings copied with SHStrDupW. sub_menu_state enables or disables the command by the
 * selection. Invoke gathers the selected paths and sends them to the tray program through the
 * shared slot, logging each call on the way.
 */
#include "sub_menu.hpp"

#include <cstdio>
#include <vector>

#include "base/utf16.hpp"
#include "icon_location.hpp"
#include "pipe_requests.hpp"
#include "platform/com/memory.hpp"
#include "platform/console.hpp"
#include "selection.hpp"

namespace tarnshell {

namespace com = platform::com;

namespace {

constexpr std::u16string_view kToolTip = u"Run this action on the selected items";

// Zero-padded to at least four lower-case hex digits, e.g. a state of 1 prints as 0x0001. snprintf
// never writes past the 16 bytes.
std::string state_text(com::EXPCMDSTATE state) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04x", state);
    return buffer;
}

// Gives e.g. [<a>, <b>], with each path in its diagnostic form. An empty list gives [].
std::string paths_text(const std::vector<std::string>& paths) {
    std::string text = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i != 0)
            text += ", ";
        text += ipc::diagnostic_text(paths[i]);
    }
    return text + "]";
}

}  // namespace

SubMenuData new_sub_menu(const ipc::Action& action, SharedIpcSlot app_ipc,
                         std::string_view dll_path) {
    SubMenuData data;
    data.name = action.name;
    data.menu = action.menu;
    data.description = action.description;
    data.flags = action.flags;
    data.icon = action.icon;
    data.app_ipc = std::move(app_ipc);
    // Texts from the pipe are valid UTF-8 (the decoder checks), so this cannot fail.
    data.title = base::to_utf16(action.menu).value_or(std::u16string());
    // An empty icon leaves icon_path empty, and so does one that fails to resolve. GetIcon then
    // answers E_NOTIMPL.
    if (!action.icon.empty())
        data.icon_path = resolve_icon_location(action.icon, dll_path);
    return data;
}

com::EXPCMDSTATE sub_menu_state(ipc::ActionFlags flags, com::IShellItemArray* items) {
    // Starts enabled. A null selection keeps it enabled.
    com::EXPCMDSTATE state = com::ECS_ENABLED;
    if (items == nullptr)
        return state;
    com::DWORD count = 0;
    // More than one item needs MULTISELECT. A failed count leaves count at 0, which does not
    // disable.
    if (com::succeeded(items->GetCount(&count)) && count > 1 &&
        !flags.contains(ipc::ActionFlags::MULTISELECT))
        state = com::ECS_DISABLED;
    com::SFGAOF attributes = 0;
    // With SIATTRIBFLAGS_AND, SFGAO_FOLDER stays set only if every item is a folder, so its
    // absence means some item is not one. Only S_OK and S_FALSE are trusted to carry attributes;
    // any other result never disables.
    const com::HRESULT hr =
        items->GetAttributes(com::SIATTRIBFLAGS_AND, com::SFGAO_FOLDER, &attributes);
    const bool some_not_folder =
        (hr == com::S_OK || hr == com::S_FALSE) && (attributes & com::SFGAO_FOLDER) == 0;
    // Only FOLDERS without FILES restricts the kinds; FILES|FOLDERS, or neither, allows both. E.g.
    // two files with FOLDERS|MULTISELECT pass the count check, but some_not_folder is true, so the
    // state is disabled.
    const bool folders_only =
        (flags.bits & (ipc::ActionFlags::FILES | ipc::ActionFlags::FOLDERS)) ==
        ipc::ActionFlags::FOLDERS;
    if (some_not_folder && folders_only)
        state = com::ECS_DISABLED;
    return state;
}

com::HRESULT ExplorerSubMenu::GetTitle(com::IShellItemArray*, com::LPWSTR* name) {
    platform::print_line("Action " + data_.name + " menu GetTitle() called");
    if (name == nullptr)
        return com::E_POINTER;
    // The copy is made with the task allocator and belongs to the caller.
    return com::SHStrDupW(data_.title.c_str(), name);
}

com::HRESULT ExplorerSubMenu::GetIcon(com::IShellItemArray*, com::LPWSTR* icon) {
    platform::print_line("Action " + data_.name + " menu GetIcon()");
    if (icon == nullptr)
        return com::E_POINTER;
    if (!data_.icon_path)
        return com::E_NOTIMPL;
    // Taken through c_str(), so the logged text stops at the first NUL.
    const std::u16string_view shown(data_.icon_path->c_str());
    platform::print_line("  Returning icon path=" +
                         ipc::diagnostic_text(base::to_utf8(shown).value_or(std::string())));
    return com::SHStrDupW(data_.icon_path->c_str(), icon);
}

com::HRESULT ExplorerSubMenu::GetToolTip(com::IShellItemArray*, com::LPWSTR* tip) {
    platform::print_line("Action " + data_.name + " menu GetToolTip() called");
    if (tip == nullptr)
        return com::E_POINTER;
    return com::SHStrDupW(kToolTip.data(), tip);
}

com::HRESULT ExplorerSubMenu::GetCanonicalName(com::GUID*) {
    return com::E_NOTIMPL;
}

com::HRESULT ExplorerSubMenu::GetState(com::IShellItemArray* items, com::BOOL,
                                       com::EXPCMDSTATE* state) {
    platform::print_line("Action " + data_.name + " GetState() called");
    if (state == nullptr)
        return com::E_POINTER;
    const com::EXPCMDSTATE result = sub_menu_state(data_.flags, items);
    platform::print_line("  Return menu state=" + state_text(result));
    *state = result;
    return com::S_OK;
}

com::HRESULT ExplorerSubMenu::Invoke(com::IShellItemArray* items, com::IBindCtx*) {
    platform::print_line("Action " + data_.name + " menu Invoke() called");
    // A null selection, or one whose count fails, sends nothing and still reports S_OK.
    if (items == nullptr)
        return com::S_OK;
    com::DWORD count = 0;
    if (com::failed(items->GetCount(&count)))
        count = 0;
    std::vector<std::string> paths;
    // Items whose path cannot be read are skipped. If none remain, no request is made.
    for (com::DWORD index = 0; index < count; ++index) {
        if (auto path = item_path(*items, index))
            paths.push_back(std::move(*path));
    }
    if (paths.empty())
        return com::S_OK;
    platform::print_line("Trigger action " + data_.name + ", paths=" + paths_text(paths));
    // A failed trigger is only logged. The file manager still gets S_OK.
    if (auto done = trigger_action(*data_.app_ipc, data_.name, std::move(paths)); !done)
        platform::print_line("Failed to trigger action " + data_.name +
                             ", err=" + done.error().debug());
    return com::S_OK;
}

com::HRESULT ExplorerSubMenu::GetFlags(com::EXPCMDFLAGS* flags) {
    if (flags == nullptr)
        return com::E_POINTER;
    *flags = com::ECF_DEFAULT;
    return com::S_OK;
}

com::HRESULT ExplorerSubMenu::EnumSubCommands(com::IEnumExplorerCommand**) {
    // Sub-commands are leaves, so they have no nested commands to enumerate.
    return com::E_NOTIMPL;
}

}  // namespace tarnshell
