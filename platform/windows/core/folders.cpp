// The user's standard folders on Windows: the known folders of the shell.

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/folders.hpp"

namespace platform {

// SHGetKnownFolderPath(FOLDERID_LocalAppData); its result is an HRESULT, kept as the error's
// system code.
std::expected<std::filesystem::path, IoError> local_app_data() {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return std::unexpected(IoError::os(static_cast<int>(result)));
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

}  // namespace platform
