/*
 * Backs the COM task-memory allocator with malloc and free. SHStrDupW copies a null-terminated
 * wide string into memory from that allocator, and the caller releases it with CoTaskMemFree.
 */
#include "platform/com/memory.hpp"

#include <cstdlib>
#include <cstring>

namespace platform::com {

void* CoTaskMemAlloc(std::size_t size) {
    return std::malloc(size);
}

void CoTaskMemFree(void* pv) {
    std::free(pv);
}

HRESULT SHStrDupW(LPCWSTR pszSource, LPWSTR* ppwsz) {
    if (ppwsz == nullptr)
        return e_invalidarg;
    *ppwsz = nullptr;
    if (pszSource == nullptr)
        return e_invalidarg;
    std::size_t length = 0;
    while (pszSource[length] != u'\0')
        ++length;
    // The +1 copies the terminator too: u"ab" has length 2 and takes 3 WCHARs.
    const std::size_t bytes = (length + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return e_outofmemory;
    std::memcpy(copy, pszSource, bytes);
    *ppwsz = copy;
    return s_ok;
}

}  // namespace platform::com
