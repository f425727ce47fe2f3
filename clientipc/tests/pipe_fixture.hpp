#pragma once
// A listener on the handler's pipe and clients in this process, for the pipe tests of every
// system. PipeScope (pipe_scope.hpp, one per system) is what a test holds for its life so that
// its pipe meets no other test's.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ipcaction/encoding.hpp"
#include "ipcaction/pipe.hpp"
#include "pipe_scope.hpp"

namespace ipc {

// An Echo whose encoding is exactly `size` bytes (12 bytes of header and count).
inline Echo echo_of_size(std::size_t size) {
    return Echo{std::string(size - 12, 'e')};
}

// The server side of one exchange: reads a request on `server`, answers with `reply`.
inline std::thread answer_once(Connection& server, IpcMessage reply) {
    return std::thread([&server, reply = std::move(reply)] {
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        if (read_message(server, buffer)) {
            (void)write_message(reply, server);
        }
    });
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

    PipeScope scope_;
    std::optional<Listener> listener_;
};

}  // namespace ipc
