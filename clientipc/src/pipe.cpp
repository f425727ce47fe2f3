// Connecting to the pipe and exchanging one message over it.

#include "ipcaction/pipe.hpp"

#include <vector>

#include "ipcaction/encoding.hpp"

namespace ipc {
namespace {

struct ReadOutcome {
    std::expected<IpcMessage, IoError> message;
    bool buffer_filled = false;  // the one read delivered as many bytes as the buffer holds
};

ReadOutcome read_once(Connection& connection, std::span<std::uint8_t> buffer, Timeout timeout) {
    auto got = connection.read_some(buffer, timeout);
    if (!got) {
        return {std::unexpected(std::move(got.error())), false};
    }
    auto decoded = decode_message(buffer.first(*got));
    if (!decoded) {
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

std::expected<IpcHandler, IoError> connect_ipc() {
    for (;;) {
        auto opened = platform::pipe_open(kPipeName);
        if (opened) {
            return IpcHandler{std::move(*opened)};
        }
        if (!opened.error().is(IoCondition::Busy)) {
            return std::unexpected(std::move(opened.error()));
        }
        // Every instance is taken: wait for one to become free, then try again.
        if (auto waited = platform::pipe_wait(kPipeName, kDefaultWait); !waited) {
            return std::unexpected(std::move(waited.error()));
        }
    }
}

std::expected<void, IoError> write_message(const IpcMessage& message, Connection& connection) {
    const std::vector<std::uint8_t> bytes = encode_message(message);
    std::span<const std::uint8_t> left(bytes);
    while (!left.empty()) {
        auto written = connection.write_some(left);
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
                                                std::span<std::uint8_t> buffer, Timeout timeout) {
    return read_once(connection, buffer, timeout).message;
}

std::expected<IpcMessage, IoError> exchange_message(const IpcMessage& message,
                                                    Connection& connection,
                                                    std::span<std::uint8_t> buffer,
                                                    Timeout timeout) {
    if (auto written = write_message(message, connection); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return read_message(connection, buffer, timeout);
}

std::expected<IpcMessage, IoError> send_and_receive(const IpcMessage& message,
                                                    Connection& connection, Timeout timeout) {
    std::vector<std::uint8_t> buffer(kReplyBufferSize, 0);
    if (auto written = write_message(message, connection); !written) {
        return std::unexpected(std::move(written.error()));
    }
    ReadOutcome outcome = read_once(connection, buffer, timeout);
    if (!outcome.message) {
        const IoError& error = outcome.message.error();
        const bool late_reply = error.is(IoCondition::TimedOut);
        const bool cut_reply = error.kind == IoErrorKind::InvalidData && outcome.buffer_filled;
        if (late_reply || cut_reply) {
            // Whatever is still on its way belongs to this request, not to the next one.
            connection.close();
        }
    }
    return std::move(outcome.message);
}

}  // namespace ipc
