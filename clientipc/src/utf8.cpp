#include "utf8.hpp"

#include <cstring>

namespace ipc::detail {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool is_continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// True when no byte has its high bit set; a plain loop the compiler turns into vector code.
bool is_ascii(const std::uint8_t* bytes, std::size_t size) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < size; ++i) {
        any = static_cast<std::uint8_t>(any | bytes[i]);
    }
    return any < 0x80;
}

}  // namespace

bool is_valid_utf8(const std::uint8_t* bytes, std::size_t size) {
    if (is_ascii(bytes, size)) {
        return true;  // the common case: plain ASCII texts
    }
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & kHighBits) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= size) {
            break;
        }
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t second_min = 0x80;
        std::uint8_t second_max = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                second_min = 0xA0;  // no overlong three-byte forms
            } else if (lead == 0xED) {
                second_max = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                second_min = 0x90;  // no overlong four-byte forms
            } else if (lead == 0xF4) {
                second_max = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            return false;  // a stray continuation byte, C0, C1 or F5..FF
        }
        if (size - i < length) {
            return false;
        }
        const std::uint8_t second = bytes[i + 1];
        if (second < second_min || second > second_max) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (!is_continuation(bytes[i + k])) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace ipc::detail
