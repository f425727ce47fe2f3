// The two exports of the handler's file, by name, with C linkage. Everything else in the
// library is hidden.

#include "class_factory.hpp"
#include "server_counts.hpp"

namespace com = platform::com;

extern "C" {

__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(com::RefClsid rclsid,
                                                                      com::RefIid riid,
                                                                      void** ppv) {
    // Turns every exception into a result itself.
    return tarnshell::get_class_object(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
    return tarnshell::can_unload() ? com::s_ok : com::s_false;
}

}  // extern "C"
