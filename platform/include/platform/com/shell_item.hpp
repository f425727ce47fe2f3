#pragma once
// The shell's item interfaces that a context-menu command is handed: IShellItem,
// IShellItemArray and the bind context. Interfaces that nothing here calls are opaque.

#include "platform/com/unknown.hpp"

namespace platform::com {

class IEnumShellItems;
class IEnumString;
class IRunningObjectTable;
struct BIND_OPTS;

inline constexpr IID IID_IShellItem = {
    0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
inline constexpr IID IID_IShellItemArray = {
    0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}};
inline constexpr IID IID_IBindCtx = {
    0x0000000E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IBindCtx : public IUnknown {
  public:
    virtual HRESULT RegisterObjectBound(IUnknown* punk) = 0;
    virtual HRESULT RevokeObjectBound(IUnknown* punk) = 0;
    virtual HRESULT ReleaseBoundObjects() = 0;
    virtual HRESULT SetBindOptions(BIND_OPTS* pbindopts) = 0;
    virtual HRESULT GetBindOptions(BIND_OPTS* pbindopts) = 0;
    virtual HRESULT GetRunningObjectTable(IRunningObjectTable** pprot) = 0;
    virtual HRESULT RegisterObjectParam(LPWSTR pszKey, IUnknown* punk) = 0;
    virtual HRESULT GetObjectParam(LPWSTR pszKey, IUnknown** ppunk) = 0;
    virtual HRESULT EnumObjectParam(IEnumString** ppenum) = 0;
    virtual HRESULT RevokeObjectParam(LPWSTR pszKey) = 0;

  protected:
    ~IBindCtx() = default;
};

class IShellItem : public IUnknown {
  public:
    virtual HRESULT BindToHandler(IBindCtx* pbc, RefGuid bhid, RefIid riid, void** ppv) = 0;
    virtual HRESULT GetParent(IShellItem** ppsi) = 0;
    // The name is allocated with CoTaskMemAlloc; the caller frees it with CoTaskMemFree.
    virtual HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) = 0;
    virtual HRESULT GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT Compare(IShellItem* psi, SICHINTF hint, int* piOrder) = 0;

  protected:
    ~IShellItem() = default;
};

class IShellItemArray : public IUnknown {
  public:
    virtual HRESULT BindToHandler(IBindCtx* pbc, RefGuid bhid, RefIid riid, void** ppvOut) = 0;
    virtual HRESULT GetPropertyStore(GETPROPERTYSTOREFLAGS flags, RefIid riid, void** ppv) = 0;
    virtual HRESULT GetPropertyDescriptionList(RefPropertyKey keyType, RefIid riid, void** ppv) = 0;
    // s_ok when the combined attributes equal the mask, s_false when they do not.
    virtual HRESULT GetAttributes(SIATTRIBFLAGS AttribFlags, SFGAOF sfgaoMask,
                                  SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT GetCount(DWORD* pdwNumItems) = 0;
    virtual HRESULT GetItemAt(DWORD dwIndex, IShellItem** ppsi) = 0;
    virtual HRESULT EnumItems(IEnumShellItems** ppenumShellItems) = 0;

  protected:
    ~IShellItemArray() = default;
};

}  // namespace platform::com
