/*
 * Measures the bare cost of one request and reply over a Unix-domain socket pair. The constructor
 * creates the pair and starts a server thread that keeps reading one whole request and writing one
 * whole fixed reply. `round_trip` does the reverse on the client end. The destructor shuts down
 * the client end, which ends the server's loop; it then joins the thread and closes both
 * descriptors. `run_socket_pingpong` does one round trip per benchmark iteration.
 */
#include "socket_pingpong.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tarn_bench {
namespace {

// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool read_all(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Writes exactly `size` bytes; false on an error other than EINTR.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // With MSG_NOSIGNAL, a closed peer gives EPIPE here instead of raising SIGPIPE, so a
        // vanished peer ends the loop instead of the process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

SocketPingPong::SocketPingPong(std::size_t request_bytes, std::size_t reply_bytes)
    : request_bytes_(request_bytes),
      reply_bytes_(reply_bytes),
      request_(request_bytes, 0x5A),
      reply_(reply_bytes, 0) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    client_fd_ = fds[0];
    server_fd_ = fds[1];
    // The lambda captures the descriptor and sizes by value, not `this`, so the thread touches
    // none of the object's members.
    server_ = std::thread([fd = server_fd_, request_bytes, reply_bytes] {
        std::vector<std::uint8_t> in(request_bytes);
        const std::vector<std::uint8_t> out(reply_bytes, 0xA5);
        while (read_all(fd, in.data(), in.size()) && write_all(fd, out.data(), out.size())) {
        }
    });
}

SocketPingPong::~SocketPingPong() {
    ::shutdown(client_fd_, SHUT_RDWR);
    // After the shutdown the server's `recv` returns 0 and its loop exits. Without it this join
    // would block forever.
    server_.join();
    ::close(client_fd_);
    ::close(server_fd_);
}

bool SocketPingPong::round_trip() {
    return write_all(client_fd_, request_.data(), request_bytes_) &&
           read_all(client_fd_, reply_.data(), reply_bytes_);
}

void run_socket_pingpong(benchmark::State& state, std::size_t request_bytes,
                         std::size_t reply_bytes) {
    SocketPingPong pingpong(request_bytes, reply_bytes);
    for (auto _ : state) {
        if (!pingpong.round_trip()) {
            state.SkipWithError("ping-pong server gone");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace tarn_bench
