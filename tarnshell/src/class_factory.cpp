#include "class_factory.hpp"

#include "class_ids.hpp"
#include "context_menus.hpp"
#include "log_text.hpp"
#include "platform/com/hresult_message.hpp"
#include "platform/console.hpp"

namespace tarnshell {

namespace com = platform::com;

com::HRESULT ExplorerMenuFactory::CreateInstance(com::IUnknown*, com::RefIid riid, void** ppv) {
    // An outer object is not looked at: aggregation is served like a plain request.
    try {
        return create_instance(riid, ppv);
    } catch (...) {
        // Memory ran out while logging: fail without ending the host.
        return com::e_outofmemory;
    }
}

com::HRESULT ExplorerMenuFactory::create_instance(com::RefIid riid, void** ppv) {
    platform::print_line("CreateInstance() called, GUID=" + optional_guid_text(riid));
    ContextMenusObject* menus = ContextMenusObject::create();
    if (menus == nullptr) {
        if (ppv != nullptr)
            *ppv = nullptr;
        return com::e_outofmemory;
    }
    platform::print_line("  explorer_menu = " + menus->dump() +
                         ", GUID=" + guid_text(CLSID_ExplorerContextMenus));
    const com::HRESULT hr = menus->QueryInterface(riid, ppv);
    const void* written = ppv != nullptr ? *ppv : nullptr;
    platform::print_line("  ppvobject=" + pointer_text(ppv) +
                         ", *ppvobject=" + pointer_text(written) + ", res=" + hresult_text(hr));
    if (com::failed(hr))
        platform::print_line("  HRESULT=" + com::hresult_message(hr));
    menus->Release();
    return com::failed(hr) ? hr : com::s_ok;
}

com::HRESULT ExplorerMenuFactory::LockServer(com::BOOL lock) {
    platform::print_line("LockServer() called");
    if (lock != com::bool_false) {
        server_locked();
    } else {
        server_unlocked();
    }
    return com::s_ok;
}

com::HRESULT get_class_object(com::RefClsid rclsid, com::RefIid riid, void** ppv) {
    platform::print_line("DllGetClassObject() called");
    if (ppv == nullptr)
        return com::e_pointer;
    *ppv = nullptr;
    if (rclsid == nullptr || riid == nullptr)
        return com::e_invalidarg;
    platform::print_line("DllGetClassObject() called, rclsid=" + guid_text(*rclsid) +
                         ", riid=" + guid_text(*riid));
    platform::print_line("ExplorerContextMenus IID=" + guid_text(CLSID_ExplorerContextMenus));

    if (*rclsid != CLSID_ExplorerContextMenus || *riid != com::IID_IClassFactory) {
        platform::print_line("Return E_CLASSNOTAVAILABLE");
        return com::class_e_classnotavailable;
    }
    FactoryObject* factory = FactoryObject::create();
    if (factory == nullptr)
        return com::e_outofmemory;
    const com::HRESULT hr = factory->QueryInterface(riid, ppv);
    platform::print_line("  ppvobject=" + pointer_text(ppv) + ", res=" + hresult_text(hr));
    if (com::succeeded(hr)) {
        platform::print_line("  return ppv=" + pointer_text(ppv));
        factory->Release();
        return com::s_ok;
    }
    platform::print_line("  HRESULT=" + com::hresult_message(hr));
    factory->Release();
    return hr;
}

}  // namespace tarnshell
