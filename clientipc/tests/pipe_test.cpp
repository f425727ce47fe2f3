// Messages over the real pipe: a listener and clients in this process, each test with a
// private runtime folder.

#include "ipcaction/pipe.hpp"

#include <pthread.h>
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ipcaction/encoding.hpp"
#include "testkit/testkit.hpp"

namespace ipc {
namespace {

using namespace std::chrono_literals;

// An Echo whose encoding is exactly `size` bytes (12 bytes of header and count).
Echo echo_of_size(std::size_t size) {
    return Echo{std::string(size - 12, 'e')};
}

class IpcPipe : public ::testing::Test {
  protected:
    void SetUp() override {
        auto created = create_listener();
        ASSERT_TRUE(created.has_value()) << created.error().debug();
        listener_.emplace(std::move(*created));
    }

    Connection accept_one() {
        auto accepted = listener_->accept();
        EXPECT_TRUE(accepted.has_value()) << accepted.error().debug();
        return accepted ? std::move(*accepted) : Connection();
    }

    Connection connect_one() {
        auto handler = connect_ipc();
        EXPECT_TRUE(handler.has_value()) << handler.error().debug();
        return handler ? std::move(handler->ipc_stream) : Connection();
    }

    testkit::RuntimeDir runtime_;
    std::optional<Listener> listener_;
};

TEST_F(IpcPipe, RequestUpToTheServerBufferIsReadWhole) {
    struct Case {
        std::size_t size;
        bool decodes;
    };
    for (const Case c : {Case{4096, true}, Case{4097, false}}) {
        SCOPED_TRACE(c.size);
        Connection client = connect_one();
        Connection server = accept_one();
        const Echo request = echo_of_size(c.size);
        ASSERT_EQ(message_size(request), c.size);
        ASSERT_TRUE(write_message(request, client).has_value());

        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        auto read = read_message(server, buffer);
        if (c.decodes) {
            ASSERT_TRUE(read.has_value()) << read.error().debug();
            EXPECT_EQ(std::get<Echo>(*read), request);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), IoError::invalid_data());
        }
    }
}

TEST_F(IpcPipe, ExtraBytesInTheSameReadAreDropped) {
    Connection client = connect_one();
    Connection server = accept_one();
    std::vector<std::uint8_t> bytes = encode_message(GetAppPath{});
    bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    ASSERT_EQ(client.write_some(bytes), bytes.size());
    std::vector<std::uint8_t> buffer(kRequestBufferSize);
    auto read = read_message(server, buffer);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(std::holds_alternative<GetAppPath>(*read));
}

// Only the bytes of the one read are decoded: what an earlier read left in a reused buffer never
// completes a message that arrived cut short.
TEST_F(IpcPipe, ReadDecodesOnlyWhatThisReadDelivered) {
    Connection client = connect_one();
    Connection server = accept_one();
    const std::vector<std::uint8_t> whole = encode_message(GetDriveStatus{"X:\\"});
    std::vector<std::uint8_t> buffer(kRequestBufferSize);
    std::copy(whole.begin(), whole.end(), buffer.begin());
    const std::span<const std::uint8_t> cut = std::span(whole).first(whole.size() - 1);
    ASSERT_EQ(client.write_some(cut), cut.size());
    auto read = read_message(server, buffer);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), IoError::invalid_data());
}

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

// The server side of one exchange: reads a request, answers with `reply`.
std::thread answer_once(Connection& server, IpcMessage reply) {
    return std::thread([&server, reply = std::move(reply)] {
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        if (read_message(server, buffer)) {
            (void)write_message(reply, server);
        }
    });
}

TEST_F(IpcPipe, ReplyUpToTheHandlerBufferIsReadWhole) {
    Connection client = connect_one();
    Connection server = accept_one();
    const Echo reply = echo_of_size(kReplyBufferSize);
    std::thread answer = answer_once(server, reply);
    auto got = send_and_receive(GetAppPath{}, client);
    answer.join();
    ASSERT_TRUE(got.has_value()) << got.error().debug();
    EXPECT_EQ(std::get<Echo>(*got), reply);
    EXPECT_TRUE(client.is_open());
}

