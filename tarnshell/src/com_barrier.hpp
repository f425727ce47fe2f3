#pragma once
// No C++ exception may leave a method that the file manager calls: it would unwind into the
// file manager's own frames. Every COM method and export that can throw runs its body through
// com_barrier, which turns an allocation failure into E_OUTOFMEMORY and any other exception into
// E_FAIL, each with the log line "<method> failed: <reason>". The state that the body changes
// must stay whole when it throws; the bodies see to that themselves.

#include <exception>
#include <new>
#include <string_view>

#include "platform/com/types.hpp"

namespace tarnshell {

// Prints "<method> failed: <reason>"; drops the line when even that cannot be done.
void log_com_failure(std::string_view method, std::string_view reason) noexcept;

template <class Body>
platform::com::HRESULT com_barrier(std::string_view method, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        log_com_failure(method, "out of memory");
        return platform::com::e_outofmemory;
    } catch (const std::exception& error) {
        log_com_failure(method, error.what());
        return platform::com::e_fail;
    } catch (...) {
        log_com_failure(method, "unknown exception");
        return platform::com::e_fail;
    }
}

}  // namespace tarnshell
