#pragma once
// The task allocator and the string copy that hands texts across a COM interface: the system's
// own on Windows (ole32, shlwapi). On Linux the task allocator is the C heap, so every module of
// the process can free what another allocated.

#include <cstddef>

#include "platform/com/types.hpp"

namespace platform::com {

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* pv);

// Copies the NUL-terminated `pszSource` into task memory. e_invalidarg for a null argument
// (*ppwsz set to null when it can be), e_outofmemory when no memory is left.
HRESULT SHStrDupW(LPCWSTR pszSource, LPWSTR* ppwsz);

}  // namespace platform::com
