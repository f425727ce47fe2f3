// One GetDriveStatus exchange with the tray program's pipe server over \\.\pipe\TarnClient,
// beside a bare named-pipe ping-pong of the same byte counts, in the same run (under Wine here).
// Google Benchmark has no Windows build in this machine's packages, so this program times the
// rounds itself: the two kinds alternate round by round, each exchange is timed on its own, and
// the medians and 90th percentiles in microseconds are printed with the ratio of the medians.
//
//   bench_win_pipe_exchange [ROUNDS]     (default 3000)

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apicache.hpp"
#include "clientipc.hpp"
#include "drvstatus.hpp"
#include "ipcaction/encoding.hpp"
#include "ipcaction/pipe.hpp"
#include "recording_app.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const ipc::IpcMessage kRequest = ipc::GetDriveStatus{"C:\\"};
const ipc::IpcMessage kReply = ipc::ReturnDriveStatus{"C:\\", false};

// The bare floor: a pipe instance with the same parameters, a server thread that answers every
// request of `request_bytes` with `reply_bytes`, and a client that writes and reads once each.
class BarePingPong {
  public:
    BarePingPong(std::size_t request_bytes, std::size_t reply_bytes)
        : request_(request_bytes, 1), reply_(reply_bytes, 2) {
        const wchar_t* name = L"\\\\.\\pipe\\TarnBenchPingPong";
        server_pipe_ = CreateNamedPipeW(
            name, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, 512, 512, 50, nullptr);
        server_ = std::thread([this] {
            if (!ConnectNamedPipe(server_pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
                return;
            std::vector<std::uint8_t> buffer(4096);
            for (;;) {
                DWORD got = 0;
                if (!ReadFile(server_pipe_, buffer.data(), 4096, &got, nullptr) || got == 0)
                    return;
                DWORD written = 0;
                if (!WriteFile(server_pipe_, reply_.data(), static_cast<DWORD>(reply_.size()),
                               &written, nullptr))
                    return;
            }
        });
        client_ =
            CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~BarePingPong() {
        CloseHandle(client_);
        server_.join();
        CloseHandle(server_pipe_);
    }
    bool ok() const { return client_ != INVALID_HANDLE_VALUE; }

    bool round_trip() {
        DWORD written = 0;
        if (!WriteFile(client_, request_.data(), static_cast<DWORD>(request_.size()), &written,
                       nullptr))
            return false;
        std::vector<std::uint8_t> buffer(2000);
        DWORD got = 0;
        return ReadFile(client_, buffer.data(), 2000, &got, nullptr) && got == reply_.size();
    }

  private:
    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> reply_;
    HANDLE server_pipe_ = INVALID_HANDLE_VALUE;
    HANDLE client_ = INVALID_HANDLE_VALUE;
    std::thread server_;
};

struct Figures {
    double p50 = 0;
    double p90 = 0;
};

Figures figures(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 9 / 10]};
}

template <class Fn>
double timed(Fn&& fn, bool& ok) {
    const auto start = Clock::now();
    ok = fn() && ok;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;

    tarnmenu::ApiFileCache cache;
    auto drives = std::make_shared<tarnmenu::SharedDriveStatus>(tarnmenu::DriveStatusCache(cache));
    tarnmenu::IpcServer server;
    if (!server.start(std::make_shared<tarnmenu::testing::RecordingApp>(), drives, cache) ||
        !server.listening().get()) {
        std::puts("cannot start the pipe server");
        return 1;
    }
    auto handler = ipc::connect_ipc();
    BarePingPong bare(ipc::message_size(kRequest), ipc::message_size(kReply));
    if (!handler || !bare.ok()) {
        std::puts("cannot connect");
        return 1;
    }
    // The handler's exchanges are bounded by a deadline (overlapped I/O waited for up to it);
    // the exchange is timed both with that bound and without one.
    constexpr std::chrono::milliseconds handler_bound{2000};
    std::vector<double> plain, bounded, floor;
    bool ok = true;
    for (int i = 0; i < rounds + 100; ++i) {
        const double a = timed(
            [&] { return ipc::send_and_receive(kRequest, handler->ipc_stream).has_value(); }, ok);
        const double b = timed(
            [&] {
                return ipc::send_and_receive(kRequest, handler->ipc_stream, handler_bound)
                    .has_value();
            },
            ok);
        const double c = timed([&] { return bare.round_trip(); }, ok);
        if (i >= 100) {  // the first rounds warm up
            plain.push_back(a);
            bounded.push_back(b);
            floor.push_back(c);
        }
    }
    if (!ok) {
        std::puts("an exchange failed");
        return 1;
    }
    const Figures p = figures(plain), q = figures(bounded), f = figures(floor);
    std::printf("rounds %d, request %zu bytes, reply %zu bytes\n", rounds,
                ipc::message_size(kRequest), ipc::message_size(kReply));
    std::printf("%-34s p50_us %8.1f  p90_us %8.1f\n", "bare named-pipe ping-pong", f.p50, f.p90);
    std::printf("%-34s p50_us %8.1f  p90_us %8.1f  ratio %.2f\n", "GetDriveStatus exchange", p.p50,
                p.p90, p.p50 / f.p50);
    std::printf("%-34s p50_us %8.1f  p90_us %8.1f  ratio %.2f\n", "GetDriveStatus, handler's bound",
                q.p50, q.p90, q.p50 / f.p50);
    handler->ipc_stream.close();
    (void)server.stop();
    server.finished().wait();
    return 0;
}
