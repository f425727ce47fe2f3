// Connecting to the pipe and exchanging one message over it.

#include "ipcaction/pipe.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/try.hpp"
#include "ipcaction/encoding.hpp"

namespace ipc {
namespace {

// Messages up to this size are encoded on the stack.
constexpr std::size_t kShortMessage = 512;

// buffer_filled lets receive_reply tell a reply that may have been cut by the buffer from a
// malformed one that arrived whole.
struct ReadOutcome {
    std::expected<IpcMessage, IoError> message;
    bool buffer_filled = false;  // the one read delivered as many bytes as the buffer holds
};

// Makes exactly one read_some and decodes only the bytes it returned, so a message must arrive in
// that single read.
ReadOutcome read_once(Connection& connection, std::span<std::uint8_t> buffer,
                      const Deadline& deadline) {
    auto got = connection.read_some(buffer, deadline);
    if (!got) {
        return {std::unexpected(std::move(got.error())), false};
    }
    auto decoded = decode_message(buffer.first(*got));
    if (!decoded) {
        // A decode failure still reports whether the read filled the buffer, so the caller can
        // decide whether bytes may remain in the pipe.
        return {std::unexpected(IoError::invalid_data()), *got == buffer.size()};
    }
    return {std::move(*decoded), *got == buffer.size()};
}

}  // namespace

std::string diagnostic_text(const IpcHandler& handler) {
    return "IpcHandler { ipc_stream: " + handler.ipc_stream.debug() + " }";
}

std::expected<Listener, IoError> create_listener() {
    return Listener::create(kPipeName);
}

// Retries only while the pipe reports Busy, waiting kDefaultWait or the time left, whichever is
// shorter. With an unbounded deadline it keeps waiting for as long as every instance stays busy.
std::expected<IpcHandler, IoError> connect_ipc(Deadline deadline) {
    for (;;) {
        auto opened = platform::pipe_open(kPipeName);
        if (opened) {
            return IpcHandler{std::move(*opened)};
        }
        if (!opened.error().is(IoCondition::Busy)) {
            return std::unexpected(std::move(opened.error()));
        }
        // Every instance is taken: wait for one to become free, then try again.
        std::chrono::milliseconds wait = kDefaultWait;
        if (deadline.bounded()) {
            const std::chrono::milliseconds left = deadline.left();
            // Zero time left means the deadline has passed, so the loop gives up with timed_out
            // instead of waiting for zero.
            if (left.count() == 0) {
                return std::unexpected(IoError::timed_out());
            }
            wait = std::min(wait, left);
        }
        TARN_TRY(platform::pipe_wait(kPipeName, wait));
    }
}

std::expected<void, IoError> write_message(const IpcMessage& message, Connection& connection,
                                           Deadline deadline) {
    const std::size_t size = message_size(message);
    // Messages of at most 512 bytes go in the stack array and longer ones in the vector. Either
    // way bytes is exactly message_size long, which encode_message_into needs.
    std::array<std::uint8_t, kShortMessage> short_bytes;
    std::vector<std::uint8_t> long_bytes;
    std::span<std::uint8_t> bytes;
    if (size <= short_bytes.size()) {
        bytes = std::span(short_bytes).first(size);
    } else {
        long_bytes.resize(size);
        bytes = long_bytes;
    }
    encode_message_into(message, bytes);
    std::span<const std::uint8_t> left(bytes);
    // write_some may take only part of the bytes, so the loop resends the rest. Interrupted
    // retries, and a zero-byte write is an error so the loop cannot spin.
    while (!left.empty()) {
        auto written = connection.write_some(left, deadline);
        if (!written) {
            if (written.error().is(IoCondition::Interrupted)) {
                continue;
            }
            return std::unexpected(std::move(written.error()));
        }
        if (*written == 0) {
            return std::unexpected(IoError::write_zero());
        }
        left = left.subspan(*written);
    }
    return {};
}

std::expected<IpcMessage, IoError> read_message(Connection& connection,
                                                std::span<std::uint8_t> buffer, Deadline deadline) {
    // buffer_filled is dropped here, so unlike receive_reply a cut or late message does not close
    // the connection.
    return read_once(connection, buffer, deadline).message;
}

std::expected<IpcMessage, IoError> exchange_message(const IpcMessage& message,
                                                    Connection& connection,
                                                    std::span<std::uint8_t> buffer,
                                                    Deadline deadline) {
    // Plain write then read with the caller's buffer. Unlike send_and_receive, it closes nothing
    // on a timeout or a cut reply.
    TARN_TRY(write_message(message, connection, deadline));
    return read_message(connection, buffer, deadline);
}

std::expected<void, IoError> send_request(const IpcMessage& message, Connection& connection,
                                          Deadline deadline) {
    auto written = write_message(message, connection, deadline);
    if (!written && written.error().is(IoCondition::TimedOut)) {
        // Part of the request may be in the pipe: the next request would follow a torn one.
        connection.close();
    }
    return written;
}

std::expected<IpcMessage, IoError> receive_reply(Connection& connection, Deadline deadline) {
    // Replies longer than kReplyBufferSize cannot be decoded from this single read.
    std::array<std::uint8_t, kReplyBufferSize> buffer{};
    ReadOutcome outcome = read_once(connection, buffer, deadline);
    if (!outcome.message) {
        const IoError& error = outcome.message.error();
        const bool late_reply = error.is(IoCondition::TimedOut);
        // A decode failure counts as a cut reply only when the read filled the buffer. A shorter
        // malformed reply leaves the connection open.
        const bool cut_reply = error.kind == IoErrorKind::InvalidData && outcome.buffer_filled;
        if (late_reply || cut_reply) {
            // Whatever is still on its way belongs to this request, not to the next one.
            connection.close();
        }
    }
    return std::move(outcome.message);
}

std::expected<IpcMessage, IoError> send_and_receive(const IpcMessage& message,
                                                    Connection& connection, Deadline deadline) {
    // A failed send returns before any read, and send_request has already closed the connection if
    // the write timed out.
    TARN_TRY(send_request(message, connection, deadline));
    return receive_reply(connection, deadline);
}

}  // namespace ipc
