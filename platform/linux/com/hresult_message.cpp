/*
 * Turns a COM result code into the text of its system message, looking it up in one of two fixed
 * tables and formatting any code it does not know as hex. Codes that carry the NT facility bit are
 * looked up in the NT status table with that bit cleared. All other codes are looked up in the
 * system table as they are.
 */
#include "platform/com/hresult_message.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

namespace platform::com {
namespace {

using Entry = std::pair<std::uint32_t, std::string_view>;

// System messages of the results the menu handler and its host meet.
constexpr std::array<Entry, 16> kSystemMessages{{
    {0x00000000u, "The operation completed successfully."},
    {0x00000001u, "Incorrect function."},
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    {0x8000000Au, "The data necessary to complete this operation is not yet available."},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80070002u, "The system cannot find the file specified."},
    {0x80070005u, "Access is denied."},
    {0x80070006u, "The handle is invalid."},
    {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
    {0x80070057u, "The parameter is incorrect."},
    {0x80040110u, "Class does not support aggregation (or class object is remote)"},
    {0x80040111u, "ClassFactory cannot supply requested class"},
}};

// NT status messages, for results that carry the NT facility bit.
constexpr std::array<Entry, 4> kNtMessages{{
    {0xC0000008u, "An invalid HANDLE was specified."},
    {0xC000000Du, "An invalid parameter was passed to a service or function."},
    {0xC0000017u,
     "{Not Enough Quota} Not enough virtual memory or paging file quota is available to "
     "complete the specified operation."},
    {0xC0000022u,
     "{Access Denied} A process has requested access to an object, but has not been granted "
     "those access rights."},
}};

// A result whose value is 0xD0000022 has this bit set, so it is looked up in kNtMessages as
// 0xC0000022.
constexpr std::uint32_t kNtFacilityBit = 0x10000000u;

// Linear search that returns a pointer to the text of the first entry with a matching code, or
// null when none matches. The pointer points into the constexpr table, so it stays valid for the
// whole program.
template <std::size_t N>
const std::string_view* find(const std::array<Entry, N>& table, std::uint32_t code) {
    for (const auto& entry : table) {
        if (entry.first == code)
            return &entry.second;
    }
    return nullptr;
}

}  // namespace

std::string hresult_message(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    // The facility bit alone picks the table; only the NT lookup has the bit masked off.
    const std::string_view* text = (code & kNtFacilityBit) != 0
                                       ? find(kNtMessages, code & ~kNtFacilityBit)
                                       : find(kSystemMessages, code);
    if (text != nullptr)
        return std::string(*text);
    // "Unknown error 0x" is 16 characters, plus 8 hex digits and the terminator makes 25, which
    // fits in 32. For example, 0x12345678 becomes "Unknown error 0x12345678".
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "Unknown error 0x%08X", code);
    return std::string(buffer.data());
}

}  // namespace platform::com
