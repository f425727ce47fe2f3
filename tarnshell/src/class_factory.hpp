#pragma once
// ExplorerMenuFactory: the class factory of ExplorerContextMenus. It has no state; every
// DllGetClassObject builds a new one.

#include "com_object.hpp"
#include "platform/com/class_factory.hpp"

namespace tarnshell {

class ExplorerMenuFactory : public platform::com::IInspectable,
                            public platform::com::IClassFactory {
  public:
    using Interface = platform::com::IClassFactory;
    static constexpr const platform::com::IID& kOwnIid = platform::com::IID_IClassFactory;

    ExplorerMenuFactory() = default;

    platform::com::HRESULT CreateInstance(platform::com::IUnknown* outer,
                                          platform::com::RefIid riid, void** ppv) override;
    platform::com::HRESULT LockServer(platform::com::BOOL lock) override;

  protected:
    ~ExplorerMenuFactory() = default;

  private:
    platform::com::HRESULT create_instance(platform::com::RefIid riid, void** ppv);
};

using FactoryObject = ComObject<ExplorerMenuFactory>;

// The body of the DllGetClassObject export.
platform::com::HRESULT get_class_object(platform::com::RefClsid rclsid, platform::com::RefIid riid,
                                        void** ppv);

}  // namespace tarnshell
