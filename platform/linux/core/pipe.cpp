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

#include "base/try.hpp"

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

// Where the listener of pipe `name` is: its socket file and that file's address.
struct SocketPlace {
    std::string path;
    sockaddr_un address;
};

std::expected<SocketPlace, IoError> socket_place(std::string_view name) {
    auto path = TARN_TRY(pipe_path(name));
    const sockaddr_un address = TARN_TRY(socket_address(path));
    return SocketPlace{std::move(path), address};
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

// Makes a socket from new_socket(true) blocking. O_NONBLOCK is the only status flag such a
// socket has, so clearing them all needs no read of them first.
std::expected<void, IoError> set_blocking(int fd) {
    if (::fcntl(fd, F_SETFL, 0) != 0) {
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

// Waits until `handle` is ready for `events` (POLLIN or POLLOUT), or fails with the time-out
// once `deadline` has passed.
std::expected<void, IoError> wait_ready(int handle, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{handle, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.left().count()));
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            if (deadline.passed()) {
                return std::unexpected(IoError::timed_out());
            }
            continue;  // woken a little early
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::os(errno));
        }
    }
}

// The receive time-out kept on a socket for a read with `left` to go: `left` cut down to a
// whole step, so that the many reads of one budget (each with a little less left) find the
// time-out already set, and none at all below one step. A read whose socket time-out ends
// before its deadline waits for the rest with poll.
constexpr std::chrono::milliseconds kTimeoutStep{50};

std::chrono::milliseconds socket_timeout(std::chrono::milliseconds left) {
    return left - left % kTimeoutStep;
}

}  // namespace

std::expected<std::size_t, IoError> PipeConnection::read_some(std::span<std::uint8_t> buffer,
                                                              Deadline deadline) {
    if (handle_ < 0) {
        return std::unexpected(IoError::os(ENOTCONN));
    }
    if (buffer.empty()) {
        return 0;  // recv of nothing would read as the end of the stream
    }
    // A bounded read keeps a receive time-out on the socket (one syscall for the usual read)
    // and waits for what the socket's time-out leaves of the deadline with poll. Below one
    // step it reads without waiting and polls.
    const bool bounded = deadline.bounded();
    const std::chrono::milliseconds on_socket =
        bounded ? socket_timeout(deadline.left()) : std::chrono::milliseconds{0};
    if (on_socket != receive_timeout_) {
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(on_socket.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((on_socket.count() % 1000) * 1000);
        if (::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            return std::unexpected(last_error());
        }
        receive_timeout_ = on_socket;
    }
    const int flags = bounded && on_socket.count() == 0 ? MSG_DONTWAIT : 0;
    for (;;) {
        const ssize_t got = ::recv(handle_, buffer.data(), buffer.size(), flags);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            return std::unexpected(IoError::os(EPIPE));  // the peer has closed
        }
        // A bounded recv cut short by a signal is not issued again as it was: its socket
        // time-out would start over. What is left of the deadline is waited for with poll.
        if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && bounded) {
            TARN_TRY(wait_ready(handle_, POLLIN, deadline));
            continue;
        }
        if (errno != EINTR) {
            return std::unexpected(last_error());
        }
    }
}

std::expected<std::size_t, IoError> PipeConnection::write_some(std::span<const std::uint8_t> bytes,
                                                               Deadline deadline) {
    if (handle_ < 0) {
        return std::unexpected(IoError::os(ENOTCONN));
    }
    // A bounded write does not block: what the socket cannot take now is waited for with poll.
    const bool bounded = deadline.bounded();
    const int flags = MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0);
    for (;;) {
        const ssize_t sent = ::send(handle_, bytes.data(), bytes.size(), flags);
        if (sent >= 0) {
            return static_cast<std::size_t>(sent);
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && bounded) {
            TARN_TRY(wait_ready(handle_, POLLOUT, deadline));
            continue;
        }
        return std::unexpected(last_error());
    }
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
    uid_t owner = ::geteuid();  // the user whose peers are served: the creator's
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
    const SocketPlace place = TARN_TRY(socket_place(name));
    auto state = std::make_unique<State>();
    state->path = place.path;

    const std::string lock_path = place.path + ".lock";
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

    const int fd = TARN_TRY(new_socket(false));
    s.socket_fd = fd;
    if (::bind(fd, as_sockaddr(place.address), sizeof place.address) != 0) {
        return std::unexpected(last_error());
    }
    if (::chmod(s.path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, backlog) != 0) {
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
            length != sizeof peer || peer.uid != state_->owner) {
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

namespace {

// The server end of a connected client socket must be of this process's user: the kernel's
// record of who made the listener (SO_PEERCRED, taken when it called listen) against our
// effective uid. A socket in a folder open to others may be anybody's.
std::expected<void, IoError> check_server(int fd, std::string_view name) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
        const int code = length != sizeof peer ? EPROTO : errno;
        return std::unexpected(
            IoError::permission_denied("the server of pipe " + std::string(name) +
                                       " cannot be identified: " + system_message(code)));
    }
    const uid_t own = ::geteuid();
    if (peer.uid != own) {
        return std::unexpected(IoError::permission_denied(
            "the server of pipe " + std::string(name) + " runs as user " +
            std::to_string(peer.uid) + ", not as this user (" + std::to_string(own) + ")"));
    }
    return {};
}

}  // namespace

std::expected<PipeConnection, IoError> pipe_open(std::string_view name) {
    const SocketPlace place = TARN_TRY(socket_place(name));
    for (;;) {
        const int fd = TARN_TRY(new_socket(true));
        PipeConnection connection(fd, PipeConnection::End::Client);
        if (::connect(fd, as_sockaddr(place.address), sizeof place.address) != 0) {
            if (errno == EINTR) {
                continue;
            }
            // EAGAIN: the listener's backlog is full, every instance is busy.
            return std::unexpected(IoError::os(connect_errno(errno)));
        }
        // Checked before the caller can write a byte; a refused connection is closed unused.
        TARN_TRY(check_server(fd, name));
        TARN_TRY(set_blocking(fd));
        return connection;
    }
}

std::expected<void, IoError> pipe_wait(std::string_view name, std::chrono::milliseconds timeout) {
    const SocketPlace place = TARN_TRY(socket_place(name));
    // A socket cannot ask whether a listener's backlog has room without connecting, so the
    // wait is a blocking connect bounded by the send time-out (the kernel sleeps until there is
    // room or the time runs out). The probe is closed at once; the listener sees a connection
    // that ends before sending anything.
    const int fd = TARN_TRY(new_socket(false));
    PipeConnection probe(fd, PipeConnection::End::Client);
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
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
            return std::unexpected(last_error());
        }
        if (::connect(fd, as_sockaddr(place.address), sizeof place.address) == 0) {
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
        folder = TARN_TRY(private_folder());
    }
    folder.push_back('/');
    folder.append(name);
    return folder;
}

}  // namespace platform
