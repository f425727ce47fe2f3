/*
 * Maps shell verbs to and from their texts through one table and passes a verb and file to the
 * platform's shell execution. Change notifications for created, deleted or updated items go to the
 * platform once the path has passed a check for NUL bytes.
 */
#include "shellutils.hpp"

#include <array>

#include "base/ascii.hpp"
#include "platform/shell.hpp"

namespace tarnmenu {
namespace {

// The seven entries match the seven ShellVerb values, and both lookups below scan this table in
// order.
constexpr std::array<std::pair<ShellVerb, std::string_view>, 7> kVerbs{{
    {ShellVerb::Edit, "edit"},
    {ShellVerb::Explore, "explore"},
    {ShellVerb::Find, "find"},
    {ShellVerb::Open, "open"},
    {ShellVerb::Print, "print"},
    {ShellVerb::Properties, "properties"},
    {ShellVerb::RunAs, "runas"},
}};

// A path with a NUL before its end is not notified; a single NUL at the end is dropped.
void notify(platform::ChangeKind kind, std::string_view path) {
    const auto nul = path.find('\0');
    if (nul != std::string_view::npos) {
        // For example, "a\0" is sent as "a", while "a\0b" is not sent at all.
        if (nul + 1 != path.size())
            return;
        path = path.substr(0, nul);
    }
    platform::change_notify(kind, path);
}

}  // namespace

std::string_view verb_text(ShellVerb verb) {
    for (const auto& [value, text] : kVerbs) {
        if (value == verb)
            return text;
    }
    // This is reached only for a value outside the table, such as one cast from an integer.
    return "open";
}

std::optional<ShellVerb> parse_shell_verb(std::string_view word) {
    for (const auto& [value, text] : kVerbs) {
        if (base::equal_ignore_ascii_case(word, text))
            return value;
    }
    return std::nullopt;
}

void shell_execute(ShellVerb verb, std::string_view file,
                   const std::optional<std::string>& parameters,
                   const std::optional<std::string>& directory) {
    // Absent parameters or directory are passed as empty texts, so the platform call cannot tell
    // absent from empty.
    platform::shell_execute(verb_text(verb), file, parameters.value_or(std::string{}),
                            directory.value_or(std::string{}));
}

void notify_item_created(std::string_view path) {
    notify(platform::ChangeKind::Create, path);
}
void notify_item_deleted(std::string_view path) {
    notify(platform::ChangeKind::Delete, path);
}
void notify_item_updated(std::string_view path) {
    notify(platform::ChangeKind::UpdateItem, path);
}

}  // namespace tarnmenu
