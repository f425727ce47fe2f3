// The local named pipe on Linux: a Unix-domain stream socket in the user's runtime folder.
//
// A listener holds an exclusive flock on "<socket>.lock" for its whole life. That lock, not the
// socket file, makes a listener the first instance: a second listener fails at once while the
// first one lives, and a socket file left behind by a crashed process is removed and rebound.

#include "platform/pipe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

IoError last_error() {
    return IoError::os(errno);
}

void close_fd(int fd) {
    if (fd >= 0) {
        // Linux releases the descriptor even when close reports EINTR: never retry.
        ::close(fd);
    }
}

// The private folder /tmp/tarnfield-<uid>: made with mode 0700, and refused when it is a link,
// not a folder, owned by another user, or open to others.
std::expected<std::string, IoError> private_folder() {
    const uid_t uid = ::geteuid();
    std::string folder = "/tmp/tarnfield-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_error());
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return std::unexpected(last_error());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 0077) != 0) {
        return std::unexpected(IoError::os(EACCES));
    }
    return folder;
}

std::expected<sockaddr_un, IoError> socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return std::unexpected(IoError::os(ENAMETOOLONG));
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

const sockaddr* as_sockaddr(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// A new stream socket, close-on-exec, optionally nonblocking.
std::expected<int, IoError> new_socket(bool nonblocking) {
    const int flags = SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0);
    const int fd = ::socket(AF_UNIX, flags, 0);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    return fd;
}

std::expected<void, IoError> set_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// A connect that finds no listener reads as the file-not-found error, as when the pipe does
// not exist: ENOENT without a socket file, ECONNREFUSED with a stale one.
int connect_errno(int code) {
    return code == ECONNREFUSED ? ENOENT : code;
}

}  // namespace

// ---- PipeConnection ----

namespace {

// Waits until `handle` can be read without blocking, or fails with the time-out at `deadline`.
std::expected<void, IoError> wait_readable(int handle, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{handle, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            return std::unexpected(IoError::timed_out());
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::os(errno));
        }
    }
}

}  // namespace

PipeConnection::PipeConnection(PipeConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      end_(other.end_),
      receive_timeout_(other.receive_timeout_) {}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        end_ = other.end_;
        receive_timeout_ = other.receive_timeout_;
    }
    return *this;
}

PipeConnection::~PipeConnection() {
    close();
}

