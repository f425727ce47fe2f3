#include "class_factory.hpp"

#include "class_ids.hpp"
#include "context_menus.hpp"
#include "log_text.hpp"
#include "platform/com/hresult_message.hpp"
#include "platform/console.hpp"

namespace tarnshell {

namespace com = platform::com;

com::HRESULT ExplorerMenuFactory::CreateInstance(com::IUnknown*, com::REFIID riid, void** ppv) {
    // An outer object is not looked at: aggregation is served like a plain request.
    try {
        return create_instance(riid, ppv);
    } catch (...) {
        // Memory ran out while logging: fail without ending the host.
        return com::E_OUTOFMEMORY;
    }
}

com::HRESULT ExplorerMenuFactory::create_instance(com::REFIID riid, void** ppv) {
    platform::print_line("CreateInstance() called, GUID=" + optional_guid_text(riid));
    ContextMenusObject* menus = ContextMenusObject::create();
    if (menus == nullptr) {
        if (ppv != nullptr)
            *ppv = nullptr;
        return com::E_OUTOFMEMORY;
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
    return com::failed(hr) ? hr : com::S_OK;
}

com::HRESULT ExplorerMenuFactory::LockServer(com::BOOL lock) {
    platform::print_line("LockServer() called");
    if (lock != com::FALSE) {
        server_locked();
    } else {
        server_unlocked();
    }
    return com::S_OK;
}

com::HRESULT get_class_object(com::REFCLSID rclsid, com::REFIID riid, void** ppv) {
    platform::print_line("DllGetClassObject() called");
    if (ppv == nullptr)
        return com::E_POINTER;
    *ppv = nullptr;
    if (rclsid == nullptr || riid == nullptr)
        return com::E_INVALIDARG;
    platform::print_line("DllGetClassObject() called, rclsid=" + guid_text(*rclsid) +
                         ", riid=" + guid_text(*riid));
    platform::print_line("ExplorerContextMenus IID=" + guid_text(CLSID_ExplorerContextMenus));

    if (*rclsid != CLSID_ExplorerContextMenus || *riid != com::IID_IClassFactory) {
        platform::print_line("Return E_CLASSNOTAVAILABLE");
        return com::CLASS_E_CLASSNOTAVAILABLE;
    }
    FactoryObject* factory = FactoryObject::create();
    if (factory == nullptr)
        return com::E_OUTOFMEMORY;
    const com::HRESULT hr = factory->QueryInterface(riid, ppv);
    platform::print_line("  ppvobject=" + pointer_text(ppv) + ", res=" + hresult_text(hr));
    if (com::succeeded(hr)) {
        platform::print_line("  return ppv=" + pointer_text(ppv));
        factory->Release();
        return com::S_OK;
    }
    platform::print_line("  HRESULT=" + com::hresult_message(hr));
    factory->Release();
    return hr;
}

}  // namespace tarnshell
