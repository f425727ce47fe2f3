#include "pipe_requests.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "platform/console.hpp"
#include "wait_bounds.hpp"

namespace tarnshell {
namespace {

using ipc::IoError;
using Clock = TrayWatch::Clock;
using Reply = std::expected<ipc::IpcMessage, IoError>;

IoError unexpected_response(const ipc::IpcMessage& reply) {
    return IoError::other("Unexpected response, " + ipc::diagnostic_text(reply));
}

// How a request that failed with `error` ended for the watch: both systems' time-outs (a
// bounded read or write, a wait for a busy pipe) count as a stall.
TrayWatch::Outcome outcome_of(const IoError& error) {
    return error.is(ipc::IoCondition::TimedOut) ? TrayWatch::Outcome::TimedOut
                                                : TrayWatch::Outcome::Failed;
}

TrayWatch::Outcome outcome_of(const Reply& reply) {
    return reply ? TrayWatch::Outcome::Answered : outcome_of(reply.error());
}

// Reports an admitted menu request to the watch exactly once, also when an exception ends it,
// so that a look again is never left claimed.
class AdmissionRecord {
  public:
    AdmissionRecord(TrayWatch& watch, TrayWatch::Admission admission)
        : watch_(watch), admission_(admission) {}
    AdmissionRecord(const AdmissionRecord&) = delete;
    AdmissionRecord& operator=(const AdmissionRecord&) = delete;
    ~AdmissionRecord() {
        if (!recorded_)
            watch_.record(admission_, TrayWatch::Outcome::NotSent, Clock::now());
    }
    void record(TrayWatch::Outcome outcome, Clock::time_point now) {
        recorded_ = true;
        watch_.record(admission_, outcome, now);
    }

