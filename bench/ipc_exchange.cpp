// One GetDriveStatus / ReturnDriveStatus exchange over the pipe layer, beside the bare socket
// ping-pong of the same byte counts (a 15-byte request, a 16-byte reply).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ipcaction/encoding.hpp"
#include "ipcaction/pipe.hpp"
#include "socket_pingpong.hpp"
#include "testkit/testkit.hpp"

namespace {

// A tray-program-like server in a private runtime folder: answers every GetDriveStatus.
class DriveStatusServer {
  public:
    // If create_listener fails, no thread is started and ready() returns false, which makes the
    // benchmark skip.
    DriveStatusServer() {
        auto listener = ipc::create_listener();
        if (!listener) {
            return;
        }
        listener_.emplace(std::move(*listener));
        thread_ = std::thread([this] { serve(); });
    }

    // The join must happen here in the body, because a std::thread that is still joinable when
    // destroyed calls std::terminate.
    ~DriveStatusServer() {
        if (listener_) {
            listener_->close();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool ready() const { return listener_.has_value(); }

  private:
    // Serves a single accepted connection. It loops until a read fails, a request is not
    // GetDriveStatus, or the write fails, and each reply echoes the requested drive with api_drive
    // true.
    void serve() {
        auto connection = listener_->accept();
        if (!connection) {
            return;
        }
        // The 4096-byte buffer is reused for every request, since read_message makes exactly one
        // read into it per call.
        std::vector<std::uint8_t> buffer(ipc::kRequestBufferSize, 0);
        for (;;) {
            auto request = ipc::read_message(*connection, buffer);
            if (!request) {
                return;
            }
            const auto* status = std::get_if<ipc::GetDriveStatus>(&*request);
            if (status == nullptr ||
                !ipc::write_message(ipc::ReturnDriveStatus{status->drive, true}, *connection)) {
                return;
            }
        }
    }

    // Declared before listener_, so the runtime folder exists before create_listener runs in the
    // constructor body and outlives the listener.
    testkit::RuntimeDir runtime_;
    std::optional<ipc::Listener> listener_;
    std::thread thread_;
};

void BM_PipeExchangeDriveStatus(benchmark::State& state) {
    DriveStatusServer server;
    if (!server.ready()) {
        state.SkipWithError("no listener");
        return;
    }
    // The server thread accepts exactly one connection, which is this one.
    auto handler = ipc::connect_ipc();
    if (!handler) {
        state.SkipWithError("connect failed");
        return;
    }
    const ipc::IpcMessage request = ipc::GetDriveStatus{"X:\\"};
    for (auto _ : state) {
        // send_and_receive allocates a fresh 2000-byte reply buffer on each call, so that
        // allocation is part of every timed exchange.
        auto reply = ipc::send_and_receive(request, handler->ipc_stream);
        if (!reply) {
            state.SkipWithError("exchange failed");
            // Leaves the loop at once after SkipWithError, so no further exchanges run on a stream
            // that may be out of step.
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations());
    // Closed while the server object still exists, because its destructor joins the serving
    // thread, which only stops looping when a read from this connection fails.
    handler->ipc_stream.close();
}
// Real time is used because the server's share of the work runs on another thread, and this
// thread's CPU time would miss it.
BENCHMARK(BM_PipeExchangeDriveStatus)->UseRealTime();

void BM_BarePingPong15x16(benchmark::State& state) {
    tarn_bench::run_socket_pingpong(state, 15, 16);
}
BENCHMARK(BM_BarePingPong15x16)->UseRealTime();

}  // namespace
