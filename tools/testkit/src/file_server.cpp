#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testkit/testkit.hpp"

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

    process_.emplace(
        std::vector<std::string>{TARN_FILESERVER_PATH, "--scenario", scenario_.string(), "--log",
                                 log_.string(), source_.string(), mount_.string()},
        Process::Options{.out = Redirect::discard(),
                         .err = Redirect::to_file(dir_.path() / "stderr.txt")});

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!is_mounted(mount_)) {
        if (process_->poll()) {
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
    if (process_ && process_->running())
        result = process_->terminate(5s);
    if (listed_in_mount_table(mount_))
        run_process({"fusermount3", "-u", "-z", mount_.string()}, {.search_path = true});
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
