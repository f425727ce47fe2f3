#pragma once
// The binary encoding of a message: little-endian fixed-width integers, texts and lists
// prefixed by their 64-bit count, no framing of its own.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ipcaction/message.hpp"

namespace ipc {

enum class DecodeError { UnexpectedEnd, InvalidKind, InvalidText, InvalidBool };

// Exact encoded size of `message` in bytes.
std::size_t message_size(const IpcMessage& message);

// Encodes into a buffer reserved once at the exact size.
std::vector<std::uint8_t> encode_message(const IpcMessage& message);

// Encodes into `out`, which holds exactly message_size(message) bytes.
void encode_message_into(const IpcMessage& message, std::span<std::uint8_t> out);

// Decodes one message from the front of `bytes`; bytes after it are ignored.
std::expected<IpcMessage, DecodeError> decode_message(std::span<const std::uint8_t> bytes);

}  // namespace ipc
