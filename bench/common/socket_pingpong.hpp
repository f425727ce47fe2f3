#pragma once
// The physical floor of a pipe exchange: a bare Unix-domain socket pair, a server thread that
// answers every `request_bytes` it receives with `reply_bytes`, and a client round trip.
// Benchmarks of exchanges over our own layers run this beside them with the same byte counts.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace tarn_bench {

class SocketPingPong {
  public:
    SocketPingPong(std::size_t request_bytes, std::size_t reply_bytes);
    ~SocketPingPong();
    SocketPingPong(const SocketPingPong&) = delete;
    SocketPingPong& operator=(const SocketPingPong&) = delete;

    // Sends one request and reads the whole reply; false when the server is gone.
    bool round_trip();

  private:
    std::size_t request_bytes_;
    std::size_t reply_bytes_;
    int client_fd_ = -1;
    int server_fd_ = -1;
    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> reply_;
    std::thread server_;
};

// A benchmark body: round trips of `request_bytes` and `reply_bytes` until the state is done.
void run_socket_pingpong(benchmark::State& state, std::size_t request_bytes,
                         std::size_t reply_bytes);

}  // namespace tarn_bench
