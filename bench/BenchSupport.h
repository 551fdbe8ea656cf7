// Helpers shared by the storage benchmarks: the process's resident size from /proc, the
// pseudo-random input files they send and fetch, and the interleaved rounds of their ratios; their
// temporary folders are benchsupport::TempFolder (BenchTempFolder.h).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchTempFolder.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "tools/emulator/Server.h"

namespace benchsupport {

constexpr std::uint64_t kMiB = 1048576;

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline std::int64_t statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
    }
    return 0;
}

// Makes the peak resident size start again from the current one.
inline void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A size in MiB from the environment variable `name`, or `fallbackMiB`, in bytes.
inline std::uint64_t sizeFromEnvironment(const char* name, std::uint64_t fallbackMiB) {
    const char* text = std::getenv(name);
    const long mib = text ? std::atol(text) : 0;
    return (mib > 0 ? static_cast<std::uint64_t>(mib) : fallbackMiB) * kMiB;
}

// The machine's load average over the last minute (-1 when unknown).
inline double loadAverage() {
    double load[1] = {-1};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Seconds of steady time since `since`.
inline double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// glibc keeps freed small blocks aside and merges them at the next large request, whoever makes
// it: without this, a run would pay for merging the blocks that the run before it freed (a whole
// document's nodes, a listing's records). Called untimed after every run, so each starts from a
// settled heap.
inline void settleHeap() {
    void* block = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// A positive whole number from the environment variable `name` (a count of entries, of seconds),
// or `fallback`.
inline std::uint64_t countFromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? static_cast<std::uint64_t>(n) : fallback;
}

// Rounds of a ratio benchmark: CC_BENCH_ROUNDS, else `fallback` (9 unless the benchmark needs more).
inline int roundsFromEnvironment(int fallback = 9) {
    const char* text = std::getenv("CC_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : fallback;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The seconds of several variants timed in interleaved rounds (one time of each variant per
// round), and the ratios of the rounds: a ratio compares two times of the same round, taken
// seconds apart under the same load.
class Rounds {
public:
    explicit Rounds(std::size_t variants) : seconds_(variants) {}
    void add(std::size_t variant, double seconds) { seconds_[variant].push_back(seconds); }

    // `rounds` rounds of every variant, in turned order every other round, each timed by
    // `time(variant)` (seconds, or nothing when it failed). False at the first failure.
    bool run(int rounds, const std::function<std::optional<double>(std::size_t)>& time) {
        const std::size_t n = seconds_.size();
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t which = round % 2 == 0 ? i : n - 1 - i;
                const std::optional<double> took = time(which);
                if (!took) return false;
                add(which, *took);
            }
        }
        return true;
    }

    // Counters `name` (median over the rounds of the seconds of `floor` / the seconds of
    // `measured`: the throughput of measured relative to the floor's), `name`_min and `name`_max,
    // and the spread of the middle half of the rounds, `name`_p25 and `name`_p75.
    void report(benchmark::State& state, const std::string& name, std::size_t floor,
                std::size_t measured) const {
        std::vector<double> ratios;
        const auto& a = seconds_[floor];
        const auto& b = seconds_[measured];
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) ratios.push_back(a[i] / b[i]);
        if (ratios.empty()) return;
        state.counters[name] = median(ratios);
        state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
        std::sort(ratios.begin(), ratios.end());
        const double last = static_cast<double>(ratios.size() - 1);
        state.counters[name + "_p25"] = ratios[static_cast<std::size_t>(std::lround(last * 0.25))];
        state.counters[name + "_p75"] = ratios[static_cast<std::size_t>(std::lround(last * 0.75))];
    }
    // The median seconds of `variant` over the rounds (0 when none ran).
    double medianSeconds(std::size_t variant) const { return median(seconds_[variant]); }
    // MiB/s of the median time of `variant` for `bytes`.
    double medianThroughput(std::size_t variant, std::uint64_t bytes) const {
        const double seconds = median(seconds_[variant]);
        return seconds > 0 ? static_cast<double>(bytes) / 1048576.0 / seconds : 0;
    }

private:
    std::vector<std::vector<double>> seconds_;
};

// Two variants timed in interleaved rounds (roundsFromEnvironment(defaultRounds)) after one untimed run of
// each, `after` run untimed after every run: counters "ratio" = measured time / floor time
// (median, with "ratio_min" and "ratio_max"), "<measuredName>_ms" and "floor_ms" (medians) and
// "load_avg_1m". A variant answers false when it failed; the benchmark is then skipped.
inline void runTimeRatio(benchmark::State& state, const std::string& measuredName,
                         const std::function<bool()>& measured, const std::function<bool()>& floor,
                         const std::function<void()>& after = {}, int defaultRounds = 9) {
    enum { kMeasured, kFloor };
    auto timed = [&](std::size_t which) -> std::optional<double> {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = which == kMeasured ? measured() : floor();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (after) after();
        if (!ok) return std::nullopt;
        return seconds;
    };
    if (!timed(kMeasured)) return state.SkipWithError(("the " + measuredName + " failed").c_str());
    if (!timed(kFloor)) return state.SkipWithError("the floor failed");
    for (auto _ : state) {
        Rounds rounds(2);
        if (!rounds.run(roundsFromEnvironment(defaultRounds), timed)) return state.SkipWithError("a round failed");
        rounds.report(state, "ratio", kMeasured, kFloor);
        state.counters[measuredName + "_ms"] = rounds.medianSeconds(kMeasured) * 1000;
        state.counters["floor_ms"] = rounds.medianSeconds(kFloor) * 1000;
    }
    state.counters["load_avg_1m"] = loadAverage();
}

// Writes `bytes` (a whole number of MiB) of pseudo-random content, the same for the same seed.
inline void writePseudoRandomFile(const std::string& path, std::uint64_t bytes, std::uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::string block(kMiB, '\0');
    std::uint32_t x = seed;
    for (std::uint64_t written = 0; written < bytes; written += kMiB) {
        for (auto& c : block) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Options of an emulator for a benchmark: its data folder, no request log kept, HTTPS with the
// given test certificates when tls is set.
inline emu::Options serverOptions(const std::string& dataDir, const emu::TestCertificates& certs, bool tls) {
    emu::Options options;
    options.dataDir = dataDir;
    options.keepRequestLog = false;
    // The server runs on one thread that polls for 0.5 ms before it sleeps (CC_BENCH_SERVER_POLL_US
    // sets another time, 0 none: then two threads that sleep at once): every variant, client and
    // floors, then meets a server that is awake.
    const char* poll = std::getenv("CC_BENCH_SERVER_POLL_US");
    options.pollBeforeSleepMicroseconds = poll ? std::atoi(poll) : 500;
    options.https = tls;
    if (tls) {
        options.certFile = certs.certFile;
        options.keyFile = certs.keyFile;
    }
    return options;
}

// The client side of a benchmark: this thread is the main thread, the home folder is given, the
// network counts as reachable and the test CA is trusted.
inline void prepareClient(const std::string& home, const std::string& caFile) {
    ns::RunLoop::setMainThread();
    ns::FileManager::setHomeDirectory(home);
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    ns::net::HttpRequest::setDefaultCaFile(caFile);
}

}  // namespace benchsupport
