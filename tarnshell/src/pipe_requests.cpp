#include "pipe_requests.hpp"

#include <variant>

#include "platform/console.hpp"

namespace tarnshell {
namespace {

using ipc::IoError;

IoError unexpected_response(const ipc::IpcMessage& reply) {
    return IoError::other("Unexpected response, " + ipc::diagnostic_text(reply));
}

}  // namespace

// Each request keeps the slot locked from the connect to the judging of its reply, so the
// requests of one command and its sub-commands never interleave on the connection.

std::expected<std::string, IoError> get_app_path(IpcSlot& slot, ipc::Timeout timeout) {
    auto locked = get_ipc_connection(slot);
    if (!locked)
        return std::unexpected(std::move(locked.error()));
    auto reply = ipc::send_and_receive(ipc::GetAppPath{}, locked->connection, timeout);
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    if (auto* path = std::get_if<ipc::ReturnAppPath>(&*reply)) {
        platform::print_line("Get app path returned path=" + path->path);
        return std::move(path->path);
    }
    if (auto* error = std::get_if<ipc::ErrorStatus>(&*reply))
        return std::unexpected(IoError::other(std::move(error->error)));
    return std::unexpected(unexpected_response(*reply));
}

std::expected<ipc::MenuConfig, IoError> get_action_list(IpcSlot& slot, std::string_view drive,
                                                        ipc::Timeout timeout) {
    auto locked = get_ipc_connection(slot);
    if (!locked)
        return std::unexpected(std::move(locked.error()));
    auto reply =
        ipc::send_and_receive(ipc::GetActionList{std::string(drive)}, locked->connection, timeout);
    if (!reply) {
        platform::print_line("Failed to get action list - " + reply.error().debug());
        return std::unexpected(std::move(reply.error()));
    }
    if (auto* list = std::get_if<ipc::ReturnActionList>(&*reply)) {
        platform::print_line("Get action list, menu_config=" +
                             ipc::diagnostic_text(list->menu_config));
        return std::move(list->menu_config);
    }
    if (auto* error = std::get_if<ipc::ErrorStatus>(&*reply)) {
        platform::print_line("Get action list returned error=" + error->error);
        return std::unexpected(IoError::other(std::move(error->error)));
    }
    platform::print_line("Unexpected response to get action list - " +
                         ipc::diagnostic_text(*reply));
    return std::unexpected(unexpected_response(*reply));
}

std::expected<bool, IoError> get_drive_status(IpcSlot& slot, std::string_view drive,
                                              ipc::Timeout timeout) {
    auto locked = get_ipc_connection(slot);
    if (!locked)
        return std::unexpected(std::move(locked.error()));
    auto reply =
        ipc::send_and_receive(ipc::GetDriveStatus{std::string(drive)}, locked->connection, timeout);
    if (!reply) {
        platform::print_line("Failed to get " + std::string(drive) + " drive status - " +
                             reply.error().debug());
        return std::unexpected(std::move(reply.error()));
    }
    if (auto* status = std::get_if<ipc::ReturnDriveStatus>(&*reply)) {
        platform::print_line("Get " + status->drive +
                             " drive status, api_drive=" + (status->api_drive ? "true" : "false"));
        return status->api_drive;
    }
    platform::print_line("Unexpected response to get drive status - " +
                         ipc::diagnostic_text(*reply));
    return std::unexpected(unexpected_response(*reply));
}

std::expected<void, IoError> trigger_action(IpcSlot& slot, std::string_view action_name,
                                            std::vector<std::string> paths) {
    auto locked = get_ipc_connection(slot);
    if (!locked)
        return std::unexpected(std::move(locked.error()));
    auto reply = ipc::send_and_receive(
        ipc::TriggerAction{std::string(action_name), std::move(paths)}, locked->connection);
    if (!reply) {
        platform::print_line("Failed to trigger action " + ipc::diagnostic_text(action_name) +
                             " - " + reply.error().debug());
        return std::unexpected(std::move(reply.error()));
    }
    if (auto* ack = std::get_if<ipc::TriggerAcknowledge>(&*reply)) {
        platform::print_line("Triggered action " + ipc::diagnostic_text(ack->action_name));
        return {};
    }
    platform::print_line("Unexpected response to trigger action - " + ipc::diagnostic_text(*reply));
    return std::unexpected(unexpected_response(*reply));
}

}  // namespace tarnshell
