#pragma once
// The connection slot of one top-level command: an optional pipe connection to the tray
// program, shared with the command's sub-commands and filled by the first request.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "ipcaction/pipe.hpp"

namespace tarnshell {

struct IpcSlot {
    std::mutex lock;                         // held for the whole of each exchange
    std::optional<ipc::IpcHandler> handler;  // the connection, once made
};
using SharedIpcSlot = std::shared_ptr<IpcSlot>;

// The slot, locked, with an open connection in it.
struct LockedConnection {
    std::unique_lock<std::mutex> guard;
    ipc::Connection& connection;
};

// Locks the slot and connects when it holds no open connection. A connection that an exchange
// had to close (its reply could not be read whole) counts as none, so a new one is made; a
// connection that merely failed stays in place. A failed connect prints
// "Failed to connect to IPC - <error>" and leaves the slot as it was.
std::expected<LockedConnection, ipc::IoError> get_ipc_connection(IpcSlot& slot);

// The slot's diagnostic text: None, or Some(IpcHandler { ... }).
std::string slot_text(IpcSlot& slot);

}  // namespace tarnshell
