// The pipe on Linux: the socket file, the first-instance lock, the peer check, time-outs.

#include "platform/pipe.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "testkit/testkit.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kName = "TarnClient";
constexpr uid_t kNobody = 65534;

bool is_cloexec(int fd) {
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

class PlatformPipe : public ::testing::Test {
  protected:
    std::string socket_path() const { return (runtime_.path() / kName).string(); }

    testkit::RuntimeDir runtime_;
};

TEST_F(PlatformPipe, SocketFileIsPrivateAndDescriptorsCloseOnExec) {
    auto listener = PipeListener::create(kName);
    ASSERT_TRUE(listener.has_value()) << listener.error().debug();
    struct stat info {};
    ASSERT_EQ(::lstat(socket_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto client = pipe_open(kName);
    ASSERT_TRUE(client.has_value()) << client.error().debug();
    auto server = listener->accept();
    ASSERT_TRUE(server.has_value());
    EXPECT_TRUE(is_cloexec(client->native_handle()));
    EXPECT_TRUE(is_cloexec(server->native_handle()));
    // The client handle is back in blocking mode after its nonblocking connect.
    EXPECT_EQ(::fcntl(client->native_handle(), F_GETFL) & O_NONBLOCK, 0);

    listener->close();
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
}

TEST_F(PlatformPipe, SecondListenerIsRefusedWhileTheFirstLives) {
    auto first = PipeListener::create(kName);
    ASSERT_TRUE(first.has_value());
    auto second = PipeListener::create(kName);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().is_os(EADDRINUSE)) << second.error().debug();
    // The refused listener did not disturb the first one.
    auto client = pipe_open(kName);
    ASSERT_TRUE(client.has_value()) << client.error().debug();

    first->close();
    auto third = PipeListener::create(kName);
    EXPECT_TRUE(third.has_value());
}

TEST_F(PlatformPipe, StaleSocketFileDoesNotBlock) {
    // A socket file left by a process that died without cleaning up.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto stale = pipe_open(kName);
    ASSERT_FALSE(stale.has_value());
    EXPECT_TRUE(stale.error().is_os(ENOENT)) << stale.error().debug();

    auto listener = PipeListener::create(kName);
    ASSERT_TRUE(listener.has_value()) << listener.error().debug();
    auto client = pipe_open(kName);
    EXPECT_TRUE(client.has_value());
}

TEST_F(PlatformPipe, PipeWaitSeesAFreeInstanceOrTimesOut) {
    auto wait = pipe_wait(kName, 20ms);
    ASSERT_FALSE(wait.has_value());
    EXPECT_TRUE(wait.error().is_os(ENOENT)) << wait.error().debug();

    auto listener = PipeListener::create(kName, 0);
    ASSERT_TRUE(listener.has_value());
    EXPECT_TRUE(pipe_wait(kName, 20ms).has_value());  // room: its probe takes the one place

    auto busy = pipe_open(kName);
    ASSERT_FALSE(busy.has_value());
    EXPECT_TRUE(busy.error().is_os(EAGAIN)) << busy.error().debug();
    wait = pipe_wait(kName, 20ms);
    ASSERT_FALSE(wait.has_value());
    EXPECT_EQ(wait.error().kind, IoErrorKind::TimedOut);

    // The probe's connection ends without a byte.
    auto probe = listener->accept();
    ASSERT_TRUE(probe.has_value());
    std::uint8_t buffer[4];
    auto read = probe->read_some(buffer);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is_os(EPIPE));
}

void ignore_signal(int) {}

// A signal cut into a bounded read again and again (as a profiler's timer would) does not start
// its wait over: the read still ends near its deadline, with the time-out.
TEST_F(PlatformPipe, SignalsDoNotStretchABoundedRead) {
    auto listener = PipeListener::create(kName);
    ASSERT_TRUE(listener.has_value());
    auto client = pipe_open(kName);
    ASSERT_TRUE(client.has_value()) << client.error().debug();
    auto server = listener->accept();
    ASSERT_TRUE(server.has_value());

    struct sigaction handler {};
    struct sigaction previous {};
    handler.sa_handler = ignore_signal;  // no SA_RESTART: recv fails with EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);
    const pthread_t reader = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < 3s) {
            ::pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(10ms);
        }
    });
    std::uint8_t buffer[8];
    const auto start = std::chrono::steady_clock::now();
    auto read = client->read_some(buffer, Deadline(300ms));
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    signaller.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is(IoCondition::TimedOut)) << read.error().debug();
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 1500ms) << "the signals (for 3 s) kept the read waiting";
}

