#include "log_text.hpp"

#include <cstdint>

namespace tarnshell {
namespace {

// Appends the `digits` lowest hexadecimal digits of `value`, most significant first.
template <std::size_t N>
void append_hex(InlineText<N>& out, std::uint64_t value, int digits, bool upper = true) {
    const char* const alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(alphabet[(value >> shift) & 0xF]);
}

// How many hexadecimal digits show `value` without leading zeros, but at least `min_digits`.
int digit_count(std::uint64_t value, int min_digits) {
    int digits = min_digits;
    while (digits < 16 && (value >> (digits * 4)) != 0)
        ++digits;
    return digits;
}

template <std::size_t N>
void append_guid(InlineText<N>& out, const platform::com::GUID& guid) {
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
}

}  // namespace

InlineText<36> guid_text(const platform::com::GUID& guid) {
    InlineText<36> out;
    append_guid(out, guid);
    return out;
}

InlineText<42> optional_guid_text(const platform::com::GUID* guid) {
    InlineText<42> out;
    if (guid == nullptr) {
        out.append("None");
        return out;
    }
    out.append("Some(");
    append_guid(out, *guid);
    out.push_back(')');
    return out;
}

InlineText<19> hresult_text(platform::com::HRESULT hr) {
    InlineText<19> out;
    out.append("HRESULT(0x");
    append_hex(out, static_cast<std::uint32_t>(hr), 8);
    out.push_back(')');
    return out;
}

InlineText<18> pointer_text(const void* pointer) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    InlineText<18> out;
    out.append("0x");
    append_hex(out, value, digit_count(value, 1), /*upper=*/false);
    return out;
}

InlineText<8> hex_text(std::uint32_t value, int min_digits) {
    InlineText<8> out;
    append_hex(out, value, digit_count(value, min_digits), /*upper=*/false);
    return out;
}

}  // namespace tarnshell
