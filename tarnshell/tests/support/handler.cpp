/*
 * Loads the handler library, makes class factories and top-level commands through its class object
 * export, and converts UTF-16 text the commands hand out into UTF-8. factory and create_command
 * call through the export pointers that the constructor found.
 */
#include "handler.hpp"

#include <cstdlib>
#include <stdexcept>

#include "platform/com/memory.hpp"

namespace tarnshell::testing {

HandlerLibrary::HandlerLibrary() {
    auto loaded = com::Library::open(TARNSHELL_LIBRARY);
    if (!loaded)
        throw std::runtime_error("cannot load the handler: " + loaded.error());
    library_ = std::move(*loaded);
    // A missing export leaves a null pointer here, which the check below turns into an exception,
    // so the wrappers never call through null.
    get_class_object_ = library_.function<com::DllGetClassObjectFn>(com::kDllGetClassObject);
    can_unload_now_ = library_.function<com::DllCanUnloadNowFn>(com::kDllCanUnloadNow);
    if (get_class_object_ == nullptr || can_unload_now_ == nullptr)
        throw std::runtime_error("the handler lacks an export");
}

com::Ref<com::IClassFactory> HandlerLibrary::factory() const {
    com::Ref<com::IClassFactory> made;
    if (get_class_object(&kCommandClass, &com::IID_IClassFactory, made.put_void()) != com::s_ok)
        return nullptr;
    return made;
}

com::Ref<com::IExplorerCommand> HandlerLibrary::create_command() const {
    const com::Ref<com::IClassFactory> made = factory();
    if (!made)
        return nullptr;
    com::Ref<com::IExplorerCommand> command;
    // The factory is released when made leaves scope; only the command goes back to the caller.
    if (made->CreateInstance(nullptr, &com::IID_IExplorerCommand, command.put_void()) != com::s_ok)
        return nullptr;
    return command;
}

std::string take_text(com::LPWSTR text) {
    std::string out;
    // Null text gives an empty string and nothing is freed.
    if (text == nullptr)
        return out;
    for (const char16_t* p = text; *p != u'\0'; ++p) {
        const char32_t c = *p;
        // Each UTF-16 unit becomes one, two or three bytes by its value; for example 0xE9 gives
        // 0xC3 0xA9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    com::CoTaskMemFree(text);
    return out;
}

}  // namespace tarnshell::testing
