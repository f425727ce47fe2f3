// The tray program's pipe server answering GetDriveStatus for a cached drive (a local drive
// record), with 1 and with 32 concurrent clients, beside the bare socket ping-pong of the same
// byte counts. Every exchange is timed on its own; p50_us and p99_us are per-exchange
// percentiles in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "clientipc.hpp"
#include "drvstatus.hpp"
#include "ipcaction/encoding.hpp"
#include "ipcaction/pipe.hpp"
#include "socket_pingpong.hpp"
#include "testkit/testkit.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The expected answer: ServerSetup registers C: as a local drive, so api_drive is false. A reply
// that differs in any field counts as a failed exchange.
const ipc::IpcMessage kRequest = ipc::GetDriveStatus{"C:\\"};
const ipc::IpcMessage kReply = ipc::ReturnDriveStatus{"C:\\", false};

// An application handle that nothing in these exchanges reaches.
class QuietApp : public tarnmenu::AppHandle {
  public:
    // Returns a future that is already set to false, so a caller waiting on it never blocks.
    std::future<bool> message_dialog(tarnmenu::MessageDialog) override {
        std::promise<bool> answer;
        answer.set_value(false);
        return answer.get_future();
    }
    void message_box(std::string_view, std::string_view) override {}
    std::expected<void, tarnmenu::AppError> notify(const tarnmenu::Notification&) override {
        return {};
    }
    std::expected<void, tarnmenu::AppError> create_window(
        const tarnmenu::WindowSettings&) override {
        return {};
    }
    std::expected<void, tarnmenu::AppError> show_window(std::string_view) override { return {}; }
    std::expected<void, tarnmenu::AppError> request_close(std::string_view) override { return {}; }
    tarnmenu::StoredActionState& stored_action_state() override { return state_; }
    const tarnmenu::AppConfig& config() const override { return config_; }
    bool on_event_loop_thread() const override { return false; }

  private:
    tarnmenu::StoredActionState state_;
    tarnmenu::AppConfig config_;
};

// The pipe server of the tray program in a private runtime folder, with C: a local drive.
class ServerSetup {
  public:
    // The drive map is filled before the server starts. ok_ needs both start to succeed and the
    // listening future to hold a value, and get() blocks until the server reports one or the
    // other.
    ServerSetup() {
        drives_.add('c', local_.path());
        tarnmenu::ApiFileCache cache;
        auto status =
            std::make_shared<tarnmenu::SharedDriveStatus>(tarnmenu::DriveStatusCache(cache));
        ok_ = server_.start(std::make_shared<QuietApp>(), status, cache).has_value() &&
              server_.listening().get().has_value();
    }
    // Waiting on finished() keeps destruction from continuing while the server is still running.
    ~ServerSetup() {
        (void)server_.stop();
        server_.finished().wait();
    }
    bool ok() const { return ok_; }

  private:
    // Declared before server_, so the runtime folder, the temporary folder and the drive map are
    // built before the server and destroyed after it.
    testkit::RuntimeDir runtime_;
    testkit::TempDir local_;
    testkit::DriveMap drives_;
    tarnmenu::IpcServer server_;
    bool ok_ = false;
};

// Takes the nearest rank by truncation, without interpolation. With 64 samples, p = 0.99 gives
// index (size_t)(0.99 × 63) = 62, the second-largest, and p = 0.5 gives 31. nth_element reorders
// the vector in place, and an empty vector gives 0.
double percentile(std::vector<double>& samples, double p) {
    if (samples.empty())
        return 0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index),
                     samples.end());
    return samples[index];
}

