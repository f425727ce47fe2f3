// The local named pipe on Windows: \\.\pipe\<name>, byte-mode instances.
//
// Server instances: PIPE_ACCESS_DUPLEX (the listener's first one also
// FILE_FLAG_FIRST_PIPE_INSTANCE), synchronous, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
// PIPE_REJECT_REMOTE_CLIENTS, unlimited instances, 512-byte buffers and a 50 ms default
// time-out. Only this process's user is let in, and the system decides it: every instance is
// made with a security descriptor whose DACL allows this user and LocalSystem and nobody else,
// so another user's open fails with access denied, while an elevated program of the same user
// (whose token the server could not even open to compare) connects like any other. The same
// descriptor names this user (the token's user SID) as the instance's owner: by default an
// elevated administrator's objects are owned by the Administrators group, and clients check the
// owner.
//
// Clients open the pipe with CreateFileW for reading and writing, OPEN_EXISTING, overlapped, and
// with SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION: a server may learn who the client is but
// cannot act as it. Pipe names are one namespace for every user of the machine, so before the
// connection is handed out its server is checked (server_check.hpp): the owner of the server's
// instance, read from the client handle, must be this process's user SID, and its mandatory
// label not below medium integrity. (The server process's token, through
// GetNamedPipeServerProcessId, would need that process opened by id, which may be gone and
// reused, or not openable across sessions and integrity levels.)
//
// Each read and write of a client goes through the connection's own I/O block (an OVERLAPPED,
// its event and a copy of the bytes), waited for up to the caller's deadline, and on time-out
// cancelled. The system finishes a cancelled pipe operation at once, but nothing promises it:
// the wait for the cancel is bounded by a short grace, and an operation that its OVERLAPPED does
// not show ended then leaves the connection dead, its block left to the system for good
// (client_io.hpp). No thread of its own, no polling.
//
// Server ends stay synchronous; the tray program never bounds their reads. A bounded read of a
// server end (a test's stand-in that must notice its own stop) asks PeekNamedPipe.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "client_io.hpp"
#include "platform/pipe.hpp"
#include "server_check.hpp"
#include "user_sid.hpp"
#include "wide.hpp"

namespace platform {
namespace {

using win::from_handle;
using win::last_error;
using win::to_handle;

constexpr DWORD kBufferSize = 512;
constexpr DWORD kDefaultTimeoutMs = 50;
// The most bytes of one client read or write: the copy that the connection's I/O block holds.
constexpr std::size_t kClientChunk = 64 * 1024;

std::string full_path(std::string_view name) {
    return "\\\\.\\pipe\\" + std::string(name);
}

std::expected<std::wstring, IoError> wide_path(std::string_view name) {
    auto path = win::widen(full_path(name));
    if (!path)
        return std::unexpected(IoError::os(ERROR_INVALID_NAME));
    return std::move(*path);
}

HANDLE create_instance(const std::wstring& path, bool first, SECURITY_ATTRIBUTES* security) {
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipe_mode =
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    return CreateNamedPipeW(path.c_str(), open_mode, pipe_mode, PIPE_UNLIMITED_INSTANCES,
                            kBufferSize, kBufferSize, kDefaultTimeoutMs, security);
}

// How many bytes wait to be read, or the pipe's error (broken pipe once the peer has gone).
std::expected<DWORD, IoError> bytes_waiting(HANDLE handle) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr))
        return std::unexpected(last_error());
    return available;
}

// A synchronous handle's bounded read: waits until bytes can be read without blocking, or fails
// with the time-out once the deadline has passed.
std::expected<void, IoError> poll_readable(HANDLE handle, const Deadline& deadline) {
    for (;;) {
        if (TARN_TRY(bytes_waiting(handle)) > 0)
            return {};
        if (deadline.passed())
            return std::unexpected(IoError::timed_out());
        Sleep(1);
    }
}

// ReadFile and WriteFile take a 32-bit length; a larger buffer is moved in part, as any one
// read or write may be.
DWORD length_of(std::size_t size) {
    return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
}

// The milliseconds a wait may last: what is left of the deadline, or INFINITE without one.
DWORD wait_ms(const Deadline& deadline) {
    if (!deadline.bounded())
        return INFINITE;
    const auto left = deadline.left().count();
    return left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
}

