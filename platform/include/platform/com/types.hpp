#pragma once
// Basic COM types and the constants the menu handler and its host use. Values are those of the
// published interface descriptions.
//
// Names are chosen so that they never meet a platform SDK's macros, which ignore namespaces:
// constants are the platform's names in lower case (S_OK is s_ok, E_POINTER e_pointer,
// ECS_HIDDEN ecs_hidden, SFGAO_FOLDER sfgao_folder), the BOOL values are bool_true and
// bool_false, the identifier references are RefIid, RefClsid, RefGuid and RefPropertyKey
// (REFIID and its kin are macros there), and the result tests are succeeded() and failed().
// Types that the SDKs declare as types keep the platform's names.

#include <cstdint>

namespace platform::com {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

inline constexpr BOOL bool_true = 1;
inline constexpr BOOL bool_false = 0;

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
using RefIid = const IID*;
using RefClsid = const CLSID*;
using RefGuid = const GUID*;

constexpr HRESULT make_hresult(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

inline constexpr HRESULT s_ok = 0;
inline constexpr HRESULT s_false = 1;
inline constexpr HRESULT e_notimpl = make_hresult(0x80004001u);
inline constexpr HRESULT e_nointerface = make_hresult(0x80004002u);
inline constexpr HRESULT e_pointer = make_hresult(0x80004003u);
inline constexpr HRESULT e_abort = make_hresult(0x80004004u);
inline constexpr HRESULT e_fail = make_hresult(0x80004005u);
inline constexpr HRESULT e_pending = make_hresult(0x8000000Au);
inline constexpr HRESULT e_unexpected = make_hresult(0x8000FFFFu);
inline constexpr HRESULT e_accessdenied = make_hresult(0x80070005u);
inline constexpr HRESULT e_handle = make_hresult(0x80070006u);
inline constexpr HRESULT e_outofmemory = make_hresult(0x8007000Eu);
inline constexpr HRESULT e_invalidarg = make_hresult(0x80070057u);
inline constexpr HRESULT class_e_noaggregation = make_hresult(0x80040110u);
inline constexpr HRESULT class_e_classnotavailable = make_hresult(0x80040111u);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
inline constexpr HRESULT e_file_not_found = make_hresult(0x80070002u);

constexpr bool succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool failed(HRESULT hr) {
    return hr < 0;
}

// IExplorerCommand states (EXPCMDSTATE) and flags (EXPCMDFLAGS).
using EXPCMDSTATE = DWORD;
inline constexpr EXPCMDSTATE ecs_enabled = 0x0;
inline constexpr EXPCMDSTATE ecs_disabled = 0x1;
inline constexpr EXPCMDSTATE ecs_hidden = 0x2;
inline constexpr EXPCMDSTATE ecs_checkbox = 0x4;
inline constexpr EXPCMDSTATE ecs_checked = 0x8;
inline constexpr EXPCMDSTATE ecs_radiocheck = 0x10;

using EXPCMDFLAGS = DWORD;
inline constexpr EXPCMDFLAGS ecf_default = 0x0;
inline constexpr EXPCMDFLAGS ecf_hassubcommands = 0x1;
inline constexpr EXPCMDFLAGS ecf_hassplitbutton = 0x2;
inline constexpr EXPCMDFLAGS ecf_hidelabel = 0x4;
inline constexpr EXPCMDFLAGS ecf_isseparator = 0x8;
inline constexpr EXPCMDFLAGS ecf_hasluashield = 0x10;
inline constexpr EXPCMDFLAGS ecf_separatorbefore = 0x20;
inline constexpr EXPCMDFLAGS ecf_separatorafter = 0x40;
inline constexpr EXPCMDFLAGS ecf_isdropdown = 0x80;
inline constexpr EXPCMDFLAGS ecf_toggleable = 0x100;
inline constexpr EXPCMDFLAGS ecf_automenuicons = 0x200;

// Shell item display names (SIGDN).
using SIGDN = std::uint32_t;
inline constexpr SIGDN sigdn_normaldisplay = 0x00000000;
inline constexpr SIGDN sigdn_parentrelativeparsing = 0x80018001;
inline constexpr SIGDN sigdn_desktopabsoluteparsing = 0x80028000;
inline constexpr SIGDN sigdn_parentrelativeediting = 0x80031001;
inline constexpr SIGDN sigdn_desktopabsoluteediting = 0x8004C000;
inline constexpr SIGDN sigdn_filesyspath = 0x80058000;
inline constexpr SIGDN sigdn_url = 0x80068000;

// Shell item attributes.
using SFGAOF = std::uint32_t;
inline constexpr SFGAOF sfgao_folder = 0x20000000;
inline constexpr SFGAOF sfgao_filesystem = 0x40000000;

using SIATTRIBFLAGS = std::uint32_t;
inline constexpr SIATTRIBFLAGS siattribflags_and = 0x1;
inline constexpr SIATTRIBFLAGS siattribflags_or = 0x2;
inline constexpr SIATTRIBFLAGS siattribflags_appcompat = 0x3;

using SICHINTF = std::uint32_t;
using GETPROPERTYSTOREFLAGS = std::uint32_t;

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid = 0;
};
using RefPropertyKey = const PROPERTYKEY*;

// Windows Runtime string handle and trust level, as IInspectable hands them out.
struct HSTRING__;
using HSTRING = HSTRING__*;
enum TrustLevel : std::int32_t { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 };

}  // namespace platform::com
