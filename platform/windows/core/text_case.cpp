#include <windows.h>

#include "platform/text_case.hpp"

namespace platform {

// The code point as one or two UTF-16 units, upper-cased by the system with the Unicode default
// casing of the invariant locale (LCMapStringEx, linguistic casing: U+017F and U+0131 become S
// and I); a mapping that changes the number of units is not a simple one and leaves `c`.
char32_t simple_upper_case(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return c;
    wchar_t units[2] = {};
    DWORD count = 1;
    if (c < 0x10000) {
        units[0] = static_cast<wchar_t>(c);
    } else {
        const char32_t v = c - 0x10000;
        units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        count = 2;
    }
    wchar_t upper[2] = {};
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, units,
                      static_cast<int>(count), upper, 2, nullptr, nullptr,
                      0) != static_cast<int>(count))
        return c;
    units[0] = upper[0];
    units[1] = upper[1];
    if (count == 1)
        return (units[0] >= 0xD800 && units[0] <= 0xDFFF) ? c : units[0];
    if (units[0] < 0xD800 || units[0] > 0xDBFF || units[1] < 0xDC00 || units[1] > 0xDFFF)
        return c;
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(units[1]) - 0xDC00);
}

}  // namespace platform
