// The pipe \\.\pipe\TarnClient on Windows, beyond the cases every system shares
// (clientipc/tests/pipe_exchange_test.cpp): the instance parameters, a second listener, the
// flush on close, clients that come before the server waits, busy and wait, and bounded reads,
// over real pipe handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "pipe_fixture.hpp"
#include "wine.hpp"

namespace ipc {
namespace {

using namespace std::chrono_literals;

HANDLE handle_of(const Connection& connection) {
    return reinterpret_cast<HANDLE>(connection.native_handle());
}

class WinPipe : public IpcPipe {};

TEST_F(WinPipe, InstancesAreByteModeWithUnlimitedInstancesAnd512ByteBuffers) {
    Connection client = connect_one();
    Connection server = accept_one();
    DWORD flags = 0, out_size = 0, in_size = 0, instances = 0;
    ASSERT_TRUE(GetNamedPipeInfo(handle_of(server), &flags, &out_size, &in_size, &instances));
    EXPECT_EQ(flags & PIPE_TYPE_MESSAGE, 0u);
    EXPECT_NE(flags & PIPE_SERVER_END, 0u);
    // Windows answers PIPE_UNLIMITED_INSTANCES (255); Wine keeps "unlimited" as ~0.
    if (wintest::running_under_wine() && instances == ~DWORD{0})
        std::cout << "Wine reports unlimited instances as 0xFFFFFFFF\n";
    else
        EXPECT_EQ(instances, PIPE_UNLIMITED_INSTANCES);
    EXPECT_EQ(out_size, 512u);
    EXPECT_EQ(in_size, 512u);
    ASSERT_TRUE(GetNamedPipeInfo(handle_of(client), &flags, nullptr, nullptr, nullptr));
    EXPECT_EQ(flags & PIPE_SERVER_END, 0u);
    DWORD state = 0;
    ASSERT_TRUE(
        GetNamedPipeHandleStateW(handle_of(client), &state, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(state & PIPE_NOWAIT, 0u) << "blocking handles";
    EXPECT_EQ(platform::pipe_path(kPipeName).value(), "\\\\.\\pipe\\TarnClient");
}

// Windows refuses a second first instance (FILE_FLAG_FIRST_PIPE_INSTANCE); Wine 8 does not
// enforce the flag. Either way the first listener keeps serving its clients.
TEST_F(WinPipe, SecondListenerIsRefusedOnWindowsAndNotOnWine) {
    auto second = create_listener();
    if (wintest::running_under_wine()) {
        std::cout << "Wine does not enforce FILE_FLAG_FIRST_PIPE_INSTANCE: the second listener "
                     "was "
                  << (second ? "created" : "refused") << "\n";
    } else {
        ASSERT_FALSE(second.has_value());
        EXPECT_TRUE(second.error().is_os(ERROR_ACCESS_DENIED)) << second.error().debug();
    }
    second = std::unexpected(IoError::other("closed"));
    Connection client = connect_one();
    Connection server = accept_one();
    std::thread answer = answer_once(server, Echo{"first"});
    auto reply = send_and_receive(Echo{"?"}, client);
    answer.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "first");
}

// The server's flush on close waits until the client has read what was written.
TEST_F(WinPipe, ServerCloseDeliversTheLastReplyFirst) {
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

// A client that came and went before the server waited leaves its instance unusable until it is
// disconnected (Windows: ConnectNamedPipe fails with ERROR_NO_DATA; Wine waits for the next
// client instead). Either way the next client is served.
TEST_F(WinPipe, ClientGoneBeforeAcceptDoesNotBlockTheNext) {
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

// A bounded read of a pipe handle: nothing arrives, the wait ends with the time-out and the
// connection is closed, so that the late reply is never taken for the next one.
TEST_F(WinPipe, BoundedReadEndsWithTheTimeOut) {
    Connection client = connect_one();
    Connection server = accept_one();
    const auto start = std::chrono::steady_clock::now();
    auto late = send_and_receive(GetDriveStatus{"X:\\"}, client, 100ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(late.error().is(IoCondition::TimedOut)) << late.error().debug();
    EXPECT_GE(waited, 100ms);
    EXPECT_FALSE(client.is_open());

    // A reply that comes within the bound is read.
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

TEST(WinPipeWithoutServer, ConnectFailsAtOnceWithFileNotFound) {
    auto handler = connect_ipc();
    ASSERT_FALSE(handler.has_value());
    EXPECT_TRUE(handler.error().is_os(ERROR_FILE_NOT_FOUND)) << handler.error().debug();
    EXPECT_TRUE(handler.error().is(IoCondition::NotFound));
    {
        auto listener = create_listener();
        ASSERT_TRUE(listener.has_value());
    }
    handler = connect_ipc();
    ASSERT_FALSE(handler.has_value());
    EXPECT_TRUE(handler.error().is(IoCondition::NotFound)) << handler.error().debug();
}

// The one instance is taken and the server does not accept: the open is busy
// (ERROR_PIPE_BUSY), WaitNamedPipeW waits the default 50 ms and fails with the time-out. Once
// the server accepts (and so creates the next instance), the connect goes through.
TEST(WinPipeBusy, ConnectWaitsForTheNextInstance) {
    auto listener = create_listener();
    ASSERT_TRUE(listener.has_value()) << listener.error().debug();
    auto first = connect_ipc();
    ASSERT_TRUE(first.has_value());

    auto busy = platform::pipe_open(kPipeName);
    ASSERT_FALSE(busy.has_value());
    EXPECT_TRUE(busy.error().is_os(ERROR_PIPE_BUSY)) << busy.error().debug();
    EXPECT_TRUE(busy.error().is(IoCondition::Busy));

    const auto start = std::chrono::steady_clock::now();
    auto refused = connect_ipc();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(IoCondition::TimedOut)) << refused.error().debug();
    EXPECT_GE(waited, 40ms);

    std::promise<void> served;
    std::thread server([&] {
        std::this_thread::sleep_for(20ms);
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        auto taken = listener->accept();  // the first client, kept open meanwhile
        auto second = listener->accept();
        if (second) {
            if (auto request = read_message(*second, buffer))
                (void)write_message(*request, *second);
        }
    });
    auto second = connect_ipc();
    ASSERT_TRUE(second.has_value()) << second.error().debug();
    auto reply = send_and_receive(Echo{"hello"}, second->ipc_stream);
    server.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "hello");
}

TEST(WinPipeListener, CloseEndsAWaitingAccept) {
    auto listener = create_listener();
    ASSERT_TRUE(listener.has_value());
    auto waiting = std::async(std::launch::async, [&] { return listener->accept(); });
    std::this_thread::sleep_for(50ms);
    listener->close();
    auto accepted = waiting.get();
    EXPECT_FALSE(accepted.has_value());
    EXPECT_FALSE(connect_ipc().has_value()) << "nothing serves the pipe any more";
}

}  // namespace
}  // namespace ipc
