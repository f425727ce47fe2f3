#pragma once
// The pipe TarnClient: connecting, and writing and reading one message.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipcaction/message.hpp"
#include "platform/io_error.hpp"
#include "platform/pipe.hpp"

namespace ipc {

using platform::IoCondition;
using platform::IoError;
using platform::IoErrorKind;
using Connection = platform::PipeConnection;
using Listener = platform::PipeListener;
using Timeout = std::optional<std::chrono::milliseconds>;

inline constexpr std::string_view kPipeName = "TarnClient";
inline constexpr std::size_t kRequestBufferSize = 4096;       // the tray program's read buffer
inline constexpr std::size_t kReplyBufferSize = 2000;         // the handler's read buffer
inline constexpr std::chrono::milliseconds kDefaultWait{50};  // the pipe's default time-out

// The handler's connection to the tray program.
struct IpcHandler {
    Connection ipc_stream;
};
std::string diagnostic_text(const IpcHandler& handler);

// Creates the listener of the pipe TarnClient (first instance, exclusive).
std::expected<Listener, IoError> create_listener();

// Opens a client connection: retries while the pipe is busy and each 50 ms wait succeeds.
// Without a running tray program: the file-not-found error, at once.
std::expected<IpcHandler, IoError> connect_ipc();

// Encodes `message` and writes all its bytes (interrupted writes repeated; a write of zero
// bytes is the write-zero error).
std::expected<void, IoError> write_message(const IpcMessage& message, Connection& connection);

// Exactly one read into `buffer`, then decodes from the bytes that read delivered. A decode
// failure is IoErrorKind::InvalidData without text.
std::expected<IpcMessage, IoError> read_message(Connection& connection,
                                                std::span<std::uint8_t> buffer,
                                                Timeout timeout = std::nullopt);

// write_message, then read_message into `buffer`.
std::expected<IpcMessage, IoError> exchange_message(const IpcMessage& message,
                                                    Connection& connection,
                                                    std::span<std::uint8_t> buffer,
                                                    Timeout timeout = std::nullopt);

// exchange_message with a fresh zero-filled 2000-byte buffer. A reply that cannot be read whole
// (the wait ran out, or the read filled the buffer and did not decode) leaves bytes in the
// pipe that belong to no later request, so the connection is closed: it stays closed (later
// reads and writes fail with the not-connected error), and the caller opens a new one before its
// next request.
std::expected<IpcMessage, IoError> send_and_receive(const IpcMessage& message,
                                                    Connection& connection,
                                                    Timeout timeout = std::nullopt);

}  // namespace ipc
