#pragma once
// Test kit: small RAII helpers for tests that need real parties.
//
// - TempDir: a fresh folder under $TMPDIR (or /tmp), removed with its contents on destruction.
// - ScopedVariable: sets an environment variable for the object's life.
// - RuntimeDir: a private XDG_RUNTIME_DIR (a fresh folder) for the object's life, so that the
//   pipes of tests never meet; the old value comes back on destruction.
// - DriveMap: a temporary drive-map folder; sets TARNFIELD_DRIVES for this process (the old
//   value comes back on destruction). add('x', target) links "x:" to `target`.
// - FileServer: spawns tools/fileserver (tarn-fileserver) on a scenario, waits until the mount
//   is live, and unmounts and ends it on destruction (fusermount3 -u if it must).
//   set_scenario() replaces the scenario while mounted (faults included); the server picks it
//   up at its next request. request_lines() reads the request log.
// - StdoutCapture: redirects this process's standard output (fd 1) into a pipe until lines() or
//   destruction, and returns the captured lines.
// - Process: a child started from an argument vector, its output inherited, discarded or in
//   files; run_process() runs one to its end (testkit/process.hpp).
// - open_fd_count(): how many descriptors this process holds open now.
// - fuse_available() / TARN_SKIP_WITHOUT_FUSE(): FUSE tests skip unless /dev/fuse exists and we
//   are root.
//
// Scenario format: tools/fileserver/README.md.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testkit/process.hpp"

namespace testkit {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `text` to path()/name and returns that path.
    std::filesystem::path write_file(const std::string& name, std::string_view text) const;

  private:
    std::filesystem::path path_;
};

// Sets (or, given std::nullopt, removes) an environment variable of this process for the
// object's life; the old value (or its absence) comes back on destruction.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value);
    ScopedVariable(const char* name, std::nullopt_t);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

class RuntimeDir {
  public:
    RuntimeDir() = default;
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    TempDir dir_;
    ScopedVariable variable_{"XDG_RUNTIME_DIR", dir_.path().string()};
};

std::size_t open_fd_count();

class DriveMap {
  public:
    DriveMap() = default;
    DriveMap(const DriveMap&) = delete;
    DriveMap& operator=(const DriveMap&) = delete;

    // Links drive `letter` (either case) to `target`, replacing an earlier link.
    void add(char letter, const std::filesystem::path& target) const;
    void remove(char letter) const;
    const std::filesystem::path& folder() const { return dir_.path(); }

  private:
    TempDir dir_;
    ScopedVariable variable_{"TARNFIELD_DRIVES", dir_.path().string()};
};

bool fuse_available();

#define TARN_SKIP_WITHOUT_FUSE()                                         \
    do {                                                                 \
        if (!::testkit::fuse_available())                                \
            GTEST_SKIP() << "FUSE tests need /dev/fuse and root rights"; \
    } while (false)

// A minimal scenario: a GetApiInfo answer with one action "Archive" answered NOACTION/OK.
std::string default_scenario();

class FileServer {
  public:
    // Mounts a server for `scenario` (JSON text) serving `source` (an empty folder when none).
    // Throws std::runtime_error when the server does not come up.
    explicit FileServer(std::string scenario = default_scenario(),
                        std::optional<std::filesystem::path> source = std::nullopt);
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    const std::filesystem::path& mount_point() const { return mount_; }
    const std::filesystem::path& source() const { return source_; }
    // Replaces the scenario file; the server reloads it before its next request.
    void set_scenario(std::string_view scenario) const;
    // Every request the server received so far, one raw JSON text per line.
    std::vector<std::string> request_lines() const;
    // Ends the server (SIGTERM) and unmounts; returns the server's exit status, or -1 when it
    // had to be killed or was stopped before. The destructor calls it.
    int stop();
    // Is the mount point still in the mount table?
    bool mounted() const;
    // The server's standard error so far.
    std::string server_stderr() const;

  private:
    TempDir dir_;
    std::filesystem::path mount_;
    std::filesystem::path source_;
    std::filesystem::path scenario_;
    std::filesystem::path log_;
    std::optional<Process> process_;
};

class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Restores standard output and returns every line written meanwhile (without line ends).
    std::vector<std::string> lines();

  private:
    void finish();

    int saved_ = -1;
    int read_end_ = -1;
    std::string text_;
    std::thread reader_;
    bool finished_ = false;
};

// The lines of a text file (empty when it cannot be read).
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace testkit
