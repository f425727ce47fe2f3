#include "base/utf8.hpp"

#include <cstring>

#include "base/ascii.hpp"

namespace base {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What a lead byte allows: the sequence's length and the range of its second byte, which
// rules out overlong forms, surrogates and code points above U+10FFFF. Length 0: the byte
// cannot begin a sequence (a continuation byte, C0, C1, F5 to FF).
struct Sequence {
    std::size_t length = 0;
    std::uint8_t second_min = 0x80;
    std::uint8_t second_max = 0xBF;
    char32_t lead_bits = 0;
};

constexpr Sequence sequence_of(std::uint8_t lead) {
    if (lead < 0x80)
        return {1, 0, 0, lead};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF, lead & 0x1FU};
    if (lead >= 0xE0 && lead <= 0xEF) {
        const std::uint8_t min = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong three-byte forms
        const std::uint8_t max = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        return {3, min, max, lead & 0x0FU};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const std::uint8_t min = lead == 0xF0 ? 0x90 : 0x80;  // no overlong four-byte forms
        const std::uint8_t max = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        return {4, min, max, lead & 0x07U};
    }
    return {};
}

// How many bytes from `at` form the longest start of a well-formed sequence (at most its
// length); equal to the sequence's length when the whole character is there.
std::size_t well_formed_prefix(const std::uint8_t* bytes, std::size_t size, std::size_t at,
                               const Sequence& sequence) {
    if (sequence.length == 0)
        return 0;
    std::size_t n = 1;
    while (n < sequence.length && at + n < size) {
        const std::uint8_t b = bytes[at + n];
        const bool fits =
            n == 1 ? (b >= sequence.second_min && b <= sequence.second_max) : (b & 0xC0U) == 0x80U;
        if (!fits)
            break;
        ++n;
    }
    return n;
}

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    if (is_ascii(bytes))
        return true;  // the common case: plain ASCII texts
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & kHighBits) != 0)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const Sequence sequence = sequence_of(bytes[i]);
        if (sequence.length == 0 ||
            well_formed_prefix(bytes.data(), size, i, sequence) != sequence.length)
            return false;
        i += sequence.length;
    }
    return true;
}

bool is_valid_utf8(std::string_view text) {
    return is_valid_utf8(std::span(bytes_of(text), text.size()));
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    const std::uint8_t* bytes = bytes_of(text);
    const Sequence sequence = sequence_of(bytes[at]);
    if (sequence.length == 0 ||
        well_formed_prefix(bytes, text.size(), at, sequence) != sequence.length)
        return std::nullopt;
    char32_t value = sequence.lead_bits;
    for (std::size_t k = 1; k < sequence.length; ++k)
        value = (value << 6U) | (bytes[at + k] & 0x3FU);
    at += sequence.length;
    return value;
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    if (!for_each_code_point(text, [&](char32_t cp) { out.push_back(cp); }))
        return std::nullopt;
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0U | (cp >> 6U));
        put(0x80U | (cp & 0x3FU));
    } else if (cp < 0x10000) {
        put(0xE0U | (cp >> 12U));
        put(0x80U | ((cp >> 6U) & 0x3FU));
        put(0x80U | (cp & 0x3FU));
    } else {
        put(0xF0U | (cp >> 18U));
        put(0x80U | ((cp >> 12U) & 0x3FU));
        put(0x80U | ((cp >> 6U) & 0x3FU));
        put(0x80U | (cp & 0x3FU));
    }
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text)
        append_utf8(out, cp);
    return out;
}

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Sequence sequence = sequence_of(bytes[i]);
        const std::size_t n = well_formed_prefix(bytes.data(), bytes.size(), i, sequence);
        if (n != 0 && n == sequence.length) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
            i += n;
        } else {
            out += kReplacement;
            i += n == 0 ? 1 : n;
        }
    }
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    return lossy_utf8(std::span(bytes_of(bytes), bytes.size()));
}

}  // namespace base
