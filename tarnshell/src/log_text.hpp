#pragma once
// How identifiers, results and pointers appear in the handler's log lines.

#include <string>

#include "platform/com/types.hpp"

namespace tarnshell {

// 25DD1428-8B64-4B3F-94E5-1A7699B29D4A (upper case, no braces).
std::string guid_text(const platform::com::GUID& guid);
// "None", or Some(<guid_text>).
std::string optional_guid_text(const platform::com::GUID* guid);
// HRESULT(0x80004003)
std::string hresult_text(platform::com::HRESULT hr);
// 0x55d0c0ffee (lower case, no leading zeros).
std::string pointer_text(const void* pointer);

}  // namespace tarnshell
