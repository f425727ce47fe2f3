// The two exports of the handler's file, by name, with C linkage. Everything else in the
// library is hidden.

#include "class_factory.hpp"
#include "server_counts.hpp"

namespace com = platform::com;

extern "C" {

__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(com::REFCLSID rclsid,
                                                                      com::REFIID riid,
                                                                      void** ppv) {
    try {
        return tarnshell::get_class_object(rclsid, riid, ppv);
    } catch (...) {
        // Memory ran out while logging or building: fail without ending the host.
        return com::E_OUTOFMEMORY;
    }
}

__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
    return tarnshell::can_unload() ? com::S_OK : com::S_FALSE;
}

}  // extern "C"
