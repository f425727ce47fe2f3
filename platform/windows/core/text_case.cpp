#include <windows.h>

#include "base/utf16.hpp"
#include "platform/text_case.hpp"

namespace platform {

// The code point as one or two UTF-16 units, upper-cased by the system with the Unicode default
// casing of the invariant locale (LCMapStringEx, linguistic casing: U+017F and U+0131 become S
// and I); a mapping that changes the number of units is not a simple one and leaves `c`.
char32_t simple_upper_case(char32_t c) {
    char16_t units[2] = {};
    const std::size_t count = base::write_utf16(units, c);
    if (count == 0)
        return c;
    char16_t upper[2] = {};
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING,
                      reinterpret_cast<const wchar_t*>(units), static_cast<int>(count),
                      reinterpret_cast<wchar_t*>(upper), 2, nullptr, nullptr,
                      0) != static_cast<int>(count))
        return c;
    return base::single_code_point(std::u16string_view(upper, count)).value_or(c);
}

}  // namespace platform
