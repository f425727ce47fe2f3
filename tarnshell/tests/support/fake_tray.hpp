#pragma once
// A small tray-program stand-in serving the real pipe TarnClient: it answers the handler's
// requests like the tray program's pipe server, from a table the test fills, and records them.
// It can also stall (read requests and never answer), stop reading altogether (deaf), answer
// some kinds late, or answer one request with 2001 bytes.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipcaction/message.hpp"
#include "ipcaction/pipe.hpp"

namespace tarnshell::testing {

class FakeTray {
  public:
    enum class Mode {
        Answer,
        Stall,  // reads every request and answers none
        Deaf,   // reads nothing more: the pipe fills up and a long request is never taken
    };

    struct Table {
        std::optional<std::string> app_path = "/opt/tarnfield/";  // none: ErrorStatus
        std::map<std::string, ipc::MenuConfig> menus;             // by drive root, as sent
        std::vector<std::string> api_drives;                      // roots answered api_drive=true
        std::map<std::size_t, ipc::IpcMessage> replies;  // by request kind, instead of the usual
        std::map<std::size_t, std::chrono::milliseconds> delays;  // by request kind

        Table&& menu(std::string root, ipc::MenuConfig config) && {
            menus.insert_or_assign(std::move(root), std::move(config));
            return std::move(*this);
        }
        Table&& api_drive(std::string root) && {
            api_drives.push_back(std::move(root));
            return std::move(*this);
        }
        Table&& no_app_path() && {
            app_path.reset();
            return std::move(*this);
        }
        template <class Request>
        Table&& delay(std::chrono::milliseconds wait) && {
            delays.insert_or_assign(ipc::IpcMessage(Request{}).index(), wait);
            return std::move(*this);
        }
        template <class Request>
        Table&& reply_to(ipc::IpcMessage reply) && {
            replies.insert_or_assign(ipc::IpcMessage(Request{}).index(), std::move(reply));
            return std::move(*this);
        }
    };

    explicit FakeTray(Table table, Mode mode = Mode::Answer);
    ~FakeTray();
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;

    // Stalls from now on, or answers again (also on connections made while it stalled).
    void set_mode(Mode mode) { mode_ = mode; }

    // The next reply is made 2001 bytes long (one byte more than the handler reads).
    void send_overlong_reply_once() { overlong_once_ = true; }

    // Stops reading on every connection, those made later too; returns once every connection
    // that was being served has stopped reading, so no request sent after this is read.
    void deafen();

    // Stops serving: the listener and every connection are closed, as when the program ends.
    void stop();

    std::vector<ipc::IpcMessage> requests() const;
    int connections() const { return connections_.load(); }
    void clear_requests();

  private:
    void accept_loop();
    void serve(ipc::Connection connection);
    std::optional<ipc::IpcMessage> answer(const ipc::IpcMessage& request) const;

    Table table_;
    std::atomic<Mode> mode_;
    ipc::Listener listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> overlong_once_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> serving_{0};  // connections being served
    std::atomic<int> deaf_{0};     // of them, those that read no more
    mutable std::mutex lock_;
    std::vector<ipc::IpcMessage> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace tarnshell::testing
