/*
 * Serves the DLL's class-object export and the two methods of the class factory it returns.
 * get_class_object accepts only the IClassFactory interface of the one handler class, builds a new
 * factory, and hands it out through QueryInterface; CreateInstance builds a new context-menu
 * object the same way for any requested interface. Each path runs inside com_barrier, so an
 * exception becomes an HRESULT, and each path logs its pointers and result. The creation reference
 * is held by a Ref and dropped on return, so the caller ends up owning only the reference that
 * QueryInterface adds.
 */
#include "class_factory.hpp"

#include "class_ids.hpp"
#include "com_barrier.hpp"
#include "context_menus.hpp"
#include "log_text.hpp"
#include "platform/com/hresult_message.hpp"
#include "platform/com/ref.hpp"
#include "platform/console.hpp"

namespace tarnshell {

namespace com = platform::com;

namespace {

// `object`'s QueryInterface, whose reference is taken back when an exception passes before
// the caller has it.
template <class Object, class Log>
com::HRESULT query_and_log(Object& object, com::RefIid riid, void** ppv, Log&& log) {
    // On success QueryInterface has already added the caller's reference. If the logging that
    // follows throws, for example while building its text, the caller never receives that
    // reference, so it is released here and *ppv is cleared before the exception goes on to
    // com_barrier.
    const com::HRESULT hr = object.QueryInterface(riid, ppv);
    try {
        log(hr);
    } catch (...) {
        // A failed QueryInterface added no reference, so there is nothing to take back.
        if (com::succeeded(hr)) {
            object.Release();
            *ppv = nullptr;
        }
        throw;
    }
    return hr;
}

}  // namespace

com::HRESULT ExplorerMenuFactory::CreateInstance(com::IUnknown*, com::RefIid riid, void** ppv) {
    // An outer object is not looked at: aggregation is served like a plain request.
    return com_barrier("CreateInstance()", [&] { return create_instance(riid, ppv); });
}

com::HRESULT ExplorerMenuFactory::create_instance(com::RefIid riid, void** ppv) {
    // Cleared first, so that every early return leaves the caller a null pointer.
    if (ppv != nullptr)
        *ppv = nullptr;
    platform::print_line({"CreateInstance() called, GUID=", optional_guid_text(riid)});
    // The creation reference goes when this returns, also when an exception passes; the
    // caller's is the one QueryInterface adds.
    const com::Ref<ContextMenusObject> menus(ContextMenusObject::create());
    // create returns null when allocation or construction throws.
    if (!menus)
        return com::e_outofmemory;
    platform::print_line(
        {"  explorer_menu = ", menus->dump(), ", GUID=", guid_text(CLSID_ExplorerContextMenus)});
    const com::HRESULT hr = query_and_log(*menus, riid, ppv, [ppv](com::HRESULT result) {
        // *ppv is read only when ppv itself is non-null. With a null ppv, QueryInterface returns
        // E_POINTER without writing anything.
        const void* written = ppv != nullptr ? *ppv : nullptr;
        platform::print_line({"  ppvobject=", pointer_text(ppv), ", *ppvobject=",
                              pointer_text(written), ", res=", hresult_text(result)});
        if (com::failed(result))
            platform::print_line({"  HRESULT=", com::hresult_message(result)});
    });
    return com::failed(hr) ? hr : com::s_ok;
}

// Any nonzero BOOL counts as a lock. The server count changes before the barrier runs.
com::HRESULT ExplorerMenuFactory::LockServer(com::BOOL lock) {
    if (lock != com::bool_false) {
        server_locked();
    } else {
        server_unlocked();
    }
    return com_barrier("LockServer()", [] {
        platform::print_line("LockServer() called");
        return com::s_ok;
    });
}

com::HRESULT get_class_object(com::RefClsid rclsid, com::RefIid riid, void** ppv) {
    return com_barrier("DllGetClassObject()", [&]() -> com::HRESULT {
        platform::print_line("DllGetClassObject() called");
        // ppv is checked before the other arguments, so that it can be nulled for every later
        // failure.
        if (ppv == nullptr)
            return com::e_pointer;
        *ppv = nullptr;
        if (rclsid == nullptr || riid == nullptr)
            return com::e_invalidarg;
        platform::print_line({"DllGetClassObject() called, rclsid=", guid_text(*rclsid),
                              ", riid=", guid_text(*riid)});
        platform::print_line({"ExplorerContextMenus IID=", guid_text(CLSID_ExplorerContextMenus)});

        // Any other interface, IUnknown included, gets CLASS_E_CLASSNOTAVAILABLE.
        if (*rclsid != CLSID_ExplorerContextMenus || *riid != com::IID_IClassFactory) {
            platform::print_line("Return E_CLASSNOTAVAILABLE");
            return com::class_e_classnotavailable;
        }
        // Every call builds a new factory.
        const com::Ref<FactoryObject> factory(FactoryObject::create());
        if (!factory)
            return com::e_outofmemory;
        const com::HRESULT hr = query_and_log(*factory, riid, ppv, [ppv](com::HRESULT result) {
            platform::print_line(
                {"  ppvobject=", pointer_text(ppv), ", res=", hresult_text(result)});
            if (com::succeeded(result)) {
                platform::print_line({"  return ppv=", pointer_text(ppv)});
            } else {
                platform::print_line({"  HRESULT=", com::hresult_message(result)});
            }
        });
        return com::succeeded(hr) ? com::s_ok : hr;
    });
}

}  // namespace tarnshell
