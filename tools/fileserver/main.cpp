// tarn-fileserver: a FUSE stand-in of a Tarnfield file server (see README.md).
//
//   tarn-fileserver --scenario FILE [--log FILE] SOURCE MOUNTPOINT

#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuse_ops.hpp"
#include "scenario.hpp"
#include "server_state.hpp"

namespace {

// Shown on -h or --help and after every usage error.
constexpr const char* kUsage =
    "usage: tarn-fileserver --scenario FILE [--log FILE] SOURCE MOUNTPOINT\n"
    "  Serves the folder SOURCE at MOUNTPOINT with the __JSONAPI__ pseudo-file in its root,\n"
    "  answering from the scenario FILE (re-read whenever it changes) and appending every\n"
    "  request to the --log FILE. Ends and unmounts on SIGTERM or SIGINT.\n";

struct Arguments {
    std::string scenario;
    std::string log;
    std::string source;
    std::string mount;
};

// Usage errors exit with 2, while failing to read the scenario or to mount and serve gives 1.
int usage_error(const std::string& why) {
    std::fprintf(stderr, "tarn-fileserver: %s\n%s", why.c_str(), kUsage);
    return 2;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder passes.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    // lexically_normal drops . and .. parts, so ./a/../b run from /home/x becomes /home/x/b; if
    // absolute fails, the path is kept as given.
    return ec ? path : full.lexically_normal().string();
}

// Mounts, serves until a signal or an unmount, and unmounts. 0 when it ended cleanly.
int serve(const std::string& program, const std::string& mount, fileserver::Context& context) {
    // fuse_argv points into words, which outlive fuse_new; the -o options name the mounted file
    // system.
    std::vector<std::string> words = {program, "-o", "fsname=tarnfield,subtype=tarnfield"};
    std::vector<char*> fuse_argv;
    for (auto& a : words)
        fuse_argv.push_back(a.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuse_argv.size()), fuse_argv.data());
    const fuse_operations& ops = fileserver::operations();
    // &context becomes the user data that on_init hands back, so context must outlive the loop; it
    // lives in main's frame.
    fuse* fs = fuse_new(&args, &ops, sizeof ops, &context);
    fuse_opt_free_args(&args);
    if (!fs)
        return 1;
    int result = 1;
    if (fuse_mount(fs, mount.c_str()) == 0) {
        fuse_session* session = fuse_get_session(fs);
        if (fuse_set_signal_handlers(session) == 0) {
            // The multi-threaded loop can run several callbacks at once.
            const int loop = fuse_loop_mt(fs, 0);
            // The loop reports the signal that ended it (SIGTERM, SIGINT, SIGHUP): a clean end.
            result = (loop == 0 || loop == SIGTERM || loop == SIGINT || loop == SIGHUP) ? 0 : 1;
            fuse_remove_signal_handlers(session);
        }
        // The mount is undone whenever it succeeded, even when the signal handlers could not be
        // set, which leaves result at 1.
        fuse_unmount(fs);
    } else {
        std::fprintf(stderr, "tarn-fileserver: cannot mount %s\n", mount.c_str());
    }
    // fuse_destroy follows on every path once fuse_new has succeeded.
    fuse_destroy(fs);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help wins wherever it appears, even after other arguments.
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--scenario" || arg == "--log") {
            // An option's file is the next argument, and a repeated option keeps the last value.
            if (i + 1 >= argc)
                return usage_error(std::string(arg) + " needs a file");
            (arg == "--scenario" ? args.scenario : args.log) = argv[++i];
        } else if (arg.starts_with("-")) {
            // Any other word that starts with -, a lone - included, is refused.
            return usage_error("unknown option " + std::string(arg));
        } else {
            positional.emplace_back(arg);
        }
    }
    if (args.scenario.empty())
        return usage_error("--scenario is required");
    if (positional.size() != 2)
        return usage_error("give SOURCE and MOUNTPOINT");
    // Paths are made absolute before serving, so source_path and the server state do not depend on
    // the working directory later.
    args.source = absolute(positional[0]);
    args.mount = absolute(positional[1]);
    args.scenario = absolute(args.scenario);
    if (!args.log.empty())
        args.log = absolute(args.log);
    if (!is_directory(args.source))
        return usage_error("SOURCE is not a folder: " + args.source);
    if (!is_directory(args.mount))
        return usage_error("MOUNTPOINT is not a folder: " + args.mount);

    // The scenario must load here; a bad file ends the program before anything is mounted.
    auto scenario = fileserver::load_scenario(args.scenario);
    if (!scenario) {
        std::fprintf(stderr, "tarn-fileserver: cannot read scenario %s: %s\n",
                     args.scenario.c_str(), scenario.error().c_str());
        return 1;
    }
    fileserver::ServerState state(args.scenario, args.log, std::move(*scenario));
    fileserver::Context context{args.source, &state};

    return serve(argv[0], args.mount, context);
}
