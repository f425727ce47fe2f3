// The cost of GetState on a top-level command whose menu is loaded: one GetDriveStatus exchange
// with the tray program, through the exports of the real libtarnshell.so, beside the bare
// socket ping-pong of the same byte counts. GetState prints log lines: run with stdout sent to
// /dev/null.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ipcaction/encoding.hpp"
#include "ipcaction/pipe.hpp"
#include "platform/com/class_factory.hpp"
#include "platform/com/explorer_command.hpp"
#include "platform/com/library.hpp"
#include "platform/com/memory.hpp"
#include "socket_pingpong.hpp"
#include "testkit/testkit.hpp"

namespace {

namespace com = platform::com;

constexpr com::CLSID kCommandClass = {
    0x25DD1428, 0x8B64, 0x4B3F, {0x94, 0xE5, 0x1A, 0x76, 0x99, 0xB2, 0x9D, 0x4A}};
const std::string kDrive = "X:\\";

// Answers like the tray program's pipe server: one thread per connection, a 4096-byte buffer,
// one reply per request.
class TrayServer {
  public:
    TrayServer() {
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
                    workers_.emplace_back(serve, std::move(*connection));
            }
        });
    }
    ~TrayServer() {
        stopping_ = true;
        (void)platform::pipe_open(ipc::kPipeName);
        acceptor_.join();
        for (auto& w : workers_)
            w.join();
    }

  private:
    static void serve(ipc::Connection connection) {
        std::array<std::uint8_t, ipc::kRequestBufferSize> buffer{};
        while (true) {
            auto request = ipc::read_message(connection, buffer);
            if (!request)
                return;
            ipc::IpcMessage reply = ipc::Echo{};
            if (auto* status = std::get_if<ipc::GetDriveStatus>(&*request)) {
                reply = ipc::ReturnDriveStatus{status->drive, true};
            } else if (std::holds_alternative<ipc::GetAppPath>(*request)) {
                reply = ipc::ReturnAppPath{"/opt/tarnfield/"};
            } else if (std::holds_alternative<ipc::GetActionList>(*request)) {
                ipc::MenuConfig menu("Archive", "Archive server");
                menu.set_icon("@DLL,0");
                menu.add_action(ipc::Action("Lock", "Lock", "", {ipc::ActionFlags::FILES}, ""));
                menu.add_action(ipc::Action("Unlock", "Unlock", "", {ipc::ActionFlags::FILES}, ""));
                reply = ipc::ReturnActionList{menu};
            }
            if (!ipc::write_message(reply, connection))
                return;
        }
    }

    std::optional<ipc::Listener> listener_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// One selected file, X:\Docs\a.txt.
class OneFile final : public com::IShellItemArray {
  public:
    class Item final : public com::IShellItem {
      public:
        com::HRESULT QueryInterface(com::REFIID, void**) override { return com::E_NOINTERFACE; }
        com::ULONG AddRef() override { return 1; }
        com::ULONG Release() override { return 1; }
        com::HRESULT BindToHandler(com::IBindCtx*, com::REFGUID, com::REFIID, void**) override {
            return com::E_NOTIMPL;
        }
        com::HRESULT GetParent(com::IShellItem**) override { return com::E_NOTIMPL; }
        com::HRESULT GetDisplayName(com::SIGDN, com::LPWSTR* name) override {
            return com::SHStrDupW(u"X:\\Docs\\a.txt", name);
        }
        com::HRESULT GetAttributes(com::SFGAOF, com::SFGAOF*) override { return com::E_NOTIMPL; }
        com::HRESULT Compare(com::IShellItem*, com::SICHINTF, int*) override {
            return com::E_NOTIMPL;
        }
    };

    com::HRESULT QueryInterface(com::REFIID, void**) override { return com::E_NOINTERFACE; }
    com::ULONG AddRef() override { return 1; }
    com::ULONG Release() override { return 1; }
    com::HRESULT BindToHandler(com::IBindCtx*, com::REFGUID, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetPropertyStore(com::GETPROPERTYSTOREFLAGS, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetPropertyDescriptionList(com::REFPROPERTYKEY, com::REFIID, void**) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetAttributes(com::SIATTRIBFLAGS, com::SFGAOF, com::SFGAOF*) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT GetCount(com::DWORD* count) override {
        *count = 1;
        return com::S_OK;
    }
    com::HRESULT GetItemAt(com::DWORD, com::IShellItem** item) override {
        *item = &item_;
        return com::S_OK;
    }
    com::HRESULT EnumItems(com::IEnumShellItems**) override { return com::E_NOTIMPL; }

  private:
    Item item_;
};

void BM_HandlerGetState(benchmark::State& state) {
    testkit::RuntimeDir runtime;
    TrayServer tray;

    auto library = com::Library::open(TARNSHELL_LIBRARY);
    if (!library) {
        state.SkipWithError(library.error().c_str());
        return;
    }
    const auto get_class_object =
        library->function<com::DllGetClassObjectFn>(com::kDllGetClassObject);
    void* out = nullptr;
    if (get_class_object(&kCommandClass, &com::IID_IClassFactory, &out) != com::S_OK) {
        state.SkipWithError("no class factory");
        return;
    }
    auto* factory = static_cast<com::IClassFactory*>(out);
    factory->CreateInstance(nullptr, &com::IID_IExplorerCommand, &out);
    factory->Release();
    auto* command = static_cast<com::IExplorerCommand*>(out);

    OneFile items;
    com::EXPCMDSTATE shown = com::ECS_HIDDEN;
    command->GetState(&items, com::TRUE, &shown);  // loads the menu
    if (shown != com::ECS_ENABLED) {
        state.SkipWithError("the menu did not load");
        command->Release();
        return;
    }
    for (auto _ : state) {
        command->GetState(&items, com::TRUE, &shown);
        benchmark::DoNotOptimize(shown);
    }
    command->Release();
}

// The same exchange's byte counts: GetDriveStatus of X:\ and its ReturnDriveStatus.
void BM_SocketPingPongDriveStatus(benchmark::State& state) {
    const auto request = ipc::message_size(ipc::GetDriveStatus{kDrive});
    const auto reply = ipc::message_size(ipc::ReturnDriveStatus{kDrive, true});
    tarn_bench::run_socket_pingpong(state, request, reply);
}

// One GetDriveStatus exchange through ipcaction alone, with and without the handler's bound on
// the reply: the part of GetState that is the pipe.
void BM_SendAndReceiveDriveStatus(benchmark::State& state) {
    testkit::RuntimeDir runtime;
    TrayServer tray;
    auto handler = ipc::connect_ipc();
    if (!handler) {
        state.SkipWithError("no connection");
        return;
    }
    const ipc::Timeout bound =
        state.range(0) != 0 ? ipc::Timeout(std::chrono::milliseconds(2000)) : std::nullopt;
    const ipc::IpcMessage request = ipc::GetDriveStatus{kDrive};
    for (auto _ : state) {
        auto reply = ipc::send_and_receive(request, handler->ipc_stream, bound);
        benchmark::DoNotOptimize(reply);
    }
}

}  // namespace

BENCHMARK(BM_SocketPingPongDriveStatus);
BENCHMARK(BM_SendAndReceiveDriveStatus)->Arg(0)->Arg(1);
BENCHMARK(BM_HandlerGetState);
