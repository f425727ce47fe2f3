// The local named pipe on Windows: \\.\pipe\<name>, synchronous byte-mode handles.
//
// Server instances: PIPE_ACCESS_DUPLEX (the listener's first one also
// FILE_FLAG_FIRST_PIPE_INSTANCE), PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
// PIPE_REJECT_REMOTE_CLIENTS, unlimited instances, 512-byte buffers, a 50 ms default time-out
// and the default security of the creating user. Clients open the pipe with CreateFileW for
// reading and writing, OPEN_EXISTING, no flags.
//
// Only clients of this process's user are served, as on Linux: the server looks up the client's
// process (GetNamedPipeClientProcessId) and the user of its token, and disconnects any other
// before a byte is read.
//
// A pipe handle has no receive time-out and the handles stay synchronous, so a bounded read
// asks PeekNamedPipe how many bytes wait and reads only once some do: it yields the processor
// while a reply is due at any moment, then sleeps a millisecond at a time. That keeps a
// bounded read on the calling thread; the menu handler creates no threads.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pipe.hpp"
#include "wide.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using win::from_handle;
using win::last_error;
using win::to_handle;

constexpr DWORD kBufferSize = 512;
constexpr DWORD kDefaultTimeoutMs = 50;
// A bounded read yields rather than sleeps for this long: pipe replies mostly come sooner.
constexpr auto kYieldPhase = std::chrono::milliseconds(2);

std::string full_path(std::string_view name) {
    return "\\\\.\\pipe\\" + std::string(name);
}

std::expected<std::wstring, IoError> wide_path(std::string_view name) {
    auto path = win::widen(full_path(name));
    if (!path)
        return std::unexpected(IoError::os(ERROR_INVALID_NAME));
    return std::move(*path);
}

HANDLE create_instance(const std::wstring& path, bool first) {
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipe_mode =
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    return CreateNamedPipeW(path.c_str(), open_mode, pipe_mode, PIPE_UNLIMITED_INSTANCES,
                            kBufferSize, kBufferSize, kDefaultTimeoutMs, nullptr);
}

// How many bytes wait to be read, or the pipe's error (broken pipe once the peer has gone).
std::expected<DWORD, IoError> bytes_waiting(HANDLE handle) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr))
        return std::unexpected(last_error());
    return available;
}

// Waits until bytes can be read without blocking, or fails with the time-out at `deadline`.
std::expected<void, IoError> wait_readable(HANDLE handle, Clock::time_point deadline) {
    const Clock::time_point yield_until = Clock::now() + kYieldPhase;
    for (;;) {
        auto available = bytes_waiting(handle);
        if (!available)
            return std::unexpected(available.error());
        if (*available > 0)
            return {};
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return std::unexpected(IoError::timed_out());
        if (now < yield_until)
            SwitchToThread();
        else
            Sleep(1);
    }
}

// The user SID in `token`, as bytes; empty when it cannot be read.
std::vector<std::uint8_t> token_user(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0 || size > 4096)
        return {};
    std::vector<std::uint8_t> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

// The user SID of `process`; empty when it cannot be read.
std::vector<std::uint8_t> process_user(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    std::vector<std::uint8_t> user = token_user(token);
    CloseHandle(token);
    return user;
}

// Is the client connected to `pipe` a process of the user `own`?
bool client_of_user(HANDLE pipe, const std::vector<std::uint8_t>& own) {
    ULONG pid = 0;
    if (own.empty() || !GetNamedPipeClientProcessId(pipe, &pid))
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return false;
    const bool same = process_user(process) == own;
    CloseHandle(process);
    return same;
}

}  // namespace

// ---- PipeConnection ----

std::expected<std::size_t, IoError> PipeConnection::read_some(
    std::span<std::uint8_t> buffer, std::optional<std::chrono::milliseconds> timeout) {
    if (handle_ == kInvalidHandle)
        return std::unexpected(IoError::os(ERROR_PIPE_NOT_CONNECTED));
    const HANDLE handle = to_handle(handle_);
    if (timeout) {
        if (auto ready = wait_readable(handle, Clock::now() + *timeout); !ready)
            return std::unexpected(ready.error());
    }
    // ReadFile takes a 32-bit length; a larger buffer is read in part, as any one read may be.
    const DWORD length = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());
    DWORD got = 0;
    if (!ReadFile(handle, buffer.data(), length, &got, nullptr))
        return std::unexpected(last_error());
    return static_cast<std::size_t>(got);
}

std::expected<std::size_t, IoError> PipeConnection::write_some(
    std::span<const std::uint8_t> bytes) {
    if (handle_ == kInvalidHandle)
        return std::unexpected(IoError::os(ERROR_PIPE_NOT_CONNECTED));
    const DWORD length = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(to_handle(handle_), bytes.data(), length, &written, nullptr))
        return std::unexpected(last_error());
    return static_cast<std::size_t>(written);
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
}

// ---- PipeListener ----

struct PipeListener::State {
    std::mutex accept_mutex;  // one caller of accept at a time; guards `current`
    HANDLE current = INVALID_HANDLE_VALUE;
    std::wstring path;
    std::vector<std::uint8_t> own_user;  // the SID of this process's user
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
    auto path = wide_path(name);
    if (!path)
        return std::unexpected(path.error());
    auto state = std::make_unique<State>();
    state->path = std::move(*path);
    state->own_user = process_user(GetCurrentProcess());
    state->current = create_instance(state->path, true);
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
    for (;;) {
        if (!ConnectNamedPipe(s.current, nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_PIPE_CONNECTED) {
                // A client that came and went before the wait leaves the instance unusable until
                // it is disconnected: free it, so that the next accept waits for a new client.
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
        if (client_of_user(s.current, s.own_user))
            break;
        // Another user's client (or one that cannot be identified): refused unread.
        DisconnectNamedPipe(s.current);
    }
    const HANDLE next = create_instance(s.path, false);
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
    auto path = wide_path(name);
    if (!path)
        return std::unexpected(path.error());
    const HANDLE handle =
        CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error());
    return PipeConnection(from_handle(handle), PipeConnection::End::Client);
}

// A wait as long as the pipe's default time-out is asked for as NMPWAIT_USE_DEFAULT_WAIT.
std::expected<void, IoError> pipe_wait(std::string_view name, std::chrono::milliseconds timeout) {
    auto path = wide_path(name);
    if (!path)
        return std::unexpected(path.error());
    DWORD wait = NMPWAIT_USE_DEFAULT_WAIT;
    if (timeout.count() != kDefaultTimeoutMs) {
        // 0 would mean the default; the shortest other wait is one millisecond.
        wait = timeout.count() <= 0 ? 1
               : timeout.count() >= static_cast<long long>(NMPWAIT_WAIT_FOREVER)
                   ? NMPWAIT_WAIT_FOREVER - 1
                   : static_cast<DWORD>(timeout.count());
    }
    if (!WaitNamedPipeW(path->c_str(), wait))
        return std::unexpected(last_error());
    return {};
}

std::expected<std::string, IoError> pipe_path(std::string_view name) {
    return full_path(name);
}

}  // namespace platform
