#pragma once
// One right-click as the file manager makes it: a new command object from the handler's class
// factory, then every call that showing its context menu takes (the command's state and, unless
// it is hidden, its title, icon, tooltip, flags and sub-commands, each with its state, title,
// icon and tooltip). Used by shellhost, and by the handler's tests and benchmarks to time a
// whole right-click.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/class_factory.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/ref.hpp"

namespace shellhost {

namespace com = platform::com;

// The menu handler's class, which the file manager asks DllGetClassObject for.
inline constexpr com::CLSID kCommandClass = {
    0x25DD1428, 0x8B64, 0x4B3F, {0x94, 0xE5, 0x1A, 0x76, 0x99, 0xB2, 0x9D, 0x4A}};

// What the file manager learnt of one command.
struct CommandView {
    com::HRESULT state_result = com::s_ok;  // GetState's result
    com::EXPCMDSTATE state = com::ecs_hidden;
    std::optional<std::string> title;  // none when the call failed, and for a hidden command
    std::optional<std::string> icon;
    std::optional<std::string> tooltip;
};

// "Enabled", "Disabled", "Hidden" or the value.
std::string state_name(com::EXPCMDSTATE state);

// A shown context menu: the command object and its sub-commands, released when it goes.
class ContextMenu {
  public:
    // Creates a command object through `get_class_object` and asks it everything showing its
    // menu for `items` takes. Fails with a line of text when no command object can be had.
    static std::expected<ContextMenu, std::string> open(com::DllGetClassObjectFn get_class_object,
                                                        com::IShellItemArray* items);

    ContextMenu(ContextMenu&& other) noexcept = default;
    ContextMenu& operator=(ContextMenu&&) = delete;
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;
    ~ContextMenu() = default;

    const CommandView& command() const { return command_; }
    const std::vector<CommandView>& sub_commands() const { return views_; }

    // Invokes the first sub-command titled `title` on `items`: its result, or none when no
    // sub-command has that title.
    std::optional<com::HRESULT> invoke(std::string_view title, com::IShellItemArray* items) const;

  private:
    ContextMenu(com::Ref<com::IExplorerCommand> command, com::IShellItemArray* items);

    // Released after the sub-commands, as members go in reverse order.
    com::Ref<com::IExplorerCommand> command_object_;
    std::vector<com::Ref<com::IExplorerCommand>> subs_;
    CommandView command_;
    std::vector<CommandView> views_;
};

}  // namespace shellhost
