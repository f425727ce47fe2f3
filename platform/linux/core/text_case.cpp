/*
 * Maps a code point to its upper case with the wide ctype facet of the C.UTF-8 locale, which is
 * built once. Where that locale is missing, the classic locale is used and only ASCII letters
 * change.
 */
#include "platform/text_case.hpp"

#include <locale>
#include <stdexcept>

namespace platform {
namespace {

const std::ctype<wchar_t>* wide_ctype() {
    // This function-local static is initialized once, even when several threads call it first.
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();  // ASCII mappings only
        }
    }();
    return &std::use_facet<std::ctype<wchar_t>>(locale);
}

}  // namespace

char32_t simple_upper_case(char32_t c) {
    // This guarantees that a 32-bit code point survives the round trip through wchar_t unchanged.
    static_assert(sizeof(wchar_t) == sizeof(char32_t));
    return static_cast<char32_t>(wide_ctype()->toupper(static_cast<wchar_t>(c)));
}

}  // namespace platform
