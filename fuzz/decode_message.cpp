// Decodes arbitrary bytes as a message. A message that decodes must re-encode, at exactly
// message_size bytes, to the very bytes it was decoded from (the encoding has one form per
// message), and those bytes decode to the same message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "ipcaction/encoding.hpp"
#include "ipcaction/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = ipc::decode_message(std::span<const std::uint8_t>(data, size));
    if (!decoded) {
        return 0;
    }
    const std::vector<std::uint8_t> encoded = ipc::encode_message(*decoded);
    if (encoded.size() != ipc::message_size(*decoded) || encoded.size() > size ||
        !std::equal(encoded.begin(), encoded.end(), data)) {
        std::abort();
    }
    const auto again = ipc::decode_message(encoded);
    if (!again || *again != *decoded) {
        std::abort();
    }
    // The diagnostic text must cope with whatever decoded.
    (void)ipc::diagnostic_text(*decoded);
    return 0;
}
