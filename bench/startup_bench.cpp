// Launch to first frame: cloud-client against a bare program that links SDL2, cairo and pango and
// shows one frame (startup_floor), each started as a new process in interleaved rounds. A launch
// is timed from just before the process is started to the moment it reports its first frame on
// screen (CC_STARTUP_PROBE=1: "first-frame-ns N" on CLOCK_MONOTONIC, the clock read here); the
// process then ends, untimed. Needs a display (xvfb-run on a machine without one).
//
// The client starts as a person's first launch does: a fresh, empty home folder, no saved
// account, so its first frame is the sign-in screen.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

extern char** environ;

namespace {

std::int64_t startupMonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One launch of `program` with `extraEnvironment`; the seconds from its start to its first frame,
// or a negative number when it did not report one.
double launchToFirstFrame(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::int64_t start = startupMonotonicNs();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto at = text.find("first-frame-ns ");
    if (at == std::string::npos) return -1;
    const std::int64_t shown = std::atoll(text.c_str() + at + std::strlen("first-frame-ns "));
    return static_cast<double>(shown - start) / 1e9;
}

void BM_StartupRatio(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no display: run under xvfb-run");
    // A fresh home folder per launch: every launch is a first one.
    const auto root = std::filesystem::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid()));
    int launch = 0;
    auto clientEnvironment = [&] {
        const auto home = root / std::to_string(launch++);
        std::filesystem::create_directories(home / "config");
        return std::vector<std::string>{"CC_STARTUP_PROBE=1", "CC_AUDIO_SINK=fake", "CC_HOME=" + home.string(),
                                        "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "XDG_DATA_HOME=" + home.string()};
    };
    // CC_BENCH_STARTUP_CLIENT: another build of the client to time against the same floor.
    const char* otherClient = std::getenv("CC_BENCH_STARTUP_CLIENT");
    const std::string clientProgram = otherClient && *otherClient ? otherClient : CC_BENCH_CLIENT;
    enum { kClient, kFloor };
    auto timed = [&](std::size_t which) -> std::optional<double> {
        const double seconds = which == kClient ? launchToFirstFrame(clientProgram, {}, clientEnvironment())
                                                : launchToFirstFrame(CC_BENCH_FLOOR, {}, {"CC_STARTUP_PROBE=1"});
        if (seconds <= 0) return std::nullopt;
        return seconds;
    };
    // One untimed launch of each first: the programs and their libraries in the page cache.
    if (!timed(kClient)) return state.SkipWithError("cloud-client reported no first frame");
    if (!timed(kFloor)) return state.SkipWithError("the floor reported no first frame");
    for (auto _ : state) {
        benchsupport::Rounds rounds(2);
        if (!rounds.run(benchsupport::roundsFromEnvironment(), timed)) return state.SkipWithError("a launch failed");
        rounds.report(state, "ratio", kClient, kFloor);
        state.counters["client_ms"] = rounds.medianSeconds(kClient) * 1000;
        state.counters["floor_ms"] = rounds.medianSeconds(kFloor) * 1000;
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_StartupRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
