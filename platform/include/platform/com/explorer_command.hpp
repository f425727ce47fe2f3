/*
 * Declares the file manager's command interface and its sub-command enumerator with their
 * interface IDs, for a menu handler to implement and a host to call. The pure virtual methods
 * follow IUnknown's in a fixed order, the vtable layout a COM caller indexes into, so their order
 * must not change. The protected destructors keep callers from deleting an object through these
 * pointers; its lifetime goes through IUnknown's reference counting.
 */
#pragma once
// IExplorerCommand and IEnumExplorerCommand: a command of the file manager's context menu and
// the enumerator of its sub-commands.

#include "platform/com/shell_item.hpp"
#include "platform/com/unknown.hpp"

namespace platform::com {

inline constexpr IID IID_IExplorerCommand = {
    0xA08CE4D0, 0xFA25, 0x44AB, {0xB5, 0x7C, 0xC7, 0xB1, 0xC3, 0x23, 0xE0, 0xB9}};
inline constexpr IID IID_IEnumExplorerCommand = {
    0xA88826F8, 0x186F, 0x4987, {0xAA, 0xDE, 0xEA, 0x0C, 0xEF, 0x8F, 0xBF, 0xE8}};

// Declared ahead because EnumSubCommands hands one out before its class is defined.
class IEnumExplorerCommand;

class IExplorerCommand : public IUnknown {
  public:
    // Texts handed out are allocated with CoTaskMemAlloc (SHStrDupW); the caller frees them.
    virtual HRESULT GetTitle(IShellItemArray* psiItemArray, LPWSTR* ppszName) = 0;
    virtual HRESULT GetIcon(IShellItemArray* psiItemArray, LPWSTR* ppszIcon) = 0;
    virtual HRESULT GetToolTip(IShellItemArray* psiItemArray, LPWSTR* ppszInfotip) = 0;
    virtual HRESULT GetCanonicalName(GUID* pguidCommandName) = 0;
    virtual HRESULT GetState(IShellItemArray* psiItemArray, BOOL fOkToBeSlow,
                             EXPCMDSTATE* pCmdState) = 0;
    virtual HRESULT Invoke(IShellItemArray* psiItemArray, IBindCtx* pbc) = 0;
    virtual HRESULT GetFlags(EXPCMDFLAGS* pFlags) = 0;
    virtual HRESULT EnumSubCommands(IEnumExplorerCommand** ppEnum) = 0;

  protected:
    ~IExplorerCommand() = default;
};

class IEnumExplorerCommand : public IUnknown {
  public:
    virtual HRESULT Next(ULONG celt, IExplorerCommand** pUICommand, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumExplorerCommand** ppenum) = 0;

  protected:
    ~IEnumExplorerCommand() = default;
};

}  // namespace platform::com
