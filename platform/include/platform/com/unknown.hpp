#pragma once
// IUnknown and IInspectable: the identity of every COM object. Interfaces are abstract classes
// whose virtual methods are in the published slot order; they have no virtual destructor (it
// would add a slot), objects are destroyed through Release.

#include "platform/com/types.hpp"

namespace platform::com {

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IInspectable = {
    0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
inline constexpr IID IID_IAgileObject = {
    0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

class IUnknown {
  public:
    virtual HRESULT QueryInterface(RefIid riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    IUnknown() = default;
    IUnknown(const IUnknown&) = default;
    IUnknown& operator=(const IUnknown&) = default;
    ~IUnknown() = default;
};

class IInspectable : public IUnknown {
  public:
    virtual HRESULT GetIids(ULONG* iidCount, IID** iids) = 0;
    virtual HRESULT GetRuntimeClassName(HSTRING* className) = 0;
    virtual HRESULT GetTrustLevel(TrustLevel* trustLevel) = 0;

  protected:
    ~IInspectable() = default;
};

}  // namespace platform::com
