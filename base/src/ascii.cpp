#include "base/ascii.hpp"

#include <cstring>

namespace base {

std::string to_ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = to_ascii_upper(c);
    return out;
}

bool equal_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_ascii_lower(a[i]) != to_ascii_lower(b[i]))
            return false;
    }
    return true;
}

bool is_ascii(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t any = 0;
    std::size_t i = 0;
    // Four words per step keep the loop short.
    for (; i + 32 <= bytes.size(); i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, bytes.data() + i, sizeof words);
        any |= words[0] | words[1] | words[2] | words[3];
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        any |= word;
    }
    for (; i < bytes.size(); ++i)
        any |= bytes[i];
    return (any & kHighBits) == 0;
}

}  // namespace base