// Each iteration is one round in which every client makes one exchange at the same time;
// the iteration's time is the round's wall time.
void run_rounds(benchmark::State& state, std::size_t clients,
                const std::function<bool(std::size_t)>& exchange) {
    // Each client thread appends only to its own vector, and the vectors are read only after every
    // thread is joined.
    std::vector<std::vector<double>> samples(clients);
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    // Both barriers count the clients plus the main thread. The main thread releases a round at
    // start and waits at finish until every client's exchange is done.
    std::barrier start(static_cast<std::ptrdiff_t>(clients + 1));
    std::barrier finish(static_cast<std::ptrdiff_t>(clients + 1));
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                start.arrive_and_wait();
                // After the last iteration, the main thread sets done and arrives at start once
                // more. Each client then returns without touching finish, and the barrier makes
                // the store visible to it.
                if (done.load())
                    return;
                const auto begin = Clock::now();
                // A failure is only recorded; the client still records its sample and arrives at
                // finish, which keeps both barriers in step. The skip is reported after the
                // threads are joined.
                if (!exchange(c))
                    failed.store(true);
                const std::chrono::duration<double, std::micro> took = Clock::now() - begin;
                samples[c].push_back(took.count());
                finish.arrive_and_wait();
            }
        });
    }
    for (auto _ : state) {
        // The round's time covers releasing the clients and waiting for the last one, barrier
        // overhead included. With UseManualTime this is the time the framework reports.
        const auto begin = Clock::now();
        start.arrive_and_wait();
        finish.arrive_and_wait();
        const std::chrono::duration<double> took = Clock::now() - begin;
        state.SetIterationTime(took.count());
    }
    done.store(true);
    start.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    if (failed.load())
        state.SkipWithError("an exchange failed");

    std::vector<double> all;
    for (auto& s : samples)
        all.insert(all.end(), s.begin(), s.end());
    // Percentiles are taken over all clients' samples pooled together: 32 clients over N
    // iterations give 32·N samples.
    state.counters["p50_us"] = percentile(all, 0.50);
    state.counters["p99_us"] = percentile(all, 0.99);
    state.counters["exchanges"] = static_cast<double>(all.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(all.size()));
}

void BM_PipeServerDriveStatus(benchmark::State& state) {
    const auto clients = static_cast<std::size_t>(state.range(0));
    ServerSetup server;
    if (!server.ok()) {
        state.SkipWithError("the pipe server did not start");
        return;
    }
    std::vector<ipc::Connection> connections;
    // Each client gets its own 2000-byte reply buffer, so concurrent exchanges never share one.
    std::vector<std::vector<std::uint8_t>> buffers(
        clients, std::vector<std::uint8_t>(ipc::kReplyBufferSize));
    // Every connection is opened before the first round, so with 32 clients the server holds 32
    // open connections at once. Any failed connect skips the run.
    for (std::size_t c = 0; c < clients; ++c) {
        auto handler = ipc::connect_ipc();
        if (!handler) {
            state.SkipWithError("cannot connect");
            return;
        }
        connections.push_back(std::move(handler->ipc_stream));
    }
    run_rounds(state, clients, [&](std::size_t c) {
        auto reply = ipc::exchange_message(kRequest, connections[c], buffers[c]);
        // exchange_message writes the request, makes one read into this client's buffer and
        // decodes it. Only an exact match with kReply counts as success.
        return reply.has_value() && *reply == kReply;
    });
}

void BM_SocketPingPong(benchmark::State& state) {
    const auto clients = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<tarn_bench::SocketPingPong>> pairs;
    for (std::size_t c = 0; c < clients; ++c) {
        // Each pair is sized from the encoded sizes of kRequest and kReply, so the bare round trip
        // moves the same byte counts as the pipe exchange.
        pairs.push_back(std::make_unique<tarn_bench::SocketPingPong>(ipc::message_size(kRequest),
                                                                     ipc::message_size(kReply)));
    }
    run_rounds(state, clients, [&](std::size_t c) { return pairs[c]->round_trip(); });
}

}  // namespace

// The Arg value is the client count read through state.range(0). UseManualTime takes the time that
// run_rounds sets for each iteration.
BENCHMARK(BM_SocketPingPong)->Arg(1)->Arg(32)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipeServerDriveStatus)
    ->Arg(1)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
