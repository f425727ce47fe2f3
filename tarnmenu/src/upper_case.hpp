#pragma once
// Full Unicode upper-casing: the one-to-many mappings (ß to SS, ligatures, Greek with
// ypogegrammeni, ...) from a table of their own, every other character through the C++
// library's wide-character upper-case mapping of the C.UTF-8 locale (its simple mappings).

#include <string>
#include <string_view>

namespace tarnmenu {

std::u32string to_upper_full(std::u32string_view text);

}  // namespace tarnmenu
