// The task allocator and SHStrDupW of the system (ole32, shlwapi).

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>

#include "platform/com/memory.hpp"

namespace platform::com {

void* CoTaskMemAlloc(std::size_t size) {
    return ::CoTaskMemAlloc(size);
}

void CoTaskMemFree(void* pv) {
    ::CoTaskMemFree(pv);
}

HRESULT SHStrDupW(LPCWSTR pszSource, LPWSTR* ppwsz) {
    // char16_t and wchar_t are both UTF-16 code units here.
    return static_cast<HRESULT>(::SHStrDupW(reinterpret_cast<const wchar_t*>(pszSource),
                                            reinterpret_cast<wchar_t**>(ppwsz)));
}

}  // namespace platform::com