// Starts `body` in a child process as user nobody; its exit code is what it returns.
template <typename Body>
pid_t spawn_as_nobody(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(90);
        }
        ::_exit(body());
    }
    return child;
}

// The child's exit code, or -1 when it did not exit normally.
int exit_code(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A client of another user is closed unread, and accept goes on to the next, same-user client.
TEST_F(PlatformPipe, OtherUsersPeerIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    auto listener = PipeListener::create(kName);
    ASSERT_TRUE(listener.has_value());
    // Let the other user reach the socket, so only the peer check stands in its way.
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);

    std::optional<std::expected<PipeConnection, IoError>> accepted;
    const pid_t child = spawn_as_nobody([path = socket_path()]() -> int {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const timeval limit{5, 0};  // a server that keeps the connection fails the test
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return 91;
        }
        const char request[] = "hello";
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request) {
            // The server may refuse us before our bytes go out.
            return errno == EPIPE || errno == ECONNRESET ? 0 : 92;
        }
        // A peer closed with our bytes unread resets the connection; had the server read
        // them, this would be a plain end of stream.
        char reply[8];
        const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
        return got < 0 && errno == ECONNRESET ? 0 : 93;
    });
    std::thread server([&] { accepted = listener->accept(); });
    // The child is refused; accept waits on for the next client.
    EXPECT_EQ(exit_code(child), 0);

    auto own = pipe_open(kName);
    ASSERT_TRUE(own.has_value());
    const std::uint8_t byte[] = {7};
    ASSERT_EQ(own->write_some(byte), 1u);
    server.join();
    ASSERT_TRUE(accepted.has_value() && accepted->has_value());
    std::uint8_t buffer[8];
    auto read = (*accepted)->read_some(buffer);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, 1u);
    EXPECT_EQ(buffer[0], 7);
}

// Without XDG_RUNTIME_DIR the pipe lives in /tmp/tarnfield-<uid>, which must be the user's own.
TEST(PlatformPipeFolder, RefusedUnlessOwnedAndClosed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string folder = "/tmp/tarnfield-" + std::to_string(kNobody);
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool link;
        bool accepted;
    };
    const Case cases[] = {
        {"missing: made 0700", 0, 0, false, true},
        {"own, 0700", kNobody, 0700, false, true},
        {"owned by root", 0, 0700, false, false},
        {"open to others", kNobody, 0777, false, false},
        {"group may enter", kNobody, 0710, false, false},
        {"a link to an own folder", kNobody, 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        const std::string target = folder + "-target";
        std::filesystem::remove_all(target);
        if (c.mode != 0) {
            const std::string& made = c.link ? target : folder;
            ASSERT_EQ(::mkdir(made.c_str(), c.mode), 0);
            ASSERT_EQ(::chmod(made.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(made.c_str(), c.owner, c.owner), 0);
            if (c.link) {
                ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
            }
        }
        const bool accepted = 0 == exit_code(spawn_as_nobody([&folder]() -> int {
                                  ::unsetenv("XDG_RUNTIME_DIR");
                                  auto path = pipe_path(kName);
                                  if (!path) {
                                      return path.error().is_os(EACCES) ? 10 : 11;
                                  }
                                  struct stat info {};
                                  const bool good = *path == folder + "/TarnClient" &&
                                                    ::lstat(folder.c_str(), &info) == 0 &&
                                                    S_ISDIR(info.st_mode) &&
                                                    (info.st_mode & 0777) == 0700;
                                  return good ? 0 : 12;
                              }));
        EXPECT_EQ(accepted, c.accepted);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(target);
    }
}

}  // namespace
}  // namespace platform
