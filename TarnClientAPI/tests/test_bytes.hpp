#pragma once
// Helpers shared by the client-API tests.

#include <cstdint>
#include <span>
#include <string_view>

namespace api::test {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace api::test
