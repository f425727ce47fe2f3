// The tray program beside a bare GTK + WebKitGTK program of its shape (bench/desktop/
// bare_webview.cpp), each started afresh on one private desktop (Xvfb, session bus, a tray
// host) per run:
//   StartToPipe       tarnmenu's start until the pipe answers an Echo
//   StartToFirstLoad  the bare program's start until its page has loaded (its own small page,
//                     and the tray program's index page served from the front end's folder)
//   AboutToFirstLog   the tray's "About" until the About page's first line in the log file
//   MemoryAtRest      proportional set size (PSS) of the program and its web-view processes
//                     together, two seconds after it came up: tarnmenu with only the hidden
//                     main window, tarnmenu with the About window open, and the bare program
//                     with either page, in turn in each iteration (counters in MB and ratios)
// Times are manual times per iteration. Build with -DCMAKE_BUILD_TYPE=Release.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "desktop_session.hpp"
#include "program_probe.hpp"
#include "testkit/testkit.hpp"
#include "tray_host.hpp"

namespace {

using namespace std::chrono_literals;
using tarnmenu::desktop::testing::DesktopSession;
using tarnmenu::desktop::testing::file_has;
using tarnmenu::desktop::testing::pipe_answers;
using tarnmenu::desktop::testing::TrayHost;
using tarnmenu::desktop::testing::wait_until;

struct Bench {
    DesktopSession session;
    TrayHost host{session.bus_address()};
    testkit::TempDir scratch;
    testkit::DriveMap drives;
};

Bench& bench() {
    static Bench instance;  // its servers end when the program does
    return instance;
}

std::filesystem::path log_file() {
    return tarnmenu::desktop::testing::program_log_file(bench().session.data_dir());
}

testkit::Process start(std::vector<std::string> argv) {
    std::filesystem::remove(log_file());
    bench().host.forget_items();
    return testkit::Process(
        std::move(argv),
        {testkit::Redirect::to_file(bench().scratch.path() / "out"), testkit::Redirect::discard()});
}

// The bare program with a small page of its own, or with the tray program's index page.
std::vector<std::string> bare(bool same_page) {
    if (same_page)
        return {BARE_WEBVIEW_PATH, FRONTEND_DIR};
    return {BARE_WEBVIEW_PATH};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process and all its descendants.
std::vector<int> process_tree(int root) {
    std::map<int, int> parent;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        int ppid = 0;
        fields >> state >> ppid;
        parent[pid] = ppid;
    }
    closedir(proc);
    std::vector<int> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, ppid] : parent)
            if (ppid == tree[i])
                tree.push_back(pid);
    return tree;
}

// The child of this process running `program` (the measured program).
int child_running(const std::string& program) {
    for (const int pid : process_tree(getpid())) {
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == std::filesystem::path(program))
            return pid;
    }
    return -1;
}

double pss_megabytes(const std::string& program) {
    double kilobytes = 0;
    for (const int pid : process_tree(child_running(program))) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:"))
                kilobytes += std::stod(line.substr(4));
    }
    return kilobytes / 1024;
}

bool output_has(std::string_view text) {
    return file_has(bench().scratch.path() / "out", text);
}

bool log_has(std::string_view text) {
    return file_has(log_file(), text);
}

// Starts `path` afresh in every iteration and times it until `ready`.
template <typename Ready>
void time_start(benchmark::State& state, const std::vector<std::string>& argv, Ready ready) {
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto program = start(argv);
        if (!wait_until(ready, 30s))
            state.SkipWithError("the program never became ready");
        state.SetIterationTime(seconds_since(begin));
        program.terminate();
    }
}

void StartToPipe(benchmark::State& state) {
    time_start(state, {TARNMENU_PATH}, [] { return pipe_answers(); });
}
BENCHMARK(StartToPipe)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Arg 0: the bare program's own small page; 1: the tray program's index page.
void StartToFirstLoad(benchmark::State& state) {
    time_start(state, bare(state.range(0) == 1), [] { return output_has("loaded"); });
}
BENCHMARK(StartToFirstLoad)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void AboutToFirstLog(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto program = start({TARNMENU_PATH});
        const auto item = bench().host.wait_for_item(30s);
        if (!item) {
            state.SkipWithError("the tray icon never registered");
            break;
        }
        if (!wait_until([] { return pipe_answers(); }, 30s)) {
            state.SkipWithError("the pipe never answered");
            break;
        }
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        bench().host.click(*item, "About");
        if (!wait_until([] { return log_has("Calling load_data()"); }, 30s))
            state.SkipWithError("the About page never logged");
        state.SetIterationTime(seconds_since(begin));
        program.terminate();
    }
}
BENCHMARK(AboutToFirstLog)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One program at rest: started, brought to its state, settled; its PSS in MB (0 on failure).
// Shapes: 0 tarnmenu with the hidden main window only, 1 tarnmenu with About open, 2 the bare
// program with its small page, 3 the bare program with the tray program's index page.
double pss_at_rest(int shape) {
    const auto argv = shape >= 2 ? bare(shape == 3) : std::vector<std::string>{TARNMENU_PATH};
    auto program = start(argv);
    bool ready = shape >= 2 ? wait_until([] { return output_has("loaded"); }, 30s)
                            : wait_until([] { return pipe_answers(); }, 30s);
    if (ready && shape == 1) {
        const auto item = bench().host.wait_for_item(30s);
        ready = item && bench().host.click(*item, "About") &&
                wait_until([] { return log_has("load_data() called"); }, 30s);
    }
    if (!ready)
        return 0;
    std::this_thread::sleep_for(2s);
    const double pss = pss_megabytes(argv.front());
    program.terminate();
    return pss;
}

// The shapes measured in turn in every iteration, since PSS moves with whatever else the
// machine runs; the ratios are those of the sums.
void MemoryAtRest(benchmark::State& state) {
    double sums[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        for (int shape : {2, 3, 0, 1}) {
            const double pss = pss_at_rest(shape);
            if (pss == 0)
                state.SkipWithError("a program did not come up");
            sums[shape] += pss;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["hidden_MB"] = sums[0] / n;
    state.counters["about_MB"] = sums[1] / n;
    state.counters["bare_MB"] = sums[2] / n;
    state.counters["bare_index_MB"] = sums[3] / n;
    state.counters["hidden_vs_bare"] = sums[2] > 0 ? sums[0] / sums[2] : 0;
    state.counters["hidden_vs_bare_index"] = sums[3] > 0 ? sums[0] / sums[3] : 0;
}
BENCHMARK(MemoryAtRest)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