// A reply one byte too long fails, and the connection is closed so that its last byte can
// never be read as the start of the next reply; a new connection works.
TEST_F(IpcPipe, OverlongReplyFailsAndClosesTheConnection) {
    Connection client = connect_one();
    Connection server = accept_one();
    std::thread answer = answer_once(server, echo_of_size(kReplyBufferSize + 1));
    auto got = send_and_receive(GetAppPath{}, client);
    answer.join();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), IoError::invalid_data());
    EXPECT_FALSE(client.is_open());

    auto again = send_and_receive(GetAppPath{}, client);
    ASSERT_FALSE(again.has_value());
    // Not a time-out, nor a peer that went away: the connection is closed on this side.
    EXPECT_EQ(again.error().condition(), IoCondition::Other) << again.error().debug();

    Connection fresh = connect_one();
    Connection fresh_server = accept_one();
    std::thread answer2 = answer_once(fresh_server, ReturnAppPath{"/opt/tarnfield/"});
    auto reply = send_and_receive(GetAppPath{}, fresh);
    answer2.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(std::get<ReturnAppPath>(*reply).path, "/opt/tarnfield/");
}

// A short reply that does not decode was read whole: the connection stays usable.
TEST_F(IpcPipe, GarbageReplyKeepsTheConnection) {
    Connection client = connect_one();
    Connection server = accept_one();
    std::thread answer([&server] {
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        if (read_message(server, buffer)) {
            const std::uint8_t garbage[] = {0x0C, 0, 0, 0};
            (void)server.write_some(garbage);
        }
    });
    auto got = send_and_receive(GetAppPath{}, client);
    answer.join();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), IoError::invalid_data());
    EXPECT_TRUE(client.is_open());
}

// A reply that comes after the wait ran out must not be taken as the answer to a later request.
TEST_F(IpcPipe, LateReplyIsNeverReadAsTheNextAnswer) {
    Connection client = connect_one();
    Connection server = accept_one();
    auto late = send_and_receive(GetDriveStatus{"X:\\"}, client, 30ms);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().kind, IoErrorKind::TimedOut);
    EXPECT_FALSE(client.is_open());

    // The server answers the first request only now; the client has moved on.
    std::vector<std::uint8_t> buffer(kRequestBufferSize);
    ASSERT_TRUE(read_message(server, buffer).has_value());
    auto written = write_message(ReturnDriveStatus{"X:\\", true}, server);
    if (written) {
        // The client end is gone: the server notices at its next read.
        EXPECT_FALSE(read_message(server, buffer).has_value());
    }

    Connection fresh = connect_one();
    Connection fresh_server = accept_one();
    std::thread answer = answer_once(fresh_server, ReturnDriveStatus{"Y:\\", false});
    auto reply = send_and_receive(GetDriveStatus{"Y:\\"}, fresh, 5000ms);
    answer.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(std::get<ReturnDriveStatus>(*reply), (ReturnDriveStatus{"Y:\\", false}));
}

TEST_F(IpcPipe, PeerClosedIsABrokenPipe) {
    Connection client = connect_one();
    Connection server = accept_one();
    server.close();

    std::vector<std::uint8_t> buffer(kReplyBufferSize);
    auto read = read_message(client, buffer);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is(IoCondition::BrokenPipe)) << read.error().debug();

    // No SIGPIPE: the write fails with the system's error.
    auto written = write_message(GetAppPath{}, client);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().is(IoCondition::BrokenPipe)) << written.error().debug();
}

TEST_F(IpcPipe, ServerSideSeesAClosedClient) {
    Connection client = connect_one();
    Connection server = accept_one();
    client.close();
    std::vector<std::uint8_t> buffer(kRequestBufferSize);
    auto read = read_message(server, buffer);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().is(IoCondition::BrokenPipe)) << read.error().debug();
}

TEST_F(IpcPipe, ClientConnectedBeforeAcceptIsServed) {
    Connection client = connect_one();
    ASSERT_TRUE(write_message(TriggerAction{"Open", {"X:\\a.txt"}}, client).has_value());
    // Only now does the server wait for a client.
    Connection server = accept_one();
    std::vector<std::uint8_t> buffer(kRequestBufferSize);
    auto read = read_message(server, buffer);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::get<TriggerAction>(*read).action_name, "Open");
}

TEST_F(IpcPipe, ExchangeDoesNotReadAfterAFailedWrite) {
    Connection client = connect_one();
    Connection server = accept_one();
    server.close();
    std::vector<std::uint8_t> buffer(kReplyBufferSize);
    // Let the close reach the client before writing.
    std::vector<std::uint8_t> probe(1);
    (void)client.read_some(probe);
    auto got = exchange_message(GetAppPath{}, client, buffer);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().is(IoCondition::BrokenPipe)) << got.error().debug();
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

TEST_F(IpcPipe, IpcHandlerTextShowsTheConnection) {
    IpcHandler handler{connect_one()};
    EXPECT_THAT(
        diagnostic_text(handler),
        ::testing::MatchesRegex(
            "IpcHandler \\{ ipc_stream: PipeConnection \\{ handle: [0-9]+, end: Client \\} \\}"));
}

}  // namespace
}  // namespace ipc
