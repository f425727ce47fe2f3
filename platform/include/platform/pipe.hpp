#pragma once
// The local named pipe: a listener that hands out server connections, and client connections.
// Byte-stream, one caller's user only. On Linux a pipe named N is the Unix-domain stream socket
// $XDG_RUNTIME_DIR/N, or /tmp/tarnfield-<uid>/N when that variable is unset. On Windows it is
// the named pipe \\.\pipe\N: byte-mode instances made with PIPE_REJECT_REMOTE_CLIENTS and a
// security descriptor that names the creating user as owner and lets in only that user (and the
// system); server ends are synchronous handles, client ends are opened for overlapped I/O so that
// a client's reads and writes can be bounded by a deadline without a thread of their own. A
// client opens a connection only to a server of its own user (pipe_open).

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

#include "platform/deadline.hpp"
#include "platform/io_error.hpp"
#include "platform/native_handle.hpp"

namespace platform {

// One end of a pipe connection. Move-only; closes its handle when destroyed.
class PipeConnection {
  public:
    enum class End { Server, Client };

    PipeConnection() = default;
    PipeConnection(NativeHandle handle, End end) : handle_(handle), end_(end) {}
    PipeConnection(PipeConnection&& other) noexcept;
    PipeConnection& operator=(PipeConnection&& other) noexcept;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;
    ~PipeConnection();

    bool is_open() const { return handle_ >= 0; }
    End end() const { return end_; }
    // The system's handle, for the platform layer and platform tests.
    NativeHandle native_handle() const { return handle_; }
    // One-line diagnostic form: PipeConnection { handle: 5, end: Client }
    std::string debug() const;

    // One read of at most buffer.size() bytes. A peer that has closed gives
    // IoCondition::BrokenPipe. A read that gets nothing by the deadline fails with
    // IoErrorKind::TimedOut. On Windows a bounded read of a server end (a synchronous handle,
    // which the tray program never bounds) polls; a client end waits for its overlapped read.
    std::expected<std::size_t, IoError> read_some(std::span<std::uint8_t> buffer,
                                                  Deadline deadline = {});
    // One write; returns how many bytes the system took (may be fewer than asked). An
    // interrupted call fails with IoCondition::Interrupted for the caller to repeat. A write
    // that the peer does not take by the deadline (it does not read, and the pipe's buffer is
    // full) fails with IoErrorKind::TimedOut; bytes of it may have been taken, so the stream is
    // then out of step and the caller closes the connection. Only client ends are bounded.
    std::expected<std::size_t, IoError> write_some(std::span<const std::uint8_t> bytes,
                                                   Deadline deadline = {});

    // Server end: flush, disconnect, close; client end: close. Failures are ignored.
    void close();

    // Windows: what a client end's reads and writes run on (its OVERLAPPED, event and bytes),
    // made on first use. Defined by the Windows pipe.cpp only.
    struct ClientIo;

  private:
    std::expected<ClientIo*, IoError> client_io();

    NativeHandle handle_ = kInvalidHandle;
    End end_ = End::Client;
    std::chrono::milliseconds receive_timeout_{0};  // Linux: the bound set on the socket; 0: none
    ClientIo* client_io_ = nullptr;                 // Windows: owned; see ClientIo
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
    // users never reach it: on Linux they are closed before a byte is read and the wait goes
    // on; on Windows the instances' security descriptor refuses their open. One caller at a
    // time.
    std::expected<PipeConnection, IoError> accept();

    // Closes the listener; the socket file is removed.
    void close();

  private:
    struct State;
    explicit PipeListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// One attempt to open a client connection to pipe `name`. No listener: IoCondition::NotFound.
// Every instance taken: IoCondition::Busy. Before the connection is handed out, and so before a
// byte can be written, its server end is checked to be this process's user's: on Linux the
// listener's uid (SO_PEERCRED) must be our effective uid; on Windows the owner of the server's
// instance must be our token's user SID (the listener of this layer names it; another user cannot
// make our SID its pipe's owner), and its mandatory label must not be below medium integrity (a
// sandboxed program of our user can name our SID, not raise its label). A server of another
// user, one below medium integrity, or one that cannot be identified, fails with
// IoCondition::PermissionDenied (IoErrorKind::PermissionDenied, its text saying why)
// and the connection is closed unused. On Windows the client also lets the server identify it
// and no more (SECURITY_IDENTIFICATION), so a program that took the pipe's name cannot act as it.
std::expected<PipeConnection, IoError> pipe_open(std::string_view name);

// Waits at most `timeout` (at least 1 ms) for an instance of pipe `name` to become free. Fails
// with the time-out error when none did (IoCondition::TimedOut; ERROR_SEM_TIMEOUT on Windows), or
// with file-not-found when the pipe is gone. On Windows the time is always handed to
// WaitNamedPipeW in milliseconds, never as NMPWAIT_USE_DEFAULT_WAIT: the default time-out is
// whatever the pipe's creator chose, and a program that took the pipe's name could make it as
// long as it likes. On Linux the wait is a bounded connect that is closed at once: the listener
// accepts a connection that ends without a byte.
std::expected<void, IoError> pipe_wait(std::string_view name, std::chrono::milliseconds timeout);

// The file-system path of pipe `name` (creating its private folder when needed).
std::expected<std::string, IoError> pipe_path(std::string_view name);

}  // namespace platform
