#include "ipc_slot.hpp"

#include "platform/console.hpp"

namespace tarnshell {

std::expected<LockedConnection, ipc::IoError> get_ipc_connection(IpcSlot& slot) {
    std::unique_lock guard(slot.lock);
    if (!slot.handler || !slot.handler->ipc_stream.is_open()) {
        auto connected = ipc::connect_ipc();
        if (!connected) {
            platform::print_line("Failed to connect to IPC - " + connected.error().debug());
            return std::unexpected(std::move(connected.error()));
        }
        slot.handler = std::move(*connected);
    }
    return LockedConnection{std::move(guard), slot.handler->ipc_stream};
}

std::string slot_text(IpcSlot& slot) {
    std::lock_guard guard(slot.lock);
    return slot.handler ? "Some(" + ipc::diagnostic_text(*slot.handler) + ")" : std::string("None");
}

}  // namespace tarnshell
