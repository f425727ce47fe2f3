/*
 * Turns bytes into text by copying each well-formed UTF-8 sequence and writing U+FFFD for each
 * ill-formed part. A broken sequence gives one replacement, and the byte that broke it is read
 * again as a new lead.
 */
#include "lossy_text.hpp"

namespace api::detail {

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Length of the sequence and the range of its second byte.
        std::size_t length = 0;
        // Narrowed second-byte bounds reject overlong forms after E0 and F0, surrogates after ED,
        // and code points above U+10FFFF after F4. Any other lead, including C0, C1 and F5 to FF,
        // keeps length 0.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        std::size_t j = i + 1;
        if (length > 0) {
            while (j < i + length && j < bytes.size()) {
                const std::uint8_t b = bytes[j];
                const bool fits = (j == i + 1) ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
                if (!fits)
                    break;
                ++j;
            }
        }
        if (length > 0 && j == i + length) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
        } else {
            out += kReplacement;
        }
        // On a fault, j stops at the offending byte or at the end. For example, E2 82 41 yields
        // one U+FFFD, then 'A'. A lone invalid lead advances one byte.
        i = j;
    }
    return out;
}

}  // namespace api::detail
