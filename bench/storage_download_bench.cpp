// File downloads: a 256 MiB file fetched from the emulator on loopback into a local file by the
// client's ranged download (the engine's download command, 1 MiB ranges, cache off), against the
// floor of that work, one plain libcurl GET of the whole file into a file. Both over HTTP and over
// HTTPS. The goal is a ranged download at 0.9 times the plain GET's throughput or better, with a
// peak memory growth that does not depend on the file's size.
//
// BM_CurlRangedGetToFile is the floor of the ranged protocol itself: the same 1 MiB ranges fetched
// by one reused libcurl handle. BM_DownloadRatio reports ranged / plain throughput per scheme
// ("ratio_http", "ratio_https") and ranged / floor ("vs_curl_ranges_*"); it needs the download
// benchmarks to have run before it in the same program run.
// CC_BENCH_DOWNLOAD_MIB sets another file size (in MiB) for a quick run.
//
// BM_RangedDownloadPeakMemory downloads one larger file (1 GiB; CC_BENCH_DOWNLOAD_PEAK_MIB sets
// another size) over HTTP and reports the growth of the process's peak resident size during the
// download ("peak_rss_growth_MiB", goal under 64 MiB).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "tools/emulator/FileRoutes.h"
#include "tools/emulator/Server.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kServerPath = "/FILE/bench/big.bin";
constexpr const char* kPeakServerPath = "/FILE/bench/peak.bin";
using benchsupport::kMiB;
using benchsupport::resetPeakRss;
using benchsupport::statusKiB;

std::uint64_t fileSizeBytes() {
    return benchsupport::sizeFromEnvironment("CC_BENCH_DOWNLOAD_MIB", 256);
}

std::uint64_t peakFileSizeBytes() {
    return benchsupport::sizeFromEnvironment("CC_BENCH_DOWNLOAD_PEAK_MIB", 1024);
}

// The emulator (HTTP and HTTPS) serving the file, in a temporary folder that also holds the
// client's home and the downloaded files.
struct Environment {
    fs::path dir;
    std::string file;
    std::string peakFile;  // made by the peak-memory benchmark when it first runs
    emu::TestCertificates certs;
    std::unique_ptr<emu::Server> http;
    std::unique_ptr<emu::Server> https;

    Environment() {
        char pattern[] = "/tmp/cc-download-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::create_directories(dir / "emu");
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "out");
        file = (dir / "big.bin").string();
        benchsupport::writePseudoRandomFile(file, fileSizeBytes(), 12345);
        certs = emu::makeTestCertificates((dir / "certs").string());
        http = start(false);
        https = start(true);

        benchsupport::prepareClient((dir / "home").string(), certs.caFile);
    }
    ~Environment() {
        http.reset();
        https.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::unique_ptr<emu::Server> start(bool tls) {
        emu::Options options = benchsupport::serverOptions((dir / "emu").string(), certs, tls);
        auto server = std::make_unique<emu::Server>(options);
        const std::string path = file;
        server->addRoute("GET", kServerPath,
                         [path](const emu::Request& r) { return emu::serveFileRange(r, path); });
        server->start();
        return server;
    }
    emu::Server& server(bool tls) { return tls ? *https : *http; }
};

Environment& environment() {
    static Environment env;
    return env;
}

// Seconds per download of each variant ("ranged-https" ...), for the ratio.
std::map<std::string, double>& secondsPerDownload() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// Runs downloads, timing each and its peak memory growth.
template <class Download>
void measure(benchmark::State& state, const std::string& name, const std::string& target, Download download,
             std::uint64_t size = fileSizeBytes()) {
    double seconds = 0;
    std::int64_t growthKiB = 0;
    // One download first, untimed: connections, TLS, the libraries' one-time set-up and the page
    // cache are then warm for every variant alike.
    if (!download()) {
        state.SkipWithError("the warm-up download failed");
        return;
    }
    for (auto _ : state) {
        fs::remove(target);
        resetPeakRss();
        const std::int64_t before = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const bool ok = download();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        growthKiB = std::max(growthKiB, statusKiB("VmHWM") - before);
        state.SetIterationTime(took);
        seconds += took;
        std::error_code error;
        if (!ok || fs::file_size(target, error) != size) {
            state.SkipWithError("the download did not complete");
            return;
        }
    }
    fs::remove(target);
    secondsPerDownload()[name] = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
}

