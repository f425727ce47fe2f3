/*
 * Builds the shared harness for pipe-server tests: a JSON scenario that the X: file server replays
 * for GetApiInfo and RunAction, a shell log that turns launches and change notices into text
 * lines, and a fixture that mounts the servers, maps drive letters and runs the pipe server. SetUp
 * creates the pieces in dependency order and waits for the listener. TearDown stops the server,
 * waits for it to finish and then checks the lock faults that the recording app gathered during
 * dialogs and client actions. Tests talk to the server through connect, exchange or ask, and read
 * back which RunAction requests reached X:.
 */
#include "server_fixture.hpp"

#include <chrono>

namespace tarnmenu::testing {

std::string api_scenario() {
    // The menu includes an unknown flag (SIDEWAYS), a lowercase flag, a custom icon with a
    // negative index and two actions that carry a ui_action. The actions map gives each action
    // name its reply, including a lowercase status, a WARN status, an unknown client action and an
    // error reply instead of a result.
    return R"({
  "api_info": {"result": {
    "server_version": "2.1",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield Files",
    "menu_desc": "Files of the X share",
    "menu_icon": {"icon_type": "App", "icon_index": 3},
    "actions": [
      {"name": "Archive", "description": "Archive it", "flags": ["FILES", "MULTISELECT"],
       "icon": {"icon_type": "Shell", "icon_index": 4}},
      {"name": "Sideways", "description": "bad flag", "flags": ["FILES", "SIDEWAYS"]},
      {"name": "Url", "description": "Open on the web", "flags": ["folders"]},
      {"name": "App", "description": "", "flags": [],
       "icon": {"icon_type": "Custom", "icon_index": -2, "icon_lib": "tools.dll"}},
      {"name": "Ui", "description": "", "flags": ["FILES"]},
      {"name": "Updated", "description": "", "flags": ["FILES"]},
      {"name": "New", "description": "", "flags": ["FILES"]},
      {"name": "Deleted", "description": "", "flags": ["FILES"]},
      {"name": "Warn", "description": "", "flags": ["FILES"]},
      {"name": "Unknown", "description": "", "flags": ["FILES"]},
      {"name": "Failing", "description": "", "flags": ["FILES"]},
      {"name": "Ask", "description": "", "flags": ["FILES"],
       "ui_action": {"action": "YesNoDialog", "title": "Confirm", "text": "Run it?",
                     "message_level": "Warn"}},
      {"name": "CheckIn", "description": "", "flags": ["FILES"],
       "ui_action": {"action": "CheckInDialog", "title": "", "text": "",
                     "message_level": "Info"}}
    ]}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": true}},
    "Url": {"result": {"refresh_original": false, "status": "ok", "client_action": "OpenUrl",
                       "parameters": ["https://example.com/x?a=1;b"]}},
    "App": {"result": {"refresh_original": false, "status": "OK", "client_action": "OPENAPPLICATION",
                       "parameters": ["open", "\\Tools\\report.exe", "-v 'two words'"]}},
    "Ui": {"result": {"refresh_original": false, "status": "OK", "client_action": "UIACTION",
                      "ui_action": {"action": "MessageDialog", "title": "Note", "text": "Hello",
                                    "message_level": "Info"}}},
    "Updated": {"result": {"refresh_original": false, "status": "OK", "client_action": "UPDATEDPATHS",
                           "parameters": ["\\docs\\a.txt", "\\b.txt"]}},
    "New": {"result": {"refresh_original": false, "status": "OK", "client_action": "NEWPATHS",
                       "parameters": ["\\n1.txt", "n2.txt"]}},
    "Deleted": {"result": {"refresh_original": false, "status": "OK", "client_action": "DELETEDPATHS",
                           "parameters": ["\\d1.txt"],
                           "notify_action": {"title": "", "text": "Removed"}}},
    "Warn": {"result": {"status": "WARN", "client_action": "UPDATEDPATHS",
                        "parameters": ["\\a"], "refresh_original": true}},
    "Unknown": {"result": {"status": "OK", "client_action": "FROBNICATE",
                           "refresh_original": true}},
    "Failing": {"error": "Server-side failure"},
    "Ask": {"result": {"refresh_original": false, "status": "OK", "client_action": "NEWPATHS", "parameters": ["\\asked"]}}
  }
})";
}

