#include "log_text.hpp"

#include <cstdint>

namespace tarnshell {
namespace {

// Appends the `digits` lowest hexadecimal digits of `value`, most significant first. The file
// manager waits while these lines are made, so they are written by hand, not through printf.
void append_hex(std::string& out, std::uint64_t value, int digits, bool upper = true) {
    const char* const alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(alphabet[(value >> shift) & 0xF]);
}

}  // namespace

std::string guid_text(const platform::com::GUID& guid) {
    std::string out;
    out.reserve(36);
    append_hex(out, guid.data1, 8);
    out.push_back('-');
    append_hex(out, guid.data2, 4);
    out.push_back('-');
    append_hex(out, guid.data3, 4);
    out.push_back('-');
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            out.push_back('-');
        append_hex(out, guid.data4[i], 2);
    }
    return out;
}

std::string optional_guid_text(const platform::com::GUID* guid) {
    return guid == nullptr ? std::string("None") : "Some(" + guid_text(*guid) + ")";
}

std::string hresult_text(platform::com::HRESULT hr) {
    std::string out = "HRESULT(0x";
    append_hex(out, static_cast<std::uint32_t>(hr), 8);
    out.push_back(')');
    return out;
}

std::string pointer_text(const void* pointer) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    int digits = 1;
    while (digits < 16 && (value >> (digits * 4)) != 0)
        ++digits;
    std::string out = "0x";
    append_hex(out, value, digits, /*upper=*/false);
    return out;
}

}  // namespace tarnshell
