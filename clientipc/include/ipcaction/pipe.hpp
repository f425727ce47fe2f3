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
using platform::Deadline;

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

// Opens a client connection: retries while the pipe is busy and each wait for a free instance
// (at most the pipe's default 50 ms, and never past the deadline) succeeds. Without a running
// tray program: the file-not-found error, at once. A deadline that passes while the pipe is busy
// ends the connect with the time-out error (the wait's own, or IoErrorKind::TimedOut). A server
// that is not of this user, or cannot be identified, is no tray program of ours: the connection
// is closed with nothing sent and the connect fails with IoCondition::PermissionDenied, whose
// text says why (platform::pipe_open).
std::expected<IpcHandler, IoError> connect_ipc(Deadline deadline = {});

// Encodes `message` and writes all its bytes (interrupted writes repeated; a write of zero
// bytes is the write-zero error). Bytes the peer does not take by the deadline end it with the
// time-out error.
std::expected<void, IoError> write_message(const IpcMessage& message, Connection& connection,
                                           Deadline deadline = {});

// Exactly one read into `buffer`, then decodes from the bytes that read delivered. A decode
// failure is IoErrorKind::InvalidData without text; nothing read by the deadline is the
// time-out error.
std::expected<IpcMessage, IoError> read_message(Connection& connection,
                                                std::span<std::uint8_t> buffer,
                                                Deadline deadline = {});

// write_message, then read_message into `buffer`, both within the one deadline.
std::expected<IpcMessage, IoError> exchange_message(const IpcMessage& message,
                                                    Connection& connection,
                                                    std::span<std::uint8_t> buffer,
                                                    Deadline deadline = {});

// The two halves of send_and_receive, for a caller that must tell a request that was never
// taken whole from a reply that did not come. Either closes the connection when it leaves the
// stream out of step: a request not written whole by the deadline, a reply that did not come by
// the deadline, or one that filled the 2000-byte buffer and did not decode (its rest would be
// read as the next reply). A closed connection stays closed (later reads and writes fail with the
// not-connected error), and the caller opens a new one before its next request.
std::expected<void, IoError> send_request(const IpcMessage& message, Connection& connection,
                                          Deadline deadline = {});
std::expected<IpcMessage, IoError> receive_reply(Connection& connection, Deadline deadline = {});

// send_request, then receive_reply into a fresh zero-filled 2000-byte buffer, within the one
// deadline.
std::expected<IpcMessage, IoError> send_and_receive(const IpcMessage& message,
                                                    Connection& connection, Deadline deadline = {});

}  // namespace ipc
