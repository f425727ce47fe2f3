/*
 * Keeps the scenario in force behind one mutex and swaps it when the scenario file's identity
 * changes. Identity is inode, mtime in nanoseconds and size, checked on each scenario() and
 * take_write_failure() call. Callers receive a shared_ptr to an immutable Scenario, so one they
 * hold stays usable after a swap. A reload restarts the fail_writes counter from the new file. A
 * file that fails to load is reported on stderr, and the old scenario stays. log_request appends
 * each request as a line under the same mutex.
 */
#include "server_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace fileserver {

// Initializers run in the header's declaration order: loaded_id_ needs scenario_file_ set first,
// and writes_to_fail_ reads scenario_, so reordering those members would break this. initial is
// taken as is and the file is not read again here.
ServerState::ServerState(std::string scenario_file, std::string log_file, Scenario initial)
    : scenario_file_(std::move(scenario_file)),
      log_file_(std::move(log_file)),
      loaded_id_(current_id()),
      scenario_(std::make_shared<const Scenario>(std::move(initial))),
      writes_to_fail_(scenario_->faults.fail_writes) {}

// A file that cannot be stat'ed yields the all-zero id, so deleting the file counts as a change
// and triggers one failed reload.
ServerState::FileId ServerState::current_id() const {
    struct stat st {};
    if (stat(scenario_file_.c_str(), &st) != 0)
        return {};
    // For example, 5 s and 20 ns become 5000000020.
    return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
            st.st_size};
}

void ServerState::reload_if_changed() {
    const FileId id = current_id();
    if (id == loaded_id_)
        return;
    // The id is recorded before loading, so a file that fails to load is reported once and not
    // retried until it changes again.
    loaded_id_ = id;
    auto next = load_scenario(scenario_file_);
    if (!next) {
        std::fprintf(stderr, "tarn-fileserver: scenario %s not reloaded: %s\n",
                     scenario_file_.c_str(), next.error().c_str());
        return;
    }
    // The counter restarts at the file's fail_writes on every successful reload, even if that
    // value did not change.
    writes_to_fail_ = next->faults.fail_writes;
    scenario_ = std::make_shared<const Scenario>(std::move(*next));
}

std::shared_ptr<const Scenario> ServerState::scenario() {
    std::lock_guard lock(mutex_);
    reload_if_changed();
    return scenario_;
}

bool ServerState::take_write_failure() {
    std::lock_guard lock(mutex_);
    reload_if_changed();
    if (writes_to_fail_ == 0)
        return false;
    --writes_to_fail_;
    return true;
}

// Only '\n' is escaped, as the two characters \n, so each request takes one line. The file is
// opened, appended to and closed on every call, and open or write failures are dropped.
void ServerState::log_request(std::string_view request) {
    if (log_file_.empty())
        return;
    std::string line;
    for (char c : request) {
        if (c == '\n')
            line.append("\\n");
        else
            line.push_back(c);
    }
    line.push_back('\n');
    // The lock covers only the file write, so concurrent requests' lines do not interleave.
    std::lock_guard lock(mutex_);
    const int fd = ::open(log_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}

}  // namespace fileserver
