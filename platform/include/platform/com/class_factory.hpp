#pragma once
// IClassFactory and the exports of an in-process server.

#include "platform/com/unknown.hpp"

namespace platform::com {

inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IClassFactory : public IUnknown {
  public:
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, RefIid riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

  protected:
    ~IClassFactory() = default;
};

// The two exports, looked up by name in the server's file.
using DllGetClassObjectFn = HRESULT (*)(RefClsid rclsid, RefIid riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();
inline constexpr const char* kDllGetClassObject = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";

}  // namespace platform::com