std::expected<std::size_t, IoError> PipeConnection::read_some(
    std::span<std::uint8_t> buffer, std::optional<std::chrono::milliseconds> timeout) {
    if (handle_ < 0) {
        return std::unexpected(IoError::os(ENOTCONN));
    }
    if (buffer.empty()) {
        return 0;  // recv of nothing would read as the end of the stream
    }
    // The bound is set on the handle and kept while callers ask for the same one, which spares
    // a poll per read. The kernel counts it in clock ticks and may end it a little early: what
    // is left of it is then waited for with poll. A bound of zero only polls.
    using std::chrono::milliseconds;
    const bool bounded = timeout.has_value();
    const Clock::time_point deadline = bounded ? Clock::now() + *timeout : Clock::time_point{};
    const milliseconds on_handle = bounded && timeout->count() > 0 ? *timeout : milliseconds{0};
    if (on_handle != receive_timeout_) {
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(on_handle.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((on_handle.count() % 1000) * 1000);
        if (::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            return std::unexpected(last_error());
        }
        receive_timeout_ = on_handle;
    }
    if (bounded && on_handle.count() == 0) {
        if (auto ready = wait_readable(handle_, deadline); !ready) {
            return std::unexpected(ready.error());
        }
    }
    for (;;) {
        const ssize_t got = ::recv(handle_, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            return std::unexpected(IoError::os(EPIPE));  // the peer has closed
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && bounded) {
            if (auto ready = wait_readable(handle_, deadline); !ready) {
                return std::unexpected(ready.error());
            }
            continue;
        }
        if (errno != EINTR) {
            return std::unexpected(last_error());
        }
    }
}

std::expected<std::size_t, IoError> PipeConnection::write_some(
    std::span<const std::uint8_t> bytes) {
    if (handle_ < 0) {
        return std::unexpected(IoError::os(ENOTCONN));
    }
    const ssize_t sent = ::send(handle_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
        return std::unexpected(last_error());
    }
    return static_cast<std::size_t>(sent);
}

std::string PipeConnection::debug() const {
    return "PipeConnection { handle: " + std::to_string(handle_) +
           (end_ == End::Server ? ", end: Server }" : ", end: Client }");
}

void PipeConnection::close() {
    const int fd = std::exchange(handle_, -1);
    if (fd < 0) {
        return;
    }
    if (end_ == End::Server) {
        ::shutdown(fd, SHUT_RDWR);
    }
    close_fd(fd);
}

// ---- PipeListener ----

struct PipeListener::State {
    std::mutex accept_mutex;  // one caller of accept at a time
    std::atomic<int> socket_fd{-1};
    int lock_fd = -1;
    std::string path;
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

std::expected<PipeListener, IoError> PipeListener::create(std::string_view name, int backlog) {
    auto path = pipe_path(name);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto address = socket_address(*path);
    if (!address) {
        return std::unexpected(address.error());
    }
    auto state = std::make_unique<State>();
    state->path = *path;

    const std::string lock_path = *path + ".lock";
    state->lock_fd =
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (state->lock_fd < 0) {
        return std::unexpected(last_error());
    }
    PipeListener listener(std::move(state));
    State& s = *listener.state_;
    int locked = 0;
    do {
        locked = ::flock(s.lock_fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        return std::unexpected(errno == EWOULDBLOCK ? IoError::os(EADDRINUSE) : last_error());
    }

    // Holding the lock, any socket file at the path is a leftover of a dead listener.
    struct stat info {};
    if (::lstat(s.path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            return std::unexpected(IoError::os(EEXIST));
        }
        if (::unlink(s.path.c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(last_error());
        }
    }

    auto fd = new_socket(false);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    s.socket_fd = *fd;
    if (::bind(*fd, as_sockaddr(*address), sizeof *address) != 0) {
        return std::unexpected(last_error());
    }
    if (::chmod(s.path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(*fd, backlog) != 0) {
        IoError error = last_error();
        ::unlink(s.path.c_str());
        return std::unexpected(std::move(error));
    }
    return listener;
}

std::expected<PipeConnection, IoError> PipeListener::accept() {
    if (!state_) {
        return std::unexpected(IoError::os(EBADF));
    }
    std::lock_guard lock(state_->accept_mutex);
    const uid_t own_uid = ::geteuid();
    for (;;) {
        const int listen_fd = state_->socket_fd.load();
        if (listen_fd < 0) {
            return std::unexpected(IoError::os(EBADF));
        }
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return std::unexpected(last_error());
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            length != sizeof peer || peer.uid != own_uid) {
            // Another user's peer (or one we cannot identify): closed unread, which resets
            // the peer's connection when it has sent anything.
            close_fd(fd);
            continue;
        }
        return PipeConnection(fd, PipeConnection::End::Server);
    }
}

void PipeListener::close() {
    if (!state_) {
        return;
    }
    // Shutting the socket down wakes an accept that waits in another thread.
    const int waiting = state_->socket_fd.load();
    if (waiting >= 0) {
        ::shutdown(waiting, SHUT_RDWR);
    }
    std::lock_guard lock(state_->accept_mutex);
    const int fd = state_->socket_fd.exchange(-1);
    if (fd >= 0) {
        ::unlink(state_->path.c_str());  // still ours: nobody else can hold the lock
        close_fd(fd);
    }
    close_fd(std::exchange(state_->lock_fd, -1));
}

// ---- client side ----

std::expected<PipeConnection, IoError> pipe_open(std::string_view name) {
    auto path = pipe_path(name);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto address = socket_address(*path);
    if (!address) {
        return std::unexpected(address.error());
    }
    for (;;) {
        auto fd = new_socket(true);
        if (!fd) {
            return std::unexpected(fd.error());
        }
        PipeConnection connection(*fd, PipeConnection::End::Client);
        if (::connect(*fd, as_sockaddr(*address), sizeof *address) != 0) {
            if (errno == EINTR) {
                continue;
            }
            // EAGAIN: the listener's backlog is full, every instance is busy.
            return std::unexpected(IoError::os(connect_errno(errno)));
        }
        if (auto blocking = set_blocking(*fd); !blocking) {
            return std::unexpected(blocking.error());
        }
        return connection;
    }
}

std::expected<void, IoError> pipe_wait(std::string_view name, std::chrono::milliseconds timeout) {
    auto path = pipe_path(name);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto address = socket_address(*path);
    if (!address) {
        return std::unexpected(address.error());
    }
    // A socket cannot ask whether a listener's backlog has room without connecting, so the
    // wait is a blocking connect bounded by the send time-out (the kernel sleeps until there is
    // room or the time runs out). The probe is closed at once; the listener sees a connection
    // that ends before sending anything.
    auto fd = new_socket(false);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    PipeConnection probe(*fd, PipeConnection::End::Client);
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::unexpected(IoError::timed_out());
        }
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(left.count() / 1000000);
        limit.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
        if (::setsockopt(*fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
            return std::unexpected(last_error());
        }
        if (::connect(*fd, as_sockaddr(*address), sizeof *address) == 0) {
            return {};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            return std::unexpected(IoError::timed_out());
        }
        return std::unexpected(IoError::os(connect_errno(errno)));
    }
}

std::expected<std::string, IoError> pipe_path(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime != nullptr && runtime[0] != '\0') {
        folder = runtime;
    } else {
        auto made = private_folder();
        if (!made) {
            return std::unexpected(made.error());
        }
        folder = std::move(*made);
    }
    folder.push_back('/');
    folder.append(name);
    return folder;
}

}  // namespace platform
