// Messages over the real pipe, the same on every system: a listener and clients in this
// process, the buffer bounds of both ends, and peers that go away.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pipe_fixture.hpp"

namespace ipc {
namespace {

using namespace std::chrono_literals;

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
        // A pipe may hold less than the request (512 bytes on Windows): the write completes as
        // the server reads.
        auto writer = std::async(std::launch::async,
                                 [&] { return write_message(request, client).has_value(); });
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        auto read = read_message(server, buffer);
        if (c.decodes) {
            ASSERT_TRUE(read.has_value()) << read.error().debug();
            EXPECT_EQ(std::get<Echo>(*read), request);
            EXPECT_TRUE(writer.get());
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), IoError::invalid_data());
            writer.get();    // the last byte fits in the pipe's buffer
            server.close();  // as the tray program does: the client's read then fails
            std::vector<std::uint8_t> reply(kReplyBufferSize);
            auto answer = read_message(client, reply);
            ASSERT_FALSE(answer.has_value());
            EXPECT_TRUE(answer.error().is(IoCondition::BrokenPipe)) << answer.error().debug();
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
    EXPECT_TRUE(late.error().is(IoCondition::TimedOut)) << late.error().debug();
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

// A request that the peer does not take (it accepted and reads nothing, and the request is more
// than the pipe holds) ends at the deadline like a reply that did not come, and the connection
// is closed: part of the request may be in the pipe.
TEST_F(IpcPipe, RequestThePeerDoesNotTakeEndsAtTheDeadline) {
    Connection client = connect_one();
    Connection server = accept_one();
    const auto start = std::chrono::steady_clock::now();
    auto sent = send_and_receive(echo_of_size(4 << 20), client, 200ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(sent.has_value());
    EXPECT_TRUE(sent.error().is(IoCondition::TimedOut)) << sent.error().debug();
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(client.is_open());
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

// A server that writes its reply and closes at once: the close waits until the client has read
// what was written (on Windows the server's flush on close), so the reply is not lost.
TEST_F(IpcPipe, ServerCloseDeliversTheLastReplyFirst) {
    Connection client = connect_one();
    Connection server = accept_one();
    std::thread closer([&] {
        ASSERT_TRUE(write_message(ReturnAppPath{"C:\\P\\"}, server).has_value());
        server.close();
    });
    std::this_thread::sleep_for(50ms);
    std::vector<std::uint8_t> buffer(kReplyBufferSize);
    auto read = read_message(client, buffer);
    closer.join();
    ASSERT_TRUE(read.has_value()) << read.error().debug();
    EXPECT_EQ(std::get<ReturnAppPath>(*read).path, "C:\\P\\");
}

// A client that came and went before the server waited does not keep the next one from being
// served. On Linux accept hands out the gone client, whose read fails; on Windows its instance
// is unusable until it is disconnected (ConnectNamedPipe fails with ERROR_NO_DATA; Wine waits
// for the next client instead).
TEST_F(IpcPipe, ClientGoneBeforeAcceptDoesNotBlockTheNext) {
    Connection gone = connect_one();
    gone.close();
    std::thread server([&] {
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto connection = listener_->accept();
            if (!connection)
                continue;
            if (auto request = read_message(*connection, buffer)) {
                (void)write_message(Echo{"next"}, *connection);
                return;
            }
        }
    });
    Connection client = connect_one();
    auto reply = send_and_receive(Echo{"?"}, client, 10000ms);
    server.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "next");
}

// A bounded read: nothing arrives, the wait ends with the time-out and the connection is closed,
// so that the late reply is never taken for the next one; a reply within the bound is read.
TEST_F(IpcPipe, BoundedReadEndsWithTheTimeOut) {
    Connection client = connect_one();
    Connection server = accept_one();
    const auto start = std::chrono::steady_clock::now();
    auto late = send_and_receive(GetDriveStatus{"X:\\"}, client, 100ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(late.error().is(IoCondition::TimedOut)) << late.error().debug();
    EXPECT_GE(waited, 100ms);
    EXPECT_FALSE(client.is_open());

    Connection fresh = connect_one();
    Connection fresh_server = accept_one();
    std::thread answer([&] {
        std::this_thread::sleep_for(30ms);
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        if (read_message(fresh_server, buffer))
            (void)write_message(ReturnDriveStatus{"Y:\\", true}, fresh_server);
    });
    auto reply = send_and_receive(GetDriveStatus{"Y:\\"}, fresh, 5000ms);
    answer.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<ReturnDriveStatus>(*reply), (ReturnDriveStatus{"Y:\\", true}));
}

// One read of a client end with a bound that passes ends with the time-out and leaves the
// connection as it was: a byte that comes later is read, by a bounded read or by one without a
// bound, and a zero bound only looks.
TEST_F(IpcPipe, ReadTimesOutWhenNothingComes) {
    Connection client = connect_one();
    Connection server = accept_one();
    std::uint8_t buffer[16];
    auto read = client.read_some(buffer, 20ms);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, IoErrorKind::TimedOut);

    const std::uint8_t byte[] = {42};
    ASSERT_EQ(server.write_some(byte), 1u);
    read = client.read_some(buffer, 1000ms);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, 1u);

    // A read without a bound after a short bound waits as long as it takes.
    ASSERT_FALSE(client.read_some(buffer, 20ms).has_value());
    std::thread later([&] {
        std::this_thread::sleep_for(100ms);
        (void)server.write_some(byte);
    });
    read = client.read_some(buffer);
    later.join();
    ASSERT_TRUE(read.has_value()) << read.error().debug();
    EXPECT_EQ(*read, 1u);
    read = client.read_some(buffer, 0ms);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, IoErrorKind::TimedOut);
}

TEST_F(IpcPipe, CloseEndsAWaitingAccept) {
    auto waiting = std::async(std::launch::async, [&] { return listener_->accept(); });
    std::this_thread::sleep_for(50ms);
    listener_->close();
    auto accepted = waiting.get();
    EXPECT_FALSE(accepted.has_value());
    EXPECT_FALSE(connect_ipc().has_value()) << "nothing serves the pipe any more";
}

TEST_F(IpcPipe, IpcHandlerTextShowsTheConnection) {
    IpcHandler handler{connect_one()};
    ASSERT_TRUE(handler.ipc_stream.is_open());
    EXPECT_EQ(diagnostic_text(handler), "IpcHandler { ipc_stream: PipeConnection { handle: " +
                                            std::to_string(handler.ipc_stream.native_handle()) +
                                            ", end: Client } }");
}

}  // namespace
}  // namespace ipc
