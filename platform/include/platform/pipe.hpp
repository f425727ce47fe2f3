#pragma once
// The local named pipe: a listener that hands out server connections, and client connections.
// Blocking, byte-stream, one caller's user only. On Linux a pipe named N is the Unix-domain
// stream socket $XDG_RUNTIME_DIR/N, or /tmp/tarnfield-<uid>/N when that variable is unset.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// One end of a pipe connection. Move-only; closes its handle when destroyed.
class PipeConnection {
  public:
    enum class End { Server, Client };

    PipeConnection() = default;
    PipeConnection(int handle, End end) : handle_(handle), end_(end) {}
    PipeConnection(PipeConnection&& other) noexcept;
    PipeConnection& operator=(PipeConnection&& other) noexcept;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;
    ~PipeConnection();

    bool is_open() const { return handle_ >= 0; }
    End end() const { return end_; }
    // The system's handle, for the platform layer and platform tests.
    int native_handle() const { return handle_; }
    // One-line diagnostic form: PipeConnection { handle: 5, end: Client }
    std::string debug() const;

    // One read of at most buffer.size() bytes. A peer that has closed gives
    // IoCondition::BrokenPipe. With a timeout, a read that gets nothing in time fails with
    // IoErrorKind::TimedOut.
    std::expected<std::size_t, IoError> read_some(
        std::span<std::uint8_t> buffer,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // One write call; returns how many bytes the system took (may be fewer than asked).
    // An interrupted call fails with IoCondition::Interrupted for the caller to repeat.
    std::expected<std::size_t, IoError> write_some(std::span<const std::uint8_t> bytes);

    // Server end: flush, disconnect, close; client end: close. Failures are ignored.
    void close();

  private:
    int handle_ = -1;
    End end_ = End::Client;
    std::chrono::milliseconds receive_timeout_{0};  // the bound set on the handle; 0: none
};

// The server side of a pipe: the first instance is created exclusively.
class PipeListener {
  public:
    // How many connected clients may wait for accept before a client open reads as busy.
    static constexpr int kDefaultBacklog = 128;

    // Creates the listener of pipe `name`. Fails (address in use) while another live listener
    // of that name exists; a socket left behind by a crashed process does not block it.
    static std::expected<PipeListener, IoError> create(std::string_view name,
                                                       int backlog = kDefaultBacklog);

    PipeListener(PipeListener&&) noexcept;
    PipeListener& operator=(PipeListener&&) noexcept;
    ~PipeListener();

    // Waits for the next client of this user and returns its server connection. Peers of other
    // users are closed before a byte is read and the wait goes on. One caller at a time.
    std::expected<PipeConnection, IoError> accept();

    // Closes the listener; the socket file is removed.
    void close();

  private:
    struct State;
    explicit PipeListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// One attempt to open a client connection to pipe `name`. No listener: IoCondition::NotFound.
// Every instance taken: IoCondition::Busy.
std::expected<PipeConnection, IoError> pipe_open(std::string_view name);

// Waits at most `timeout` for an instance of pipe `name` to become free. Fails with the
// time-out error when none did, or with file-not-found when the pipe is gone. On Linux the wait
// is a bounded connect that is closed at once: the listener accepts a connection that ends
// without a byte.
std::expected<void, IoError> pipe_wait(std::string_view name, std::chrono::milliseconds timeout);

// The file-system path of pipe `name` (creating its private folder when needed).
std::expected<std::string, IoError> pipe_path(std::string_view name);

}  // namespace platform