// The security of every instance of a listener: this process's user as the owner, and a DACL
// that allows that user and LocalSystem full access to the pipe, and nobody else anything. Keeps
// the buffers that the descriptor points into, so it stays where it was made.
struct InstanceSecurity {
    std::vector<std::uint8_t> user;
    std::vector<std::uint8_t> system;
    std::vector<std::uint8_t> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};

    // Fills in the descriptor; the error is that of the step that failed.
    std::expected<void, IoError> make() {
        user = TARN_TRY(win::own_user_sid());
        system.resize(SECURITY_MAX_SID_SIZE);
        DWORD system_size = static_cast<DWORD>(system.size());
        if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system.data(), &system_size))
            return std::unexpected(last_error());
        system.resize(system_size);
        const DWORD ace_base = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
        acl.resize(sizeof(ACL) + 2 * ace_base + user.size() + system.size());
        auto* list = reinterpret_cast<ACL*>(acl.data());
        if (!InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION))
            return std::unexpected(last_error());
        if (!AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, user.data()))
            return std::unexpected(last_error());
        if (!AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, system.data()))
            return std::unexpected(last_error());
        if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
            return std::unexpected(last_error());
        if (!SetSecurityDescriptorOwner(&descriptor, user.data(), FALSE))
            return std::unexpected(last_error());
        if (!SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE))
            return std::unexpected(last_error());
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = &descriptor;
        attributes.bInheritHandle = FALSE;
        return {};
    }
};

}  // namespace

// ---- PipeConnection ----

namespace {

using ClientIo = PipeConnection::ClientIo;

// One overlapped read or write of a client end over `io`: `start` issues it (ReadFile or
// WriteFile with io's OVERLAPPED and bytes) and returns what the call returned. A pending
// operation is waited for up to the deadline; one that has not ended then is cancelled, and
// end_client_io waits for its end and judges it. Returns the bytes it moved.
template <class Start>
std::expected<std::size_t, IoError> overlapped_io(HANDLE handle, ClientIo& io,
                                                  const Deadline& deadline, Start start) {
    io.overlapped = OVERLAPPED{};
    io.overlapped.hEvent = io.event;
    bool cancelled = false;
    if (!start(io.overlapped)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING)
            return std::unexpected(IoError::os(static_cast<int>(error)));
        if (WaitForSingleObject(io.event, wait_ms(deadline)) != WAIT_OBJECT_0 ||
            !HasOverlappedIoCompleted(&io.overlapped)) {
            // Fails with ERROR_NOT_FOUND when the operation has just ended: end_client_io then
            // finds it complete.
            CancelIoEx(handle, &io.overlapped);
            cancelled = true;
        }
    }
    return win::end_client_io(handle, io, cancelled);
}

}  // namespace

std::expected<PipeConnection::ClientIo*, IoError> PipeConnection::client_io() {
    if (client_io_ == nullptr) {
        auto io = std::make_unique<ClientIo>();
        io->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (io->event == nullptr)
            return std::unexpected(last_error());
        client_io_ = io.release();
    }
    if (client_io_->stranded)
        return std::unexpected(IoError::os(ERROR_OPERATION_ABORTED));  // the connection is dead
    return client_io_;
}

std::expected<std::size_t, IoError> PipeConnection::read_some(std::span<std::uint8_t> buffer,
                                                              Deadline deadline) {
    if (handle_ == kInvalidHandle)
        return std::unexpected(IoError::os(ERROR_PIPE_NOT_CONNECTED));
    const HANDLE handle = to_handle(handle_);
    if (end_ == End::Server) {
        if (deadline.bounded())
            TARN_TRY(poll_readable(handle, deadline));
        DWORD got = 0;
        if (!ReadFile(handle, buffer.data(), length_of(buffer.size()), &got, nullptr))
            return std::unexpected(last_error());
        return static_cast<std::size_t>(got);
    }
    ClientIo& io = *TARN_TRY(client_io());
    const std::size_t length = std::min(buffer.size(), kClientChunk);
    if (io.bytes.size() < length)
        io.bytes.resize(length);
    const std::size_t got = TARN_TRY(overlapped_io(handle, io, deadline, [&](OVERLAPPED& o) {
        return ReadFile(handle, io.bytes.data(), static_cast<DWORD>(length), nullptr, &o);
    }));
    std::copy_n(io.bytes.begin(), got, buffer.begin());
    return got;
}

std::expected<std::size_t, IoError> PipeConnection::write_some(std::span<const std::uint8_t> bytes,
                                                               Deadline deadline) {
    if (handle_ == kInvalidHandle)
        return std::unexpected(IoError::os(ERROR_PIPE_NOT_CONNECTED));
    const HANDLE handle = to_handle(handle_);
    if (end_ == End::Server) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), length_of(bytes.size()), &written, nullptr))
            return std::unexpected(last_error());
        return static_cast<std::size_t>(written);
    }
    ClientIo& io = *TARN_TRY(client_io());
    const std::size_t length = std::min(bytes.size(), kClientChunk);
    io.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return overlapped_io(handle, io, deadline, [&](OVERLAPPED& o) {
        return WriteFile(handle, io.bytes.data(), static_cast<DWORD>(length), nullptr, &o);
    });
}