// Both observers are process-wide and capture this, so the destructor must unregister them. Each
// callback calls check_locks before taking mutex_, so a slow lock probe never holds the log's own
// lock.
ShellLog::ShellLog(RecordingApp* app) {
    platform::set_launch_observer([this, app](const platform::ShellLaunch& plan) {
        const std::string line = "launch " + plan.verb + " [" + plan.file + "] [" +
                                 plan.parameters + "] [" + plan.directory + "]";
        if (app != nullptr)
            app->check_locks(line);
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
    platform::set_change_observer([this, app](platform::ChangeKind kind, const std::string& path) {
        // The line is the kind's name, a space and the path, so an empty path still leaves the
        // trailing space.
        const std::string line = std::string(platform::change_kind_name(kind)) + " " + path;
        if (app != nullptr)
            app->check_locks(line);
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

// Resetting to nullptr stops later launches or notices from calling lambdas that point at this
// destroyed log.
ShellLog::~ShellLog() {
    platform::set_launch_observer(nullptr);
    platform::set_change_observer(nullptr);
}

std::vector<std::string> ShellLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void ShellLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

// If the skip macro fires, the test returns before app_ is set, and TearDown reads a null app_ as
// a skipped test. The drive map binds c to a plain temp folder, x to the scenario server and y to
// a server whose GetApiInfo returns an error.
void PipeServerTest::SetUp() {
    TARN_SKIP_WITHOUT_FUSE();
    runtime_.emplace();
    local_.emplace();
    api_server_.emplace(api_scenario());
    dead_server_.emplace(R"({"api_info": {"error": "no API here"}})");
    drive_map_.emplace();
    drive_map_->add('c', local_->path());
    drive_map_->add('x', api_server_->mount_point());
    drive_map_->add('y', dead_server_->mount_point());
    app_ = std::make_shared<RecordingApp>();
    shell_.emplace(app_.get());
    // The drive status wraps a DriveStatusCache built on the same api_cache_ that the server and
    // the lock probes use.
    drives_ = std::make_shared<SharedDriveStatus>(DriveStatusCache(api_cache_));
    app_->watch_locks(api_cache_, drives_, "X:\\");  // X: is cached by the scan above
    // start only launches the server. listening() becomes ready once the listener is up or has
    // failed, and the 10 s bound keeps a hung start from stalling the run.
    ASSERT_TRUE(server_.start(app_, drives_, api_cache_).has_value());
    auto listening = server_.listening();
    ASSERT_EQ(listening.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(listening.get().has_value());
}

void PipeServerTest::TearDown() {
    if (!app_)
        return;  // skipped
    // The server is stopped and drained before lock_faults is read, so every check from the test's
    // requests has been counted.
    EXPECT_TRUE(server_.stop().has_value());
    auto finished = server_.finished();
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(app_->lock_faults(), std::vector<std::string>{});
    // shell_ goes before runtime_, which unregisters the observers while the rest of the fixture
    // still exists.
    shell_.reset();
    runtime_.reset();
}

// On failure, it records a non-fatal expectation with the error's debug text and returns a default
// Connection, so the test goes on and its next exchange fails.
ipc::Connection PipeServerTest::connect() {
    auto handler = ipc::connect_ipc();
    EXPECT_TRUE(handler.has_value()) << (handler ? "" : handler.error().debug());
    return handler ? std::move(handler->ipc_stream) : ipc::Connection{};
}

std::expected<ipc::IpcMessage, ipc::IoError> PipeServerTest::exchange(
    ipc::Connection& connection, const ipc::IpcMessage& request) {
    // Each call gets a fresh buffer of kRequestBufferSize bytes. The request is written and the
    // reply is read within 10 s.
    std::vector<std::uint8_t> buffer(ipc::kRequestBufferSize);
    return ipc::exchange_message(request, connection, buffer, std::chrono::seconds(10));
}

// On an I/O error, it returns an ErrorStatus reading "no reply" rather than throwing, so the
// test's checks on the reply fail normally.
ipc::IpcMessage PipeServerTest::ask(const ipc::IpcMessage& request) {
    auto connection = connect();
    auto reply = exchange(connection, request);
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().debug());
    return reply ? *reply : ipc::IpcMessage{ipc::ErrorStatus{"no reply"}};
}

std::vector<std::string> PipeServerTest::run_requests() const {
    return testing::run_requests(*api_server_);
}

// It matches the quoted token "RunAction" so that only JSON naming that request is kept. Lines
// keep the order in which the server received them.
std::vector<std::string> run_requests(const testkit::FileServer& server) {
    std::vector<std::string> out;
    for (auto& line : server.request_lines()) {
        if (line.find("\"RunAction\"") != std::string::npos)
            out.push_back(line);
    }
    return out;
}

}  // namespace tarnmenu::testing
