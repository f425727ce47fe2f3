#pragma once
// Strict UTF-8 validation: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <cstdint>

namespace ipc::detail {

bool is_valid_utf8(const std::uint8_t* bytes, std::size_t size);

}  // namespace ipc::detail
