#pragma once
// A running pipe server against the recording application handle, with the file server
// mounted as X:, a file server that refuses GetApiInfo as Y: and a plain folder as C:. The
// handle watches the caches' locks during every dialog and client action; a lock held then
// fails the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apicache.hpp"
#include "clientipc.hpp"
#include "drvstatus.hpp"
#include "ipcaction/pipe.hpp"
#include "platform/shell.hpp"
#include "recording_app.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu::testing {

// Scenario of the X: server: its menu and the result of each action by name.
std::string api_scenario();

// The RunAction requests that reached `server`, as it received them.
std::vector<std::string> run_requests(const testkit::FileServer& server);

// Records launches and change notices as text lines; with `app`, each is a step of a client
// action during which `app` checks the caches' locks.
class ShellLog {
  public:
    explicit ShellLog(RecordingApp* app = nullptr);
    ~ShellLog();
    std::vector<std::string> lines() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class PipeServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new client connection.
    ipc::Connection connect();
    // One request and its reply on `connection` (10 s at most).
    std::expected<ipc::IpcMessage, ipc::IoError> exchange(ipc::Connection& connection,
                                                          const ipc::IpcMessage& request);
    // One request on a connection of its own.
    ipc::IpcMessage ask(const ipc::IpcMessage& request);
    // The RunAction requests that reached the X: server.
    std::vector<std::string> run_requests() const;

    std::optional<testkit::RuntimeDir> runtime_;
    std::optional<testkit::TempDir> local_;
    std::optional<testkit::FileServer> api_server_;
    std::optional<testkit::FileServer> dead_server_;
    std::optional<testkit::DriveMap> drive_map_;
    std::optional<ShellLog> shell_;
    std::shared_ptr<RecordingApp> app_;
    ApiFileCache api_cache_;
    DriveStatusHandle drives_;
    IpcServer server_;
};

}  // namespace tarnmenu::testing
