#pragma once
// The connection slot of one top-level command: an optional pipe connection to the tray
// program, shared with the command's sub-commands and filled by the first request, and the
// budget that their menu requests share (wait_bounds.hpp). Both are reached only under the
// slot's lock, which a request holds for its whole exchange.

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "ipcaction/pipe.hpp"
#include "tray_watch.hpp"

namespace tarnshell {

// The time that the menu requests of one command object may still wait for replies. A budget
// that ran out is given anew kLookAgainInterval later, for a host that keeps one command object
// through many right-clicks.
class MenuBudget {
  public:
    using Clock = std::chrono::steady_clock;

    // What is left at `now`, in whole milliseconds; zero while spent.
    std::chrono::milliseconds left(Clock::time_point now);
    // Charges a wait that ended at `now`; one within kPromptAnswer is not charged.
    void charge(std::chrono::nanoseconds waited, Clock::time_point now);

  private:
    std::chrono::nanoseconds spent_{0};
    Clock::time_point ran_out_{};
};

struct SlotState {
    std::optional<ipc::IpcHandler> handler;  // the connection, once made
    MenuBudget budget;
};

class IpcSlot {
  public:
    // `watch` is what the slot's menu requests learn from and report to; every command object
    // of the handler uses the process's one.
    explicit IpcSlot(TrayWatch& watch = TrayWatch::process()) : watch_(&watch) {}

    TrayWatch& watch() const { return *watch_; }

    base::Guarded<SlotState> state;

  private:
    TrayWatch* watch_;
};
using SharedIpcSlot = std::shared_ptr<IpcSlot>;
using LockedSlot = base::Locked<SlotState, std::unique_lock<std::mutex>>;

// Makes sure that the locked slot holds an open connection, connecting by `deadline` at the
// latest. A connection that an exchange had to close (its request or reply could not pass whole,
// or the reply came too late) counts as none, so a new one is made; a connection that merely
// failed stays in place. A failed connect prints "Failed to connect to IPC - <error>" and leaves
// the slot as it was.
std::expected<void, ipc::IoError> ensure_connected(SlotState& slot, ipc::Deadline deadline);

// The slot, locked, with an open connection in it, connected by `deadline` at the latest.
std::expected<LockedSlot, ipc::IoError> get_ipc_connection(IpcSlot& slot, ipc::Deadline deadline);

// The slot's diagnostic text: None, or Some(IpcHandler { ... }).
std::string slot_text(IpcSlot& slot);

}  // namespace tarnshell
