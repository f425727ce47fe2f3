// The pipe on Linux, beyond the cases every system shares (pipe_exchange_test.cpp): writes
// that signals interrupt, a send on a connection closed here, what a failed connect leaves open
// and a full backlog. Each test has a private runtime folder.

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

    std::promise<void> served;
    std::thread server([&] {
        std::this_thread::sleep_for(20ms);
        // Accept the first client, the waits' probes and finally the second client.
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        for (;;) {
            auto connection = listener->accept();
            if (!connection) {
                return;
            }
            auto request = read_message(*connection, buffer);
            if (request && std::holds_alternative<Echo>(*request)) {
                (void)write_message(*request, *connection);
                served.set_value();
                return;
            }
        }
    });
    first->ipc_stream.close();
    auto second = connect_ipc();
    ASSERT_TRUE(second.has_value()) << second.error().debug();
    auto reply = send_and_receive(Echo{"hello"}, second->ipc_stream);
    server.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "hello");
}

}  // namespace
}  // namespace ipc
