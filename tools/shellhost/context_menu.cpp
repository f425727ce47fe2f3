/*
 * Drives a handler's command object the way the file manager does. open gets a class factory
 * through DllGetClassObject, creates an IExplorerCommand and drops the factory. The private
 * constructor then asks the command everything showing it takes and, only when it is shown and
 * flags sub-commands, enumerates and asks each of them the same. Texts the handler hands out are
 * converted from UTF-16 and freed with CoTaskMemFree. subs_ and views_ are filled in the same
 * order, so invoke can pick a sub-command by the title in its view.
 */
#include "context_menu.hpp"

#include <cstdio>
#include <utility>

#include "base/utf16.hpp"
#include "platform/com/memory.hpp"

namespace shellhost {

namespace {

// A text handed out by the handler; one that is not valid UTF-16 is shown as U+FFFD.
std::string utf8(const char16_t* text) {
    // A call that succeeded but gave a null text yields an empty string, not nullopt.
    if (text == nullptr)
        return {};
    return base::to_utf8(text).value_or("\xEF\xBF\xBD");
}

// A text handed out by the handler, or nothing when the call failed.
template <class Call>
std::optional<std::string> text_of(Call call) {
    com::LPWSTR text = nullptr;
    // Only exactly s_ok counts; any other result, including other success codes, gives none.
    if (call(&text) != com::s_ok)
        return std::nullopt;
    std::string out = utf8(text);
    // The caller owns the returned text, so it is freed once converted.
    com::CoTaskMemFree(text);
    return out;
}

std::string hex(com::HRESULT hr) {
    char text[16];
    // %08X pads to eight upper-case digits, and the cast prints a negative HRESULT as its bit
    // pattern, e.g. "0x80004005".
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The calls the file manager makes for one command; a hidden one is asked nothing more.
CommandView view(com::IExplorerCommand& command, com::IShellItemArray* items) {
    CommandView seen;
    seen.state_result = command.GetState(items, com::bool_true, &seen.state);
    // A failed GetState is treated as hidden, so nothing more is asked. state_result keeps the
    // failure for the caller to report.
    if (com::failed(seen.state_result))
        seen.state = com::ecs_hidden;
    if (seen.state == com::ecs_hidden)
        return seen;
    seen.title = text_of([&](com::LPWSTR* t) { return command.GetTitle(items, t); });
    seen.icon = text_of([&](com::LPWSTR* t) { return command.GetIcon(items, t); });
    seen.tooltip = text_of([&](com::LPWSTR* t) { return command.GetToolTip(items, t); });
    return seen;
}

}  // namespace

std::string state_name(com::EXPCMDSTATE state) {
    switch (state) {
        case com::ecs_enabled:
            return "Enabled";
        case com::ecs_disabled:
            return "Disabled";
        case com::ecs_hidden:
            return "Hidden";
        default:
            return "0x" + std::to_string(state);
    }
}

std::expected<ContextMenu, std::string> ContextMenu::open(com::DllGetClassObjectFn get_class_object,
                                                          com::IShellItemArray* items) {
    com::Ref<com::IClassFactory> factory;
    com::HRESULT hr = get_class_object(&kCommandClass, &com::IID_IClassFactory, factory.put_void());
    // Needs both exactly s_ok and a non-null object.
    if (hr != com::s_ok || !factory)
        return std::unexpected("DllGetClassObject failed " + hex(hr));
    com::Ref<com::IExplorerCommand> command;
    hr = factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, command.put_void());
    // The factory is not needed once the instance exists, so it is released at once.
    factory.reset();
    if (hr != com::s_ok || !command)
        return std::unexpected("CreateInstance failed " + hex(hr));
    return ContextMenu(std::move(command), items);
}

ContextMenu::ContextMenu(com::Ref<com::IExplorerCommand> command, com::IShellItemArray* items)
    : command_object_(std::move(command)) {
    com::IExplorerCommand* const object = command_object_.get();
    command_ = view(*object, items);
    com::EXPCMDFLAGS flags = 0;
    // Short-circuit order matters: a hidden command is never asked for flags, and without
    // ecf_hassubcommands nothing is enumerated, leaving subs_ empty.
    if (command_.state == com::ecs_hidden || object->GetFlags(&flags) != com::s_ok ||
        (flags & com::ecf_hassubcommands) == 0)
        return;
    com::Ref<com::IEnumExplorerCommand> enumerator;
    if (object->EnumSubCommands(enumerator.put()) != com::s_ok || !enumerator)
        return;
    com::Ref<com::IExplorerCommand> sub;
    com::ULONG fetched = 0;
    // Fetches one at a time and stops at the first result other than s_ok or a fetch of not
    // exactly one. Each moved-from sub is empty again for the next put().
    while (enumerator->Next(1, sub.put(), &fetched) == com::s_ok && fetched == 1)
        subs_.push_back(std::move(sub));
    // The enumerator is released before the sub-commands are asked for their views.
    enumerator.reset();
    for (const auto& each : subs_)
        views_.push_back(view(*each, items));
}

std::optional<com::HRESULT> ContextMenu::invoke(std::string_view title,
                                                com::IShellItemArray* items) const {
    // With duplicate titles the first wins. A sub-command with no title is nullopt and never
    // equals `title`, not even an empty one.
    for (std::size_t i = 0; i < subs_.size(); ++i) {
        if (views_[i].title == title)
            return subs_[i]->Invoke(items, nullptr);
    }
    return std::nullopt;
}

}  // namespace shellhost
