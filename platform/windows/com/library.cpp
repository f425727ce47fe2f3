// Loading a DLL by path (LoadLibraryW) and finding its exports (GetProcAddress).

#include <windows.h>

#include <utility>

#include "platform/com/library.hpp"
#include "platform/io_error.hpp"
#include "wide.hpp"

namespace platform::com {

std::expected<Library, std::string> Library::open(const std::string& path) {
    const auto wide = win::widen(path);
    if (!wide)
        return std::unexpected("not a path: " + path);
    HMODULE module = LoadLibraryW(wide->c_str());
    if (module == nullptr)
        return std::unexpected(win::last_error().message());
    return Library(reinterpret_cast<void*>(module));
}

void* Library::symbol(const char* name) const {
    if (handle_ == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Library::close() {
    if (handle_ != nullptr)
        FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace platform::com