  private:
    TrayWatch& watch_;
    TrayWatch::Admission admission_;
    bool recorded_ = false;
};

// One menu request: admitted by the watch, bounded by the slot's budget (and, for a look again,
// by kLookAgainWait), reported to the watch. One deadline bounds the connect, the write and the
// read, and their whole time is charged to the budget. `judge` gets the reply, or the
// exchange's error, while the slot is still locked. A failed connect is returned without
// calling `judge`.
template <class Judge>
auto menu_exchange(IpcSlot& slot, const ipc::IpcMessage& request, Judge&& judge)
    -> std::invoke_result_t<Judge, Reply> {
    LockedSlot locked = slot.state.lock();
    TrayWatch& watch = slot.watch();
    const Clock::time_point asked = Clock::now();
    const TrayWatch::Admission admission = watch.admit(asked);
    if (admission == TrayWatch::Admission::Refused)
        return judge(Reply(std::unexpected(IoError::timed_out())));
    AdmissionRecord record(watch, admission);

    std::chrono::milliseconds bound = locked->budget.left(asked);
    if (admission == TrayWatch::Admission::LookAgain)
        bound = std::min(bound, std::chrono::milliseconds(kLookAgainWait));
    if (bound.count() == 0)
        return judge(Reply(std::unexpected(IoError::timed_out())));
    const ipc::Deadline deadline = ipc::Deadline::at(asked + bound);

    auto charge = [&](Clock::time_point end) { locked->budget.charge(end - asked, end); };
    if (auto connected = ensure_connected(*locked, deadline); !connected) {
        const Clock::time_point end = Clock::now();
        charge(end);
        record.record(outcome_of(connected.error()), end);
        return std::unexpected(std::move(connected.error()));
    }
    Reply reply = ipc::send_and_receive(request, locked->handler->ipc_stream, deadline);
    const Clock::time_point end = Clock::now();
    charge(end);
    record.record(outcome_of(reply), end);
    return judge(std::move(reply));
}

}  // namespace

std::expected<std::string, IoError> get_app_path(IpcSlot& slot) {
    return menu_exchange(slot, ipc::GetAppPath{},
                         [](Reply reply) -> std::expected<std::string, IoError> {
                             if (!reply)
                                 return std::unexpected(std::move(reply.error()));
                             if (auto* path = std::get_if<ipc::ReturnAppPath>(&*reply)) {
                                 platform::print_line({"Get app path returned path=", path->path});
                                 return std::move(path->path);
                             }
                             if (auto* error = std::get_if<ipc::ErrorStatus>(&*reply))
                                 return std::unexpected(IoError::other(std::move(error->error)));
                             return std::unexpected(unexpected_response(*reply));
                         });
}

std::expected<ipc::MenuConfig, IoError> get_action_list(IpcSlot& slot, std::string_view drive,
                                                        std::string* shown) {
    return menu_exchange(
        slot, ipc::GetActionList{std::string(drive)},
        [shown](Reply reply) -> std::expected<ipc::MenuConfig, IoError> {
            if (!reply) {
                platform::print_line({"Failed to get action list - ", reply.error().debug()});
                return std::unexpected(std::move(reply.error()));
            }
            if (auto* list = std::get_if<ipc::ReturnActionList>(&*reply)) {
                std::string text = ipc::diagnostic_text(list->menu_config);
                platform::print_line({"Get action list, menu_config=", text});
                if (shown != nullptr)
                    *shown = std::move(text);
                return std::move(list->menu_config);
            }
            if (auto* error = std::get_if<ipc::ErrorStatus>(&*reply)) {
                platform::print_line({"Get action list returned error=", error->error});
                return std::unexpected(IoError::other(std::move(error->error)));
            }
            platform::print_line(
                {"Unexpected response to get action list - ", ipc::diagnostic_text(*reply)});
            return std::unexpected(unexpected_response(*reply));
        });
}

std::expected<bool, IoError> get_drive_status(IpcSlot& slot, std::string_view drive) {
    return menu_exchange(
        slot, ipc::GetDriveStatus{std::string(drive)},
        [drive](Reply reply) -> std::expected<bool, IoError> {
            if (!reply) {
                platform::print_line(
                    {"Failed to get ", drive, " drive status - ", reply.error().debug()});
                return std::unexpected(std::move(reply.error()));
            }
            if (auto* status = std::get_if<ipc::ReturnDriveStatus>(&*reply)) {
                platform::print_line({"Get ", status->drive, " drive status, api_drive=",
                                      status->api_drive ? "true" : "false"});
                return status->api_drive;
            }
            platform::print_line(
                {"Unexpected response to get drive status - ", ipc::diagnostic_text(*reply)});
            return std::unexpected(unexpected_response(*reply));
        });
}

std::expected<void, IoError> trigger_action(IpcSlot& slot, std::string_view action_name,
                                            std::vector<std::string> paths) {
    // One deadline for the connect, the request and the acknowledgement. A request that is not
    // taken in time (no free instance, or a tray program that does not read) is a stall, and the
    // watch learns of it, so the next right-click hides the command at once. An acknowledgement
    // that is merely late is not: the tray program acknowledges after it has run the action,
    // which may wait for the user's answer to a dialog.
    const ipc::Deadline deadline(kTriggerWait);
    TrayWatch& watch = slot.watch();
    // Only a time-out changes the watch; other failures of a request it did not admit do not.
    auto note_stall = [&](const IoError& error) {
        watch.record(TrayWatch::Admission::Go, outcome_of(error), Clock::now());
    };
    auto locked = get_ipc_connection(slot, deadline);
    if (!locked) {
        note_stall(locked.error());
        return std::unexpected(std::move(locked.error()));
    }
    ipc::Connection& connection = (*locked)->handler->ipc_stream;
    const Reply reply = [&]() -> Reply {
        const ipc::IpcMessage request =
            ipc::TriggerAction{std::string(action_name), std::move(paths)};
        if (auto sent = ipc::send_request(request, connection, deadline); !sent) {
            note_stall(sent.error());
            return std::unexpected(std::move(sent.error()));
        }
        return ipc::receive_reply(connection, deadline);
    }();
    if (!reply) {
        platform::print_line({"Failed to trigger action ", ipc::diagnostic_text(action_name), " - ",
                              reply.error().debug()});
        return std::unexpected(reply.error());
    }
    watch.record(TrayWatch::Admission::Go, TrayWatch::Outcome::Answered, Clock::now());
    if (auto* ack = std::get_if<ipc::TriggerAcknowledge>(&*reply)) {
        platform::print_line({"Triggered action ", ipc::diagnostic_text(ack->action_name)});
        return {};
    }
    platform::print_line(
        {"Unexpected response to trigger action - ", ipc::diagnostic_text(*reply)});
    return std::unexpected(unexpected_response(*reply));
}

}  // namespace tarnshell
