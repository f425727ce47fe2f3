#pragma once
// Basic COM types and the constants the menu handler and its host use. Values are those of the
// published interface descriptions.

#include <cstdint>

namespace platform::com {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A 128-bit class or interface identifier, laid out as the platform lays it out.
struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
// Identifiers are passed by address, so that a missing one can be told apart.
using REFIID = const IID*;
using REFCLSID = const CLSID*;
using REFGUID = const GUID*;

constexpr HRESULT make_hresult(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = make_hresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = make_hresult(0x80004002u);
inline constexpr HRESULT E_POINTER = make_hresult(0x80004003u);
inline constexpr HRESULT E_ABORT = make_hresult(0x80004004u);
inline constexpr HRESULT E_FAIL = make_hresult(0x80004005u);
inline constexpr HRESULT E_PENDING = make_hresult(0x8000000Au);
inline constexpr HRESULT E_UNEXPECTED = make_hresult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = make_hresult(0x80070005u);
inline constexpr HRESULT E_HANDLE = make_hresult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = make_hresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = make_hresult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = make_hresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = make_hresult(0x80040111u);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
inline constexpr HRESULT E_FILE_NOT_FOUND = make_hresult(0x80070002u);

constexpr bool succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool failed(HRESULT hr) {
    return hr < 0;
}

// IExplorerCommand states (EXPCMDSTATE) and flags (EXPCMDFLAGS).
using EXPCMDSTATE = DWORD;
inline constexpr EXPCMDSTATE ECS_ENABLED = 0x0;
inline constexpr EXPCMDSTATE ECS_DISABLED = 0x1;
inline constexpr EXPCMDSTATE ECS_HIDDEN = 0x2;
inline constexpr EXPCMDSTATE ECS_CHECKBOX = 0x4;
inline constexpr EXPCMDSTATE ECS_CHECKED = 0x8;
inline constexpr EXPCMDSTATE ECS_RADIOCHECK = 0x10;

using EXPCMDFLAGS = DWORD;
inline constexpr EXPCMDFLAGS ECF_DEFAULT = 0x0;
inline constexpr EXPCMDFLAGS ECF_HASSUBCOMMANDS = 0x1;
inline constexpr EXPCMDFLAGS ECF_HASSPLITBUTTON = 0x2;
inline constexpr EXPCMDFLAGS ECF_HIDELABEL = 0x4;
inline constexpr EXPCMDFLAGS ECF_ISSEPARATOR = 0x8;
inline constexpr EXPCMDFLAGS ECF_HASLUASHIELD = 0x10;
inline constexpr EXPCMDFLAGS ECF_SEPARATORBEFORE = 0x20;
inline constexpr EXPCMDFLAGS ECF_SEPARATORAFTER = 0x40;
inline constexpr EXPCMDFLAGS ECF_ISDROPDOWN = 0x80;
inline constexpr EXPCMDFLAGS ECF_TOGGLEABLE = 0x100;
inline constexpr EXPCMDFLAGS ECF_AUTOMENUICONS = 0x200;

// Shell item display names (SIGDN).
using SIGDN = std::uint32_t;
inline constexpr SIGDN SIGDN_NORMALDISPLAY = 0x00000000;
inline constexpr SIGDN SIGDN_PARENTRELATIVEPARSING = 0x80018001;
inline constexpr SIGDN SIGDN_DESKTOPABSOLUTEPARSING = 0x80028000;
inline constexpr SIGDN SIGDN_PARENTRELATIVEEDITING = 0x80031001;
inline constexpr SIGDN SIGDN_DESKTOPABSOLUTEEDITING = 0x8004C000;
inline constexpr SIGDN SIGDN_FILESYSPATH = 0x80058000;
inline constexpr SIGDN SIGDN_URL = 0x80068000;

// Shell item attributes.
using SFGAOF = std::uint32_t;
inline constexpr SFGAOF SFGAO_FOLDER = 0x20000000;
inline constexpr SFGAOF SFGAO_FILESYSTEM = 0x40000000;

using SIATTRIBFLAGS = std::uint32_t;
inline constexpr SIATTRIBFLAGS SIATTRIBFLAGS_AND = 0x1;
inline constexpr SIATTRIBFLAGS SIATTRIBFLAGS_OR = 0x2;
inline constexpr SIATTRIBFLAGS SIATTRIBFLAGS_APPCOMPAT = 0x3;

using SICHINTF = std::uint32_t;
using GETPROPERTYSTOREFLAGS = std::uint32_t;

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid = 0;
};
using REFPROPERTYKEY = const PROPERTYKEY*;

// Windows Runtime string handle and trust level, as IInspectable hands them out.
struct HSTRING__;
using HSTRING = HSTRING__*;
enum TrustLevel : std::int32_t { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 };

}  // namespace platform::com
