#pragma once
// The server end of the pipe TarnClient: one thread accepts connections, each connection is
// served by a detached thread of its own, one request after another.

#include <atomic>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "apicache.hpp"
#include "app_handle.hpp"
#include "drvstatus.hpp"
#include "ipcaction/message.hpp"
#include "ipcaction/pipe.hpp"

namespace tarnmenu {

inline constexpr std::string_view kListenerFailed = "Failed to create server named pipe";
inline constexpr std::string_view kAppPathFailed = "Failed to get app path";

class IpcServer {
  public:
    using Outcome = std::expected<void, AppError>;

    IpcServer();

    // Starts the server thread. Fails only when the thread cannot be started.
    Outcome start(std::shared_ptr<AppHandle> app, DriveStatusHandle drives, ApiFileCache api_cache);

    // Sets the stop flag and wakes the server thread with a connection of its own; returns the
    // failure to connect when no server is running. Waits for nothing.
    std::expected<void, platform::IoError> stop();

    // Resolves once the server thread of the last start has its listener, or has failed to
    // create it (kListenerFailed).
    std::shared_future<Outcome> listening() const { return listening_; }
    // Resolves when the server thread of the last start has ended.
    std::shared_future<Outcome> finished() const { return finished_; }

    // The body of the server thread.
    static Outcome accept_loop(std::shared_ptr<AppHandle> app, DriveStatusHandle drives,
                               ApiFileCache api_cache, std::shared_ptr<std::atomic<bool>> stop,
                               std::promise<Outcome>& listening);

  private:
    std::shared_ptr<std::atomic<bool>> stop_requested_;
    std::shared_future<Outcome> listening_;
    std::shared_future<Outcome> finished_;
};

// The body of a connection thread: answers requests until a read fails, then closes.
void handle_client(ipc::Connection connection, std::shared_ptr<AppHandle> app,
                   DriveStatusHandle drives, ApiFileCache api_cache);

// The reply to one request, or nothing for the kinds that get none.
std::optional<ipc::IpcMessage> answer_request(const ipc::IpcMessage& request, AppHandle& app,
                                              SharedDriveStatus& drives, ApiFileCache& api_cache);

}  // namespace tarnmenu
