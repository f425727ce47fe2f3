#pragma once
// Bytes shown as text: UTF-8 kept, each maximal ill-formed part replaced by U+FFFD.

#include <cstdint>
#include <span>
#include <string>

namespace api::detail {

std::string lossy_utf8(std::span<const std::uint8_t> bytes);

}  // namespace api::detail