// The client's download command for the file at serverPath over the scheme `tls`, measured.
void rangedDownload(benchmark::State& state, bool tls, const char* serverPath, std::uint64_t size,
                    const std::string& name) {
    Environment& env = environment();
    auto config = std::make_shared<StorageServiceConfig>();
    config->setConnectUrl(env.server(tls).baseUrl());
    config->setUseHttps(tls);
    config->setSslValidate(true);
    config->setMaxDownloadSize(kMiB);
    config->setUseCache(0);
    auto storage = std::make_shared<RestStorageServiceAdaptor>(config);
    auto engine = std::make_shared<CloudService>(storage);
    const std::string target = (env.dir / "out" / "ranged.bin").string();

    measure(
        state, name, target,
        [&] {
            engine->setStatus(CloudService::kStatusSignedIn);
            auto command = CommandFactory::makeGetCommand(target, std::string(serverPath), nullptr);
            command->setApplicationType(std::string("file"));
            command->setInputOptionValue(std::to_string(size), std::string("totalSize"));
            engine->doCommand(CloudServiceCommand::kExecuteModeSync, command);
            return command->commandRes() == CloudServiceResult::kSuccess;
        },
        size);
}

void BM_RangedDownloadToFile(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    rangedDownload(state, tls, kServerPath, fileSizeBytes(), benchsupport::variant("ranged", tls));
}
BENCHMARK(BM_RangedDownloadToFile)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::size_t writeToFile(char* bytes, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file)) * size;
}

void BM_PlainCurlGetToFile(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    Environment& env = environment();
    const std::string url = env.server(tls).baseUrl() + kServerPath;
    const std::string target = (env.dir / "out" / "plain.bin").string();

    measure(state, benchsupport::variant("plain", tls), target, [&] {
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (!file) return false;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_CAINFO, env.certs.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        const bool closed = std::fclose(file) == 0;
        return rc == CURLE_OK && status == 200 && closed;
    });
}
BENCHMARK(BM_PlainCurlGetToFile)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Diagnostic: the same 1 MiB ranges fetched by one reused libcurl handle, the floor of a ranged
// download over one connection.
void BM_CurlRangedGetToFile(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    Environment& env = environment();
    const std::string url = env.server(tls).baseUrl() + kServerPath;
    const std::string target = (env.dir / "out" / "curlranged.bin").string();

    measure(state, benchsupport::variant("curlranged", tls), target, [&] {
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (!file) return false;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_CAINFO, env.certs.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        bool ok = true;
        for (std::uint64_t start = 0; ok && start < fileSizeBytes(); start += kMiB) {
            const std::string range = std::to_string(start) + "-" + std::to_string(start + kMiB - 1);
            curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
            ok = curl_easy_perform(curl) == CURLE_OK;
        }
        curl_easy_cleanup(curl);
        return std::fclose(file) == 0 && ok;
    });
}
BENCHMARK(BM_CurlRangedGetToFile)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ranged throughput over plain throughput (plain seconds / ranged seconds), per scheme.
void BM_DownloadRatio(benchmark::State& state) {
    const auto& seconds = secondsPerDownload();
    for (auto _ : state) {
    }
    for (bool tls : {false, true}) {
        auto ranged = seconds.find(benchsupport::variant("ranged", tls));
        auto plain = seconds.find(benchsupport::variant("plain", tls));
        if (ranged == seconds.end() || plain == seconds.end()) {
            state.SkipWithError("run the download benchmarks first (no filter, or one matching them all)");
            return;
        }
        state.counters[tls ? "ratio_https" : "ratio_http"] = plain->second / ranged->second;
        if (auto floor = seconds.find(benchsupport::variant("curlranged", tls)); floor != seconds.end()) {
            state.counters[tls ? "vs_curl_ranges_https" : "vs_curl_ranges_http"] =
                floor->second / ranged->second;
        }
    }
}
BENCHMARK(BM_DownloadRatio)->Iterations(1);

// One ranged download of the larger file over HTTP; its figure is peak_rss_growth_MiB.
void BM_RangedDownloadPeakMemory(benchmark::State& state) {
    Environment& env = environment();
    if (env.peakFile.empty()) {
        env.peakFile = (env.dir / "peak.bin").string();
        benchsupport::writePseudoRandomFile(env.peakFile, peakFileSizeBytes(), 815);
        const std::string path = env.peakFile;
        env.http->addRoute("GET", kPeakServerPath,
                           [path](const emu::Request& r) { return emu::serveFileRange(r, path); });
    }
    rangedDownload(state, false, kPeakServerPath, peakFileSizeBytes(), "ranged-peak");
}
BENCHMARK(BM_RangedDownloadPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
