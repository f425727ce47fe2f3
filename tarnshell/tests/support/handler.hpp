#pragma once
// Helpers for tests of the handler: the real library loaded by path, a private pipe folder, and
// small COM conveniences.

#include <optional>
#include <string>

#include "context_menu.hpp"
#include "platform/com/class_factory.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/library.hpp"
#include "platform/com/ref.hpp"
#include "testkit/testkit.hpp"

namespace tarnshell::testing {

namespace com = platform::com;

// libtarnshell.so of this build, loaded with dlopen; its exports found by name.
class HandlerLibrary {
  public:
    HandlerLibrary();  // throws std::runtime_error when the library or an export is missing

    com::HRESULT get_class_object(const com::CLSID* clsid, const com::IID* iid, void** ppv) const {
        return get_class_object_(clsid, iid, ppv);
    }
    com::HRESULT can_unload_now() const { return can_unload_now_(); }

    // A new class factory, or null.
    com::Ref<com::IClassFactory> factory() const;
    // A new top-level command through a factory that is released again, or null.
    com::Ref<com::IExplorerCommand> create_command() const;

  private:
    com::Library library_;
    com::DllGetClassObjectFn get_class_object_ = nullptr;
    com::DllCanUnloadNowFn can_unload_now_ = nullptr;
};

// The handler's class, as the file manager asks for it.
using shellhost::kCommandClass;

// A UTF-16 text handed out by a command, as UTF-8, freed with CoTaskMemFree.
std::string take_text(com::LPWSTR text);

}  // namespace tarnshell::testing
