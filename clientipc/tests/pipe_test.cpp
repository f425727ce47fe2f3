// The pipe on Linux, beyond the cases every system shares (pipe_exchange_test.cpp): writes
// that signals interrupt, a send on a connection closed here, what a failed connect leaves open
// and a full backlog. Each test has a private runtime folder.

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pipe_fixture.hpp"
#include "testkit/testkit.hpp"

namespace ipc {
namespace {

using namespace std::chrono_literals;

extern "C" void ignore_signal(int) {}

// A write that a signal interrupts is repeated: the whole message arrives, every byte once.
TEST_F(IpcPipe, InterruptedWriteGoesOnUntilEveryByteIsTaken) {
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a send that waits for room is interrupted
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);

    Connection client = connect_one();
    Connection server = accept_one();
    const Echo big = echo_of_size(std::size_t{1} << 20);  // far more than the socket holds
    const std::vector<std::uint8_t> expected = encode_message(big);
    std::atomic<bool> done{false};
    std::expected<void, IoError> written;
    std::thread writer([&] {
        written = write_message(big, client);
        done = true;
    });
    const pthread_t target = writer.native_handle();
    // Interrupt the writer while the socket is full and nobody reads, then while it drains.
    for (int i = 0; i < 20 && !done; ++i) {
        std::this_thread::sleep_for(2ms);
        ::pthread_kill(target, SIGUSR2);
    }
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> chunk(16 * 1024);
    while (received.size() < expected.size()) {
        auto got = server.read_some(chunk, 5000ms);  // a writer that gave up sends no more
        if (!got) {
            ADD_FAILURE() << got.error().debug();
            server.close();  // lets a writer that still waits fail and end
            break;
        }
        received.insert(received.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(*got));
        if (!done) {
            ::pthread_kill(target, SIGUSR2);
        }
    }
    writer.join();
    ::sigaction(SIGUSR2, &previous, nullptr);
    ASSERT_TRUE(written.has_value()) << written.error().debug();
    EXPECT_TRUE(received == expected);
}

// A send on a connection closed on this side (as an overlong reply leaves it) fails as such:
// not a time-out, nor a peer that went away.
TEST_F(IpcPipe, SendOnAConnectionClosedHereIsNeitherTimeOutNorBrokenPipe) {
    Connection client = connect_one();
    Connection server = accept_one();
    client.close();
    auto again = send_and_receive(GetAppPath{}, client);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().condition(), IoCondition::Other) << again.error().debug();
}

TEST(IpcPipeWithoutServer, ConnectFailsAtOnceWithNotFoundAndLeavesNothingOpen) {
    testkit::RuntimeDir runtime;
    const std::size_t before = testkit::open_fd_count();
    auto handler = connect_ipc();
    ASSERT_FALSE(handler.has_value());
    EXPECT_TRUE(handler.error().is(IoCondition::NotFound)) << handler.error().debug();
    EXPECT_EQ(testkit::open_fd_count(), before);

    // A listener that has gone reads the same.
    {
        auto listener = create_listener();
        ASSERT_TRUE(listener.has_value());
    }
    handler = connect_ipc();
    ASSERT_FALSE(handler.has_value());
    EXPECT_TRUE(handler.error().is(IoCondition::NotFound)) << handler.error().debug();
    EXPECT_EQ(testkit::open_fd_count(), before);
}

// The system call that thread `tid` of this process sleeps in, or -1 while it runs: the kernel
// reports the call only of a thread that is off the CPU.
long blocked_syscall(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(file >> number)) {
        return -1;  // "running"
    }
    return number;
}

// Spins until the thread whose id `tid` will hold sleeps in connect: true. False when `done`
// comes first. Each round yields, so that a thread of the same real-time priority gets on.
bool wait_until_blocked_in_connect(const std::atomic<pid_t>& tid, const std::atomic<bool>& done) {
    while (!done) {
        const pid_t id = tid;
        if (id != 0 && blocked_syscall(id) == SYS_connect) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// Puts the calling thread in the real-time class (tests run as root), where the kernel runs it
// as soon as it is woken, ahead of every ordinary thread on the machine. Without the privilege
// the thread stays as it is.
void run_in_real_time() {
    sched_param param{};
    param.sched_priority = 1;
    (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
}

// Accepts clients until one sends an Echo, and answers it. Those before it (a client that went
// before it was accepted, the waits' probes) end without a message. Ends too when accept fails.
void serve_echo(Listener& listener) {
    std::vector<std::uint8_t> buffer(kRequestBufferSize);
    for (;;) {
        auto connection = listener.accept();
        if (!connection) {
            return;
        }
        auto request = read_message(*connection, buffer);
        if (request && std::holds_alternative<Echo>(*request)) {
            (void)write_message(*request, *connection);
            return;
        }
    }
}

// Every instance taken: connect waits for the server to take the waiting client, and fails
// with the time-out when it never does.
TEST(IpcPipeBusy, ConnectWaitsForAFreeInstance) {
    testkit::RuntimeDir runtime;
    auto listener = Listener::create(kPipeName, 0);  // room for one waiting client
    ASSERT_TRUE(listener.has_value());
    auto first = connect_ipc();
    ASSERT_TRUE(first.has_value());

    auto refused = connect_ipc();
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(IoCondition::TimedOut)) << refused.error().debug();

    // The first client goes, but its place stays taken until the server accepts it. The server
    // frees it only once the client's thread sleeps in connect: in the wait's probe, as the
    // open's own connect never blocks. From then on the server blocks in accept, and the kernel
    // wakes it for each probe and for the client. Each wait gives the server 50 ms to act: both
    // threads run in the real-time class, and the client starts only once the server's thread
    // runs there, so that on a loaded machine neither waits that long for the CPU behind other
    // programs' threads.
    first->ipc_stream.close();
    std::atomic<bool> server_running{false};
    std::atomic<pid_t> client_tid{0};
    std::atomic<bool> client_done{false};
    std::expected<IpcHandler, IoError> second = std::unexpected(IoError::timed_out());
    std::expected<IpcMessage, IoError> reply = std::unexpected(IoError::timed_out());
    bool waited = false;
    {
        std::jthread server([&] {
            run_in_real_time();
            server_running = true;
            server_running.notify_one();
            waited = wait_until_blocked_in_connect(client_tid, client_done);
            serve_echo(*listener);
        });
        std::jthread client([&] {
            run_in_real_time();
            server_running.wait(false);
            client_tid = ::gettid();
            second = connect_ipc();
            if (second) {
                reply = send_and_receive(Echo{"hello"}, second->ipc_stream);
            }
            client_done = true;
            listener->close();  // ends the server's accept, however the client fared
        });
    }
    EXPECT_TRUE(waited) << "the connect did not wait for a free instance";
    ASSERT_TRUE(second.has_value()) << second.error().debug();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "hello");
}

}  // namespace
}  // namespace ipc
