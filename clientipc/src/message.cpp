// Building the message records and parsing a server action's flag words.

#include "ipcaction/message.hpp"

#include <utility>

#include "base/ascii.hpp"

namespace ipc {

// Each word is matched without regard to case against the three known flags, and their bits are
// ORed in. An empty or unknown word rejects the whole list, while an empty list yields no bits and
// repeated words are harmless, so {"files", "Files"} gives just FILES.
std::optional<ActionFlags> parse_action_flags(const std::vector<std::string>& words) {
    ActionFlags flags;
    for (const std::string& word : words) {
        if (word.empty()) {
            return std::nullopt;
        }
        const std::string upper = base::to_ascii_upper(word);
        if (upper == "FILES") {
            flags.bits |= ActionFlags::FILES;
        } else if (upper == "FOLDERS") {
            flags.bits |= ActionFlags::FOLDERS;
        } else if (upper == "MULTISELECT") {
            flags.bits |= ActionFlags::MULTISELECT;
        } else {
            return std::nullopt;
        }
    }
    return flags;
}

// The three views are copied into owned texts, and icon is moved in.
Action::Action(std::string_view name_, std::string_view menu_, std::string_view description_,
               ActionFlags flags_, std::string icon_)
    : name(name_), menu(menu_), description(description_), flags(flags_), icon(std::move(icon_)) {}

MenuConfig::MenuConfig(std::string_view menu_, std::string_view description_)
    : menu(menu_), description(description_) {}

// Replaces any icon set earlier rather than appending to it.
void MenuConfig::set_icon(std::string_view icon_) {
    icon.assign(icon_);
}

void MenuConfig::add_action(Action action) {
    actions.push_back(std::move(action));
}

}  // namespace ipc
