/*
 * Loads a shared library and finds its symbols through dlopen, dlsym and dlclose. open resolves
 * every symbol at load with RTLD_NOW and keeps them out of the global namespace with RTLD_LOCAL.
 */
#include "platform/com/library.hpp"

#include <dlfcn.h>

#include <utility>

namespace platform::com {

std::expected<Library, std::string> Library::open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror describes the latest failure; when it has nothing, a fixed text takes its place.
        const char* error = dlerror();
        return std::unexpected(error != nullptr ? std::string(error)
                                                : std::string("dlopen failed"));
    }
    return Library(handle);
}

void* Library::symbol(const char* name) const {
    // A closed library yields null for every name.
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void Library::close() {
    if (handle_ != nullptr)
        dlclose(std::exchange(handle_, nullptr));
}

}  // namespace platform::com
