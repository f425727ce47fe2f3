#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testkit/testkit.hpp"

extern char** environ;

namespace testkit {
namespace {

using namespace std::chrono_literals;

bool is_mounted(const std::filesystem::path& mount) {
    struct stat inner {};
    struct stat outer {};
    if (stat(mount.c_str(), &inner) != 0 || stat(mount.parent_path().c_str(), &outer) != 0)
        return false;
    return inner.st_dev != outer.st_dev;
}

// Is the mount point still listed in this process's mount table (also when its server died)?
bool listed_in_mount_table(const std::filesystem::path& mount) {
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string device;
        std::string where;
        fields >> device >> where;
        if (where == mount.string())
            return true;
    }
    return false;
}

// Spawns `argv` (no shell), waits for it and returns its exit status, or -1.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_atomically(const std::filesystem::path& file, std::string_view text) {
    const auto tmp = file.string() + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out)
            throw std::runtime_error("cannot write " + tmp);
    }
    std::filesystem::rename(tmp, file);
}

}  // namespace

bool fuse_available() {
    return geteuid() == 0 && access("/dev/fuse", R_OK | W_OK) == 0;
}

std::string default_scenario() {
    return R"({
  "api_info": {"result": {
    "server_version": "1.0.0",
    "supported_requests": ["GetApiInfo", "RunAction"],
    "menu_name": "Tarnfield",
    "menu_desc": "Tarnfield file server",
    "menu_icon": {"icon_type": "App", "icon_index": 0},
    "actions": [
      {"name": "Archive", "description": "Archive the selection", "flags": ["FILES", "MULTISELECT"]}
    ]}},
  "actions": {
    "Archive": {"result": {"status": "OK", "client_action": "NOACTION", "refresh_original": false}}
  }
})";
}

FileServer::FileServer(std::string scenario, std::optional<std::filesystem::path> source)
    : mount_(dir_.path() / "mnt"),
      scenario_(dir_.path() / "scenario.json"),
      log_(dir_.path() / "requests.log") {
    std::filesystem::create_directory(mount_);
    if (source) {
        source_ = *source;
    } else {
        source_ = dir_.path() / "share";
        std::filesystem::create_directory(source_);
    }
    write_atomically(scenario_, scenario);

    std::vector<std::string> args = {
        TARN_FILESERVER_PATH, "--scenario",     scenario_.string(), "--log",
        log_.string(),        source_.string(), mount_.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto err_file = dir_.path() / "stderr.txt";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ") + TARN_FILESERVER_PATH);
    }

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!is_mounted(mount_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("file server ended before mounting: " + server_stderr());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("file server did not mount in time");
        }
        std::this_thread::sleep_for(10ms);
    }
}

FileServer::~FileServer() {
    stop();
}

bool FileServer::mounted() const {
    return listed_in_mount_table(mount_);
}

int FileServer::stop() {
    int result = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        if (WIFEXITED(status))
            result = WEXITSTATUS(status);
        pid_ = -1;
    }
    if (listed_in_mount_table(mount_))
        run({"fusermount3", "-u", "-z", mount_.string()});
    return result;
}

void FileServer::set_scenario(std::string_view scenario) const {
    write_atomically(scenario_, scenario);
}

std::vector<std::string> FileServer::request_lines() const {
    return read_lines(log_);
}

std::string FileServer::server_stderr() const {
    std::ifstream in(dir_.path() / "stderr.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testkit
