// File downloads: a 256 MiB file fetched from the emulator on loopback into a local file by the
// client's ranged download (the engine's download command, 1 MiB ranges, cache off), against the
// floor of that work, one plain libcurl GET of the whole file into a file. Both over HTTP and over
// HTTPS. The goal is a ranged download at 0.9 times the plain GET's throughput or better, with a
// peak memory growth that does not depend on the file's size.
//
// BM_CurlRangedGetToFile is the floor of the ranged protocol itself: the same 1 MiB ranges fetched
// by one reused libcurl handle. BM_DownloadRatio reports ranged / plain throughput per scheme
// ("ratio_http", "ratio_https") and ranged / floor ("vs_curl_ranges_*") from rounds of its own
// that alternate the client and the floors, so that both see the same load of the machine.
// CC_BENCH_DOWNLOAD_MIB sets another file size (in MiB) for a quick run, CC_BENCH_ROUNDS the
// number of the ratio's rounds.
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
#include <functional>
#include <memory>
#include <optional>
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
    benchsupport::TempFolder folder{"download-bench"};
    fs::path dir = folder.path();
    std::string file;
    std::string peakFile;  // made by the peak-memory benchmark when it first runs
    emu::TestCertificates certs;
    std::unique_ptr<emu::Server> http;
    std::unique_ptr<emu::Server> https;

    Environment() {
        if (dir.empty()) return;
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

// Times one download into `target` (removed first); nothing when it failed or left a file of
// another size.
template <class Download>
std::optional<double> timeDownload(const std::string& target, std::uint64_t size, Download& download) {
    fs::remove(target);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = download();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code error;
    if (!ok || fs::file_size(target, error) != size) return std::nullopt;
    return took;
}

// Runs downloads, timing each and its peak memory growth.
template <class Download>
void measure(benchmark::State& state, const std::string& target, Download download,
             std::uint64_t size = fileSizeBytes()) {
    std::int64_t growthKiB = 0;
    // One download first, untimed: connections, TLS, the libraries' one-time set-up and the page
    // cache are then warm for every variant alike.
    if (!download()) {
        state.SkipWithError("the warm-up download failed");
        return;
    }
    for (auto _ : state) {
        resetPeakRss();
        const std::int64_t before = statusKiB("VmRSS");
        const std::optional<double> took = timeDownload(target, size, download);
        growthKiB = std::max(growthKiB, statusKiB("VmHWM") - before);
        if (!took) {
            state.SkipWithError("the download did not complete");
            return;
        }
        state.SetIterationTime(*took);
    }
    fs::remove(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}

// The client's download command over one scheme: the engine, its adaptor and their settings.
class Client {
public:
    Client(bool tls, const char* serverPath, std::uint64_t size) : serverPath_(serverPath), size_(size) {
        Environment& env = environment();
        auto config = std::make_shared<StorageServiceConfig>();
        config->setConnectUrl(env.server(tls).baseUrl());
        config->setUseHttps(tls);
        config->setSslValidate(true);
        config->setMaxDownloadSize(kMiB);
        config->setUseCache(0);
        engine_ = std::make_shared<CloudService>(std::make_shared<RestStorageServiceAdaptor>(config));
    }
    // One whole download into target.
    bool download(const std::string& target) {
        engine_->setStatus(CloudService::kStatusSignedIn);
        auto command = CommandFactory::makeGetCommand(target, std::string(serverPath_), nullptr);
        command->setApplicationType(std::string("file"));
        command->setInputOptionValue(std::to_string(size_), std::string("totalSize"));
        engine_->doCommand(CloudServiceCommand::kExecuteModeSync, command);
        return command->commandRes() == CloudServiceResult::kSuccess;
    }

private:
    const char* serverPath_;
    std::uint64_t size_;
    std::shared_ptr<CloudService> engine_;
};

// The client's download command for the file at serverPath over the scheme `tls`, measured.
void rangedDownload(benchmark::State& state, bool tls, const char* serverPath, std::uint64_t size) {
    Client client(tls, serverPath, size);
    const std::string target = (environment().dir / "out" / "ranged.bin").string();
    measure(state, target, [&] { return client.download(target); }, size);
}

void BM_RangedDownloadToFile(benchmark::State& state) {
    rangedDownload(state, state.range(0) != 0, kServerPath, fileSizeBytes());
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

// A libcurl handle for url (no proxy, the test authority) that writes what it gets into file.
CURL* curlWritingTo(const std::string& url, std::FILE* file) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CAINFO, environment().certs.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    return curl;
}

// One plain libcurl GET of the whole file at url into target.
bool plainCurlGet(const std::string& url, const std::string& target) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) return false;
    CURL* curl = curlWritingTo(url, file);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    const bool closed = std::fclose(file) == 0;
    return rc == CURLE_OK && status == 200 && closed;
}

