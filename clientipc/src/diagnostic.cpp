// The one-line diagnostic texts of messages, menus, actions and flags.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ipcaction/message.hpp"

namespace ipc {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void append_hex(std::string& out, std::uint32_t value) {
    std::array<char, 8> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

// Bytes that stand for themselves between the quotes. 0xC2 is looked at more closely: it may
// begin a C1 control character.
constexpr bool is_plain(unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F && byte != '\\' && byte != '"' && byte != 0xC2;
}

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of plain bytes in one piece.
        const std::size_t run = i;
        while (i < text.size() && is_plain(static_cast<unsigned char>(text[i])))
            ++i;
        out.append(text.data() + run, i - run);
        if (i == text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u{";
                    append_hex(out, byte);
                    out.push_back('}');
                } else if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    // The C1 control characters U+0080 to U+009F, two bytes in UTF-8.
                    out += "\\u{";
                    append_hex(out, static_cast<unsigned char>(text[i + 1]));
                    out.push_back('}');
                    ++i;
                } else {
                    out.push_back(text[i]);  // 0xC2 of another character
                }
                break;
        }
        ++i;
    }
    out.push_back('"');
}

void append_flags(std::string& out, ActionFlags flags) {
    out += "ActionFlags(";
    if (flags.bits == 0) {
        out += "0x0)";
        return;
    }
    struct Named {
        std::uint32_t bit;
        std::string_view name;
    };
    constexpr std::array<Named, 3> kNames = {{{ActionFlags::FILES, "FILES"},
                                              {ActionFlags::FOLDERS, "FOLDERS"},
                                              {ActionFlags::MULTISELECT, "MULTISELECT"}}};
    bool first = true;
    std::uint32_t rest = flags.bits;
    for (const Named& named : kNames) {
        if ((flags.bits & named.bit) != 0) {
            if (!first) {
                out += " | ";
            }
            out += named.name;
            first = false;
            rest &= ~named.bit;
        }
    }
    if (rest != 0) {
        if (!first) {
            out += " | ";
        }
        out += "0x";
        append_hex(out, rest);
    }
    out.push_back(')');
}

void append_texts(std::string& out, const std::vector<std::string>& texts) {
    out.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_quoted(out, texts[i]);
    }
    out.push_back(']');
}

void append_action(std::string& out, const Action& action) {
    out += "Action { name: ";
    append_quoted(out, action.name);
    out += ", menu: ";
    append_quoted(out, action.menu);
    out += ", description: ";
    append_quoted(out, action.description);
    out += ", flags: ";
    append_flags(out, action.flags);
    out += ", icon: ";
    append_quoted(out, action.icon);
    out += " }";
}

void append_menu(std::string& out, const MenuConfig& menu) {
    out += "MenuConfig { menu: ";
    append_quoted(out, menu.menu);
    out += ", description: ";
    append_quoted(out, menu.description);
    out += ", icon: ";
    append_quoted(out, menu.icon);
    out += ", actions: [";
    for (std::size_t i = 0; i < menu.actions.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_action(out, menu.actions[i]);
    }
    out += "] }";
}

// About the size of a menu's and an action's texts when nothing in them needs escaping, so that
// the text is mostly made without growing.
std::size_t action_size_hint(const Action& action) {
    return 100 + action.name.size() + action.menu.size() + action.description.size() +
           action.icon.size();
}

std::size_t menu_size_hint(const MenuConfig& menu) {
    std::size_t size = 80 + menu.menu.size() + menu.description.size() + menu.icon.size();
    for (const Action& action : menu.actions)
        size += action_size_hint(action);
    return size;
}

// Kinds with one text field: "<Kind> { <field>: \"...\" }".
void append_text_kind(std::string& out, std::string_view kind, std::string_view field,
                      std::string_view value) {
    out += kind;
    out += " { ";
    out += field;
    out += ": ";
    append_quoted(out, value);
    out += " }";
}

void append_message(std::string& out, const IpcMessage& message) {
    std::visit(
        [&out](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Echo>) {
                append_text_kind(out, "Echo", "text", m.text);
            } else if constexpr (std::is_same_v<T, GetAppPath>) {
                out += "GetAppPath";
            } else if constexpr (std::is_same_v<T, ReturnAppPath>) {
                append_text_kind(out, "ReturnAppPath", "path", m.path);
            } else if constexpr (std::is_same_v<T, GetActionList>) {
                append_text_kind(out, "GetActionList", "path", m.path);
            } else if constexpr (std::is_same_v<T, ReturnActionList>) {
                out += "ReturnActionList { menu_config: ";
                append_menu(out, m.menu_config);
                out += " }";
            } else if constexpr (std::is_same_v<T, GetDriveStatus>) {
                append_text_kind(out, "GetDriveStatus", "drive", m.drive);
            } else if constexpr (std::is_same_v<T, ReturnDriveStatus>) {
                out += "ReturnDriveStatus { drive: ";
                append_quoted(out, m.drive);
                out += m.api_drive ? ", api_drive: true }" : ", api_drive: false }";
            } else if constexpr (std::is_same_v<T, TriggerAction>) {
                out += "TriggerAction { action_name: ";
                append_quoted(out, m.action_name);
                out += ", paths: ";
                append_texts(out, m.paths);
                out += " }";
            } else if constexpr (std::is_same_v<T, TriggerAcknowledge>) {
                append_text_kind(out, "TriggerAcknowledge", "action_name", m.action_name);
            } else if constexpr (std::is_same_v<T, RequestList>) {
                append_text_kind(out, "RequestList", "list_name", m.list_name);
            } else if constexpr (std::is_same_v<T, ReturnList>) {
                out += "ReturnList { list: ";
                append_texts(out, m.list);
                out += " }";
            } else {
                static_assert(std::is_same_v<T, ErrorStatus>);
                append_text_kind(out, "ErrorStatus", "error", m.error);
            }
        },
        message);
}

}  // namespace

std::string diagnostic_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

std::string diagnostic_text(ActionFlags flags) {
    std::string out;
    append_flags(out, flags);
    return out;
}

std::string diagnostic_text(const Action& action) {
    std::string out;
    out.reserve(action_size_hint(action));
    append_action(out, action);
    return out;
}

std::string diagnostic_text(const MenuConfig& menu) {
    std::string out;
    out.reserve(menu_size_hint(menu));
    append_menu(out, menu);
    return out;
}

std::string diagnostic_text(const IpcMessage& message) {
    std::string out;
    append_message(out, message);
    return out;
}

}  // namespace ipc
