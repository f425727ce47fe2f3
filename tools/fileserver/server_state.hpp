#pragma once
// The shared state of a running file server: the scenario (reloaded when its file changes), the
// fault counters, and the request log. Safe to use from every FUSE worker thread.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "scenario.hpp"

namespace fileserver {

class ServerState {
  public:
    ServerState(std::string scenario_file, std::string log_file, Scenario initial);

    // The scenario in force, reloaded first when its file has changed.
    std::shared_ptr<const Scenario> scenario();
    // Takes one failure from the fail_writes counter; true when this write must fail.
    bool take_write_failure();
    // Appends one request to the log as one line.
    void log_request(std::string_view request);

  private:
    struct FileId {
        ino_t ino = 0;
        std::int64_t mtime_ns = 0;
        off_t size = 0;
        friend bool operator==(const FileId&, const FileId&) = default;
    };
    FileId current_id() const;
    void reload_if_changed();  // caller holds mutex_

    std::mutex mutex_;
    std::string scenario_file_;
    std::string log_file_;
    FileId loaded_id_;
    std::shared_ptr<const Scenario> scenario_;
    unsigned writes_to_fail_ = 0;
};

}  // namespace fileserver