// The same 1 MiB ranges of the file at url fetched by one reused libcurl handle into target.
bool curlRangedGet(const std::string& url, const std::string& target) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) return false;
    CURL* curl = curlWritingTo(url, file);
    bool ok = true;
    for (std::uint64_t start = 0; ok && start < fileSizeBytes(); start += kMiB) {
        const std::string range = std::to_string(start) + "-" + std::to_string(start + kMiB - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        ok = curl_easy_perform(curl) == CURLE_OK;
    }
    curl_easy_cleanup(curl);
    return std::fclose(file) == 0 && ok;
}

void BM_PlainCurlGetToFile(benchmark::State& state) {
    Environment& env = environment();
    const std::string url = env.server(state.range(0) != 0).baseUrl() + kServerPath;
    const std::string target = (env.dir / "out" / "plain.bin").string();
    measure(state, target, [&] { return plainCurlGet(url, target); });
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
    Environment& env = environment();
    const std::string url = env.server(state.range(0) != 0).baseUrl() + kServerPath;
    const std::string target = (env.dir / "out" / "curlranged.bin").string();
    measure(state, target, [&] { return curlRangedGet(url, target); });
}
BENCHMARK(BM_CurlRangedGetToFile)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ranged throughput over plain throughput, per scheme, in rounds that alternate the client and
// its floors so that all of them see the same machine load: each round times one ranged download,
// one plain GET and one 1 MiB-range loop by libcurl (in turned order every other round), and the
// figures are the medians of the rounds' ratios (plain seconds / ranged seconds), with their
// extremes. CC_BENCH_ROUNDS sets another number of rounds.
void BM_DownloadRatio(benchmark::State& state) {
    Environment& env = environment();
    const int rounds = benchsupport::roundsFromEnvironment();
    const std::string target = (env.dir / "out" / "ratio.bin").string();
    for (auto _ : state) {
        for (bool tls : {false, true}) {
            const std::string url = env.server(tls).baseUrl() + kServerPath;
            Client client(tls, kServerPath, fileSizeBytes());
            std::function<bool()> variants[] = {
                [&] { return client.download(target); },
                [&] { return plainCurlGet(url, target); },
                [&] { return curlRangedGet(url, target); },
            };
            benchsupport::Rounds timing(3);
            for (auto& download : variants) download();  // warm-up, untimed
            if (!timing.run(rounds, [&](std::size_t which) {
                    return timeDownload(target, fileSizeBytes(), variants[which]);
                })) {
                state.SkipWithError("a download did not complete");
                return;
            }
            const std::string scheme = tls ? "https" : "http";
            timing.report(state, "ratio_" + scheme, 1, 0);
            timing.report(state, "vs_curl_ranges_" + scheme, 2, 0);
            state.counters["client_MiBps_" + scheme] = timing.medianThroughput(0, fileSizeBytes());
            state.counters["plain_MiBps_" + scheme] = timing.medianThroughput(1, fileSizeBytes());
        }
    }
    fs::remove(target);
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_DownloadRatio)->Iterations(1)->Unit(benchmark::kSecond);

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
    rangedDownload(state, false, kPeakServerPath, peakFileSizeBytes());
}
BENCHMARK(BM_RangedDownloadPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
