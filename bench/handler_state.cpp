// The menu handler through the exports of the real libtarnshell.so, beside the bare socket work
// it stands on (run with stdout sent to /dev/null: the handler logs every call):
// - a whole right-click of a fresh command object against a warm tray program (GetAppPath,
//   GetDriveStatus, GetActionList, GetDriveStatus on a new connection, and every other call the
//   file manager makes), beside one connect and the same four exchanges on a bare socket to
//   the same server;
// - GetState of a command whose menu is loaded (one GetDriveStatus exchange), beside the bare
//   ping-pong of the same byte counts;
// - right-clicks against a stalled tray program: the first one, those after it, and how long
//   after the stall ends the menu is back (registered last: the handler remembers the stall).

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "context_menu.hpp"
#include "ipcaction/encoding.hpp"
#include "ipcaction/pipe.hpp"
#include "platform/com/class_factory.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/library.hpp"
#include "platform/com/memory.hpp"
#include "platform/com/ref.hpp"
#include "shell_items.hpp"
#include "socket_pingpong.hpp"
#include "testkit/testkit.hpp"

namespace {

namespace com = platform::com;

using shellhost::kCommandClass;
const std::string kDrive = "X:\\";

ipc::MenuConfig archive_menu() {
    ipc::MenuConfig menu("Archive", "Archive server");
    menu.set_icon("@DLL,0");
    menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, ""));
    menu.add_action(ipc::Action("Unlock", "Unlock", "", {ipc::ActionFlags::FILES}, ""));
    return menu;
}

ipc::IpcMessage reply_to(const ipc::IpcMessage& request) {
    if (auto* status = std::get_if<ipc::GetDriveStatus>(&request))
        return ipc::ReturnDriveStatus{status->drive, true};
    if (std::holds_alternative<ipc::GetAppPath>(request))
        return ipc::ReturnAppPath{"/opt/tarnfield/"};
    if (std::holds_alternative<ipc::GetActionList>(request))
        return ipc::ReturnActionList{archive_menu()};
    return ipc::Echo{};
}

// The exchanges of one right-click, in order.
const std::vector<ipc::IpcMessage> kRightClickRequests = {
    ipc::GetAppPath{}, ipc::GetDriveStatus{kDrive}, ipc::GetActionList{kDrive},
    ipc::GetDriveStatus{kDrive}};

// Answers like the tray program's pipe server, a 4096-byte buffer and one reply per request;
// connections are served one after another on the accepting thread (the benchmarks hold one at
// a time). A stalled server accepts and reads but never answers.
class TrayServer {
  public:
    explicit TrayServer(bool stalled = false) : stalled_(stalled) {
        auto listener = ipc::create_listener();
        if (!listener)
            throw std::runtime_error("pipe: " + listener.error().debug());
        listener_.emplace(std::move(*listener));
        acceptor_ = std::thread([this] {
            while (true) {
                auto connection = listener_->accept();
                if (stopping_)
                    return;
                if (connection)
                    serve(*connection);
            }
        });
    }
    // Ends the stall: requests from now on are answered.
    void answer() { stalled_ = false; }

    ~TrayServer() {
        stopping_ = true;
        (void)platform::pipe_open(ipc::kPipeName);
        acceptor_.join();
    }

  private:
    void serve(ipc::Connection& connection) {
        std::array<std::uint8_t, ipc::kRequestBufferSize> buffer{};
        while (!stopping_) {
            auto request = ipc::read_message(connection, buffer);
            if (!request)
                return;
            if (stalled_)
                continue;
            if (!ipc::write_message(reply_to(*request), connection))
                return;
        }
    }

