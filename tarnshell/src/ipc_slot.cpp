/*
 * Keeps the wait accounting and the connection of one slot. MenuBudget sums the time that menu
 * requests waited, and gives the budget anew once kLookAgainInterval has passed since it ran out.
 * ensure_connected and get_ipc_connection put the slot's connection in place while the slot is
 * locked.
 */
#include "ipc_slot.hpp"

#include "base/try.hpp"
#include "platform/console.hpp"
#include "wait_bounds.hpp"

namespace tarnshell {

std::chrono::milliseconds MenuBudget::left(Clock::time_point now) {
    // The budget is given anew only when it is spent and the interval has passed since charge
    // stamped ran_out_. The stamp is set once, when spending crosses the budget, so later charges
    // do not push the renewal back.
    if (spent_ >= kMenuBudget && now - ran_out_ >= kLookAgainInterval)
        spent_ = std::chrono::nanoseconds{0};
    // Rounds down, so a remainder under one millisecond reads as zero. spent_ may pass the budget,
    // and the negative rest is then clamped to zero.
    const auto rest = std::chrono::floor<std::chrono::milliseconds>(kMenuBudget - spent_);
    return rest.count() > 0 ? rest : std::chrono::milliseconds{0};
}

void MenuBudget::charge(std::chrono::nanoseconds waited, Clock::time_point now) {
    if (waited <= kPromptAnswer)
        return;
    const bool had_some = spent_ < kMenuBudget;
    spent_ += waited;
    if (had_some && spent_ >= kMenuBudget)
        ran_out_ = now;
}

std::expected<void, ipc::IoError> ensure_connected(SlotState& slot, ipc::Deadline deadline) {
    // An open stream is reused. A handler whose stream was closed is replaced by a new connection.
    if (slot.handler && slot.handler->ipc_stream.is_open())
        return {};
    auto connected = ipc::connect_ipc(deadline);
    if (!connected) {
        platform::print_line({"Failed to connect to IPC - ", connected.error().debug()});
        return std::unexpected(std::move(connected.error()));
    }
    slot.handler = std::move(*connected);
    return {};
}

std::expected<LockedSlot, ipc::IoError> get_ipc_connection(IpcSlot& slot, ipc::Deadline deadline) {
    // The lock is taken before connecting, so two requests on one slot cannot both connect into
    // it. It stays held in the returned value.
    LockedSlot locked = slot.state.lock();
    TARN_TRY(ensure_connected(*locked, deadline));
    return locked;
}

std::string slot_text(IpcSlot& slot) {
    return slot.state.with_locked([](SlotState& s) {
        return s.handler ? "Some(" + ipc::diagnostic_text(*s.handler) + ")" : std::string("None");
    });
}

}  // namespace tarnshell