void PipeConnection::close() {
    const NativeHandle native = std::exchange(handle_, kInvalidHandle);
    if (native == kInvalidHandle)
        return;
    const HANDLE handle = to_handle(native);
    if (end_ == End::Server) {
        // The client reads what was written before the instance goes; failures change nothing.
        FlushFileBuffers(handle);
        DisconnectNamedPipe(handle);
    }
    CloseHandle(handle);
    if (ClientIo* io = std::exchange(client_io_, nullptr)) {
        // Closing the handle ends a stranded operation too, when the system gets to it. Until
        // its OVERLAPPED says so, the system may still write into the block: then it is never
        // freed (its event handle is: the operation holds the event itself).
        if (io->stranded) {
            WaitForSingleObject(io->event, win::kCancelGraceMs);
            if (!HasOverlappedIoCompleted(&io->overlapped)) {
                CloseHandle(std::exchange(io->event, nullptr));
                return;
            }
        }
        delete io;
    }
}

// ---- PipeListener ----

struct PipeListener::State {
    std::mutex accept_mutex;  // one caller of accept at a time; guards `current`
    HANDLE current = INVALID_HANDLE_VALUE;
    std::wstring path;
    InstanceSecurity security;  // of every instance
    std::atomic<bool> closing{false};
};

PipeListener::PipeListener(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeListener::PipeListener(PipeListener&&) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}
PipeListener::~PipeListener() {
    close();
}

// The backlog has no meaning here: the pipe has unlimited instances, one waiting at a time.
std::expected<PipeListener, IoError> PipeListener::create(std::string_view name, int /*backlog*/) {
    std::wstring path = TARN_TRY(wide_path(name));
    auto state = std::make_unique<State>();
    state->path = std::move(path);
    TARN_TRY(state->security.make());
    state->current = create_instance(state->path, true, &state->security.attributes);
    if (state->current == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error());
    return PipeListener(std::move(state));
}

std::expected<PipeConnection, IoError> PipeListener::accept() {
    if (!state_)
        return std::unexpected(IoError::os(ERROR_INVALID_HANDLE));
    State& s = *state_;
    std::lock_guard lock(s.accept_mutex);
    if (s.current == INVALID_HANDLE_VALUE || s.closing)
        return std::unexpected(IoError::os(ERROR_INVALID_HANDLE));
    if (!ConnectNamedPipe(s.current, nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_PIPE_CONNECTED) {
            // A client that came and went before the wait leaves the instance unusable until it
            // is disconnected: free it, so that the next accept waits for a new client.
            if (error == ERROR_NO_DATA)
                DisconnectNamedPipe(s.current);
            return std::unexpected(IoError::os(static_cast<int>(error)));
        }
    }
    if (s.closing) {
        // The wake-up of close(): no client to hand out.
        DisconnectNamedPipe(s.current);
        return std::unexpected(IoError::os(ERROR_INVALID_HANDLE));
    }
    const HANDLE next = create_instance(s.path, false, &s.security.attributes);
    if (next == INVALID_HANDLE_VALUE) {
        // The connected instance stays current: the next accept hands it out.
        return std::unexpected(last_error());
    }
    const HANDLE connected = std::exchange(s.current, next);
    return PipeConnection(from_handle(connected), PipeConnection::End::Server);
}

void PipeListener::close() {
    if (!state_)
        return;
    State& s = *state_;
    s.closing = true;
    // An accept that waits in ConnectNamedPipe holds the lock; a client open of our own
    // instance ends that wait.
    std::unique_lock lock(s.accept_mutex, std::try_to_lock);
    while (!lock.owns_lock()) {
        const HANDLE wake = CreateFileW(s.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (wake != INVALID_HANDLE_VALUE)
            CloseHandle(wake);
        else
            Sleep(1);
        lock.try_lock();
    }
    if (s.current != INVALID_HANDLE_VALUE) {
        CloseHandle(s.current);
        s.current = INVALID_HANDLE_VALUE;
    }
}

// ---- client side ----

std::expected<PipeConnection, IoError> pipe_open(std::string_view name) {
    const std::wstring path = TARN_TRY(wide_path(name));
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error());
    PipeConnection connection(from_handle(handle), PipeConnection::End::Client);
    // Checked before the caller can write a byte; a refused connection is closed unused.
    TARN_TRY(win::check_pipe_server(handle, name));
    return connection;
}

// The time is always explicit: NMPWAIT_USE_DEFAULT_WAIT would wait the default time-out of
// whoever created the pipe, which need not be us.
std::expected<void, IoError> pipe_wait(std::string_view name, std::chrono::milliseconds timeout) {
    const std::wstring path = TARN_TRY(wide_path(name));
    // 0 would mean the default wait, and NMPWAIT_WAIT_FOREVER no bound at all.
    const DWORD wait = static_cast<DWORD>(std::clamp<long long>(
        timeout.count(), 1, static_cast<long long>(NMPWAIT_WAIT_FOREVER) - 1));
    if (!WaitNamedPipeW(path.c_str(), wait))
        return std::unexpected(last_error());
    return {};
}

std::expected<std::string, IoError> pipe_path(std::string_view name) {
    return full_path(name);
}

}  // namespace platform