    std::atomic<bool> stalled_;
    std::optional<ipc::Listener> listener_;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

// One selected file, X:\Docs\a.txt.
std::vector<shellhost::SelectedItem> one_file() {
    return {{.path = "X:\\Docs\\a.txt"}};
}

// The handler library, loaded once for the process (it keeps what it learnt about the tray
// program, as in a file manager), and a private runtime folder for a pipe.
struct Handler {
    Handler() {
        auto loaded = com::Library::open(TARNSHELL_LIBRARY);
        if (!loaded)
            throw std::runtime_error(loaded.error());
        library = std::move(*loaded);
        get_class_object = library.function<com::DllGetClassObjectFn>(com::kDllGetClassObject);
    }
    static Handler& instance() {
        static Handler handler;
        return handler;
    }
    com::Library library;
    com::DllGetClassObjectFn get_class_object = nullptr;
};

using PrivatePipe = testkit::RuntimeDir;

// The state of a right-click of a fresh command object on X:\Docs\a.txt.
com::EXPCMDSTATE right_click(shellhost::Selection& items) {
    auto menu = shellhost::ContextMenu::open(Handler::instance().get_class_object, &items);
    return menu ? menu->command().state : com::ecs_hidden;
}

void BM_RightClickFreshCommand(benchmark::State& state) {
    PrivatePipe pipe;
    TrayServer tray;
    shellhost::Selection items(one_file());
    if (right_click(items) != com::ecs_enabled) {
        state.SkipWithError("the menu is not shown");
        return;
    }
    for (auto _ : state) {
        if (right_click(items) != com::ecs_enabled) {
            state.SkipWithError("the menu is not shown");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// A new bare connection to the pipe at `address`: a socket and a connect; -1 when it fails.
int bare_connect(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The floor of a right-click: one connect and the same four exchanges, byte for byte, on a bare
// socket to the same tray server (so the server's work, its thread and its replies are the
// same on both sides), each reply read whole.
void BM_BareConnectAndExchanges(benchmark::State& state) {
    PrivatePipe pipe;
    TrayServer tray;
    const auto path = platform::pipe_path(ipc::kPipeName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!path || path->size() >= sizeof address.sun_path) {
        state.SkipWithError("no pipe path");
        return;
    }
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    std::vector<std::vector<std::uint8_t>> requests;
    std::vector<std::size_t> replies;
    for (const auto& request : kRightClickRequests) {
        requests.push_back(ipc::encode_message(request));
        replies.push_back(ipc::message_size(reply_to(request)));
    }
    std::array<std::uint8_t, ipc::kReplyBufferSize> in{};
    for (auto _ : state) {
        const int fd = bare_connect(address);
        if (fd < 0) {
            state.SkipWithError("connect");
            break;
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (::send(fd, requests[i].data(), requests[i].size(), MSG_NOSIGNAL) < 0) {
                state.SkipWithError("send");
                break;
            }
            std::size_t got = 0;
            while (got < replies[i]) {
                const ssize_t n = ::recv(fd, in.data(), in.size(), 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HandlerGetState(benchmark::State& state) {
    PrivatePipe pipe;
    TrayServer tray;
    com::Ref<com::IClassFactory> factory;
    if (Handler::instance().get_class_object(&kCommandClass, &com::IID_IClassFactory,
                                             factory.put_void()) != com::s_ok) {
        state.SkipWithError("no class factory");
        return;
    }
    com::Ref<com::IExplorerCommand> command;
    if (factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, command.put_void()) !=
        com::s_ok) {
        state.SkipWithError("no command");
        return;
    }
    factory.reset();

    shellhost::Selection items(one_file());
    com::EXPCMDSTATE shown = com::ecs_hidden;
    command->GetState(&items, com::bool_true, &shown);  // loads the menu
    if (shown != com::ecs_enabled) {
        state.SkipWithError("the menu did not load");
        return;
    }
    for (auto _ : state) {
        command->GetState(&items, com::bool_true, &shown);
        benchmark::DoNotOptimize(shown);
    }
}

// The same exchange's byte counts: GetDriveStatus of X:\ and its ReturnDriveStatus.
void BM_SocketPingPongDriveStatus(benchmark::State& state) {
    const auto request = ipc::message_size(ipc::GetDriveStatus{kDrive});
    const auto reply = ipc::message_size(ipc::ReturnDriveStatus{kDrive, true});
    tarn_bench::run_socket_pingpong(state, request, reply);
}

// One GetDriveStatus exchange through ipcaction alone, with and without a bound on the reply:
// the part of GetState that is the pipe.
void BM_SendAndReceiveDriveStatus(benchmark::State& state) {
    PrivatePipe pipe;
    TrayServer tray;
    auto handler = ipc::connect_ipc();
    if (!handler) {
        state.SkipWithError("no connection");
        return;
    }
    const bool bounded = state.range(0) != 0;
    const ipc::IpcMessage request = ipc::GetDriveStatus{kDrive};
    for (auto _ : state) {
        const ipc::Deadline deadline =
            bounded ? ipc::Deadline(std::chrono::milliseconds(1000)) : ipc::Deadline();
        auto reply = ipc::send_and_receive(request, handler->ipc_stream, deadline);
        benchmark::DoNotOptimize(reply);
    }
}

// Right-clicks against a tray program that accepts and never answers: the first one waits out
// the command's budget; later ones hide at once (the stall is remembered). Times in ms.
void BM_RightClickStalledFirst(benchmark::State& state) {
    PrivatePipe pipe;
    TrayServer tray(/*stalled=*/true);
    shellhost::Selection items(one_file());
    for (auto _ : state) {
        if (right_click(items) != com::ecs_hidden)
            state.SkipWithError("shown by a stalled tray program");
    }
}

void BM_RightClickStalledLater(benchmark::State& state) {
    PrivatePipe pipe;
    TrayServer tray(/*stalled=*/true);
    shellhost::Selection items(one_file());
    right_click(items);  // the stall is known from here on
    for (auto _ : state) {
        if (right_click(items) != com::ecs_hidden)
            state.SkipWithError("shown by a stalled tray program");
    }
}

// How long after a stall ends the menu is shown again: right-clicks every 50 ms until one shows
// it (at most the look-again interval). Manual time: from the end of the stall to that one.
void BM_RightClickShownAgainAfterStall(benchmark::State& state) {
    for (auto _ : state) {
        PrivatePipe pipe;
        TrayServer tray(/*stalled=*/true);
        shellhost::Selection items(one_file());
        right_click(items);  // the stall is known from here on
        tray.answer();
        const auto ended = std::chrono::steady_clock::now();
        while (right_click(items) != com::ecs_enabled)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count());
    }
}

}  // namespace

BENCHMARK(BM_RightClickFreshCommand);
BENCHMARK(BM_BareConnectAndExchanges);
BENCHMARK(BM_SocketPingPongDriveStatus);
BENCHMARK(BM_SendAndReceiveDriveStatus)->Arg(0)->Arg(1);
BENCHMARK(BM_HandlerGetState);
// Last: the handler remembers the stall for the rest of the process.
BENCHMARK(BM_RightClickStalledFirst)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RightClickStalledLater)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RightClickShownAgainAfterStall)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
