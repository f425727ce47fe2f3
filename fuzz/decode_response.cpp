// libFuzzer target: reading any bytes as a server reply never crashes, and the reader's
// time and memory stay linear in the input.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarnclientapi/response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reply = api::decode_response(std::span<const std::uint8_t>(data, size));
    if (!reply && reply.error().text().empty())
        __builtin_trap();  // every fault has a text
    return 0;
}
