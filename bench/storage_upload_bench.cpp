// File uploads: a 256 MiB file sent to the emulator on loopback, over HTTP and over HTTPS, by the
// client's chunked resumable upload (MD5 of the file, the status query, 1 MiB chunks each with its
// own request), against the floor of that work: the same MD5 pass and one plain libcurl PUT of the
// whole file. Both go to routes of the emulator that read and drop what they are sent, so that
// neither pays for the server keeping the bytes. BM_UploadRatio reports chunked / floor throughput
// per scheme ("ratio_http", "ratio_https") from rounds of its own that alternate the client and the
// floor, so that both see the same load of the machine. CC_BENCH_UPLOAD_MIB sets another size (in
// MiB), CC_BENCH_ROUNDS the number of the ratio's rounds.
//
// BM_ChunkedUploadPeakMemory sends one larger file (1 GiB; CC_BENCH_UPLOAD_PEAK_MIB sets another
// size) over HTTP and reports the growth of the process's peak resident size during the upload
// ("peak_rss_growth_MiB", goal under 64 MiB): a chunked upload holds one chunk at a time, so it must
// not grow with the file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <system_error>

#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "tools/emulator/Server.h"

namespace {

namespace fs = std::filesystem;
using benchsupport::kMiB;

constexpr const char* kStorageUploadBenchServerPath = "/FILE/bench/up.bin";
constexpr const char* kFloorPath = "/floor/up.bin";
// The floor's libcurl upload buffer: as large as the client's, so that the floor is the best a
// plain PUT does rather than the library's default of 64 KiB.
constexpr long kFloorUploadBuffer = 512 * 1024;

std::uint64_t storageUploadBenchFileSizeBytes() {
    return benchsupport::sizeFromEnvironment("CC_BENCH_UPLOAD_MIB", 256);
}

std::uint64_t storageUploadBenchPeakFileSizeBytes() {
    return benchsupport::sizeFromEnvironment("CC_BENCH_UPLOAD_PEAK_MIB", 1024);
}

// The server side: counts the bytes received at the held offset, answers the status query, 416
// for a chunk elsewhere. The bytes themselves are dropped as they arrive (discarding routes), as
// are those of the floor's plain PUT, which are only counted.
class Sink {
public:
    explicit Sink(emu::Server& server) {
        server.addRoute("GET", kStorageUploadBenchServerPath, [this](const emu::Request&) {
            std::lock_guard lock(mutex_);
            return emu::Response::text(200, "<offset>" + std::to_string(held_) + "</offset>");
        });
        auto chunk = [this](const emu::Request& r) {
            std::lock_guard lock(mutex_);
            const auto range = r.header("x-qvr-file-write-range");
            const std::uint64_t start = range ? std::stoull(range->substr(0, range->find('-'))) : 0;
            if (start != held_) {
                emu::Response answer = emu::Response::text(416, "");
                answer.setHeader("X-Qvr-Offset-In-Database", std::to_string(held_));
                return answer;
            }
            held_ += r.bodyLength;
            received_ = held_;
            if (held_ >= expected_) held_ = 0;  // committed: the next upload starts over
            return emu::Response::text(200, "");
        };
        server.addDiscardingRoute("POST", kStorageUploadBenchServerPath, chunk);
        server.addDiscardingRoute("PUT", kStorageUploadBenchServerPath, chunk);
        server.addDiscardingRoute("PUT", kFloorPath, [this](const emu::Request& r) {
            std::lock_guard lock(mutex_);
            received_ = r.bodyLength;
            return emu::Response::text(200, "");
        });
    }
    // The size of the uploads to come; a clean start.
    void expect(std::uint64_t size) {
        std::lock_guard lock(mutex_);
        expected_ = size;
        held_ = 0;
        received_ = 0;
    }
    std::uint64_t received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::uint64_t expected_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t received_ = 0;
};

// The emulator over HTTP and over HTTPS (test certificates made on the spot), each with its sink,
// in a temporary folder that also holds the client's home and the source files.
struct StorageUploadBenchEnvironment {
    benchsupport::TempFolder folder{"upload-bench"};
    fs::path dir = folder.path();
    std::string source;
    std::string peakSource;  // made by the peak-memory benchmark when it first runs
    emu::TestCertificates certs;
    std::unique_ptr<emu::Server> http;
    std::unique_ptr<emu::Server> https;
    std::unique_ptr<Sink> httpSink;
    std::unique_ptr<Sink> httpsSink;

    StorageUploadBenchEnvironment() {
        if (dir.empty()) return;
        fs::create_directories(dir / "emu");
        fs::create_directories(dir / "home");
        source = (dir / "source.bin").string();
        benchsupport::writePseudoRandomFile(source, storageUploadBenchFileSizeBytes(), 4711);
        certs = emu::makeTestCertificates((dir / "certs").string());
        http = start(false);
        httpSink = std::make_unique<Sink>(*http);
        https = start(true);
        httpsSink = std::make_unique<Sink>(*https);
        http->start();
        https->start();

        benchsupport::prepareClient((dir / "home").string(), certs.caFile);
    }
    ~StorageUploadBenchEnvironment() {
        http.reset();
        https.reset();
    }

    std::unique_ptr<emu::Server> start(bool tls) {
        emu::Options options = benchsupport::serverOptions((dir / "emu").string(), certs, tls);
        return std::make_unique<emu::Server>(options);
    }
    emu::Server& server(bool tls) { return tls ? *https : *http; }
    Sink& sink(bool tls) { return tls ? *httpsSink : *httpSink; }
};

StorageUploadBenchEnvironment& storageUploadBenchEnvironment() {
    static StorageUploadBenchEnvironment env;
    return env;
}

// Times one upload of a fresh copy of `source` (a chunked upload removes its file once
// committed; the copy is not timed); nothing when it failed or the server did not get it whole.
template <class Upload>
std::optional<double> timeUpload(bool tls, const std::string& source, std::uint64_t size, Upload& upload) {
    StorageUploadBenchEnvironment& env = storageUploadBenchEnvironment();
    Sink& sink = env.sink(tls);
    sink.expect(size);
    const std::string work = (env.dir / "work.bin").string();
    fs::copy_file(source, work, fs::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = upload(work);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ignored;
    fs::remove(work, ignored);
    if (!ok || sink.received() != size) return std::nullopt;
    return took;
}

// Runs uploads of `source`, timing each and its peak memory growth.
template <class Upload>
void measure(benchmark::State& state, bool tls, const std::string& source, std::uint64_t size,
             Upload upload) {
    std::int64_t growthKiB = 0;
    for (auto _ : state) {
        benchsupport::resetPeakRss();
        const std::int64_t before = benchsupport::statusKiB("VmRSS");
        const std::optional<double> took = timeUpload(tls, source, size, upload);
        growthKiB = std::max(growthKiB, benchsupport::statusKiB("VmHWM") - before);
        if (!took) {
            state.SkipWithError("the upload did not complete");
            return;
        }
        state.SetIterationTime(*took);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}

// The client's chunked upload over one scheme: the engine, its adaptor and their settings.
class StorageUploadBenchClient {
public:
    explicit StorageUploadBenchClient(bool tls) {
        StorageUploadBenchEnvironment& env = storageUploadBenchEnvironment();
        auto config = std::make_shared<StorageServiceConfig>();
        config->setConnectUrl(env.server(tls).baseUrl());
        config->setUseHttps(tls);
        config->setSslValidate(true);
        config->setMaxUploadSize(kMiB);
        config->setMaxDownloadSize(kMiB);
        engine_ = std::make_shared<CloudService>(std::make_shared<RestStorageServiceAdaptor>(config));
    }
    // One whole upload of `work`, on a thread of its own as the upload queue's worker does it
    // (the main thread waits for its requests differently).
    bool upload(const std::string& work) {
        bool ok = false;
        std::thread worker([&] { ok = uploadHere(work); });
        worker.join();
        return ok;
    }

private:
    bool uploadHere(const std::string& work) {
        engine_->setStatus(CloudService::kStatusSignedIn);
        auto command = std::make_shared<CloudServiceCommand>();
        command->setCommandType(7);
        command->setApplicationType(std::string("file"));
        command->setPostOrPut(1);
        auto in = std::make_shared<CommandParameter>();
        in->setRemoteFileName(std::string(kStorageUploadBenchServerPath));
        in->setLocalFileName(work);
        command->setInputParameter(in);
        ChunkedUpload::putByFile(*engine_, command);
        return command->commandRes() == CloudServiceResult::kSuccess;
    }

    std::shared_ptr<CloudService> engine_;
};

// The client's chunked upload of `source` over the scheme `tls`, as the measured work.
void chunkedUpload(benchmark::State& state, bool tls, const std::string& source, std::uint64_t size) {
    StorageUploadBenchClient client(tls);
    measure(state, tls, source, size, [&](const std::string& work) { return client.upload(work); });
}

void BM_ChunkedUploadFromFile(benchmark::State& state) {
    chunkedUpload(state, state.range(0) != 0, storageUploadBenchEnvironment().source,
                  storageUploadBenchFileSizeBytes());
}
BENCHMARK(BM_ChunkedUploadFromFile)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

std::size_t readFromFile(char* buffer, std::size_t size, std::size_t count, void* stream) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(stream));
}

// A byte range of an open file, read by libcurl.
struct FileRange {
    std::FILE* file = nullptr;
    std::uint64_t left = 0;
};

std::size_t readFromRange(char* buffer, std::size_t size, std::size_t count, void* stream) {
    auto& range = *static_cast<FileRange*>(stream);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, range.left));
    const std::size_t got = want ? std::fread(buffer, 1, want, range.file) : 0;
    range.left -= got;
    return got;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The floor: what any upload of the file has to do, the digest and the bytes on the wire once, by
// one plain libcurl PUT of `work` to url.
bool md5AndPlainCurlPut(const std::string& url, const std::string& work) {
    if (!ChunkedUpload::fileMD5(work)) return false;
    std::FILE* file = std::fopen(work.c_str(), "rb");
    if (!file) return false;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CAINFO, storageUploadBenchEnvironment().certs.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(storageUploadBenchFileSizeBytes()));
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kFloorUploadBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    std::fclose(file);
    return code == CURLE_OK && status == 200;
}

// Diagnostic: the floor of the chunked protocol itself, the same MD5 pass and the same 1 MiB
// chunks (each a PUT with its write range) by one reused libcurl handle, read from the file.
bool md5AndCurlChunkedPut(const std::string& url, const std::string& work) {
    if (!ChunkedUpload::fileMD5(work)) return false;
    std::FILE* file = std::fopen(work.c_str(), "rb");
    if (!file) return false;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CAINFO, storageUploadBenchEnvironment().certs.caFile.c_str());
    FileRange chunk{file, 0};
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFromRange);
    curl_easy_setopt(curl, CURLOPT_READDATA, &chunk);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kFloorUploadBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    bool ok = true;
    for (std::uint64_t start = 0; ok && start < storageUploadBenchFileSizeBytes(); start += kMiB) {
        const std::string range =
            "x-qvr-file-write-range: " + std::to_string(start) + "-" + std::to_string(start + kMiB - 1);
        curl_slist* headers = curl_slist_append(nullptr, range.c_str());
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kMiB));
        chunk.left = kMiB;
        long status = 0;
        ok = curl_easy_perform(curl) == CURLE_OK &&
             curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        curl_slist_free_all(headers);
    }
    curl_easy_cleanup(curl);
    std::fclose(file);
    return ok;
}

// A floor benchmark: `upload(url, work)` to the route at `path` of the scheme state.range(0).
void floorBenchmark(benchmark::State& state, const char* path,
                    bool (*upload)(const std::string& url, const std::string& work)) {
    const bool tls = state.range(0) != 0;
    StorageUploadBenchEnvironment& env = storageUploadBenchEnvironment();
    const std::string url = env.server(tls).baseUrl() + path;
    measure(state, tls, env.source, storageUploadBenchFileSizeBytes(),
            [&](const std::string& work) { return upload(url, work); });
}

void BM_Md5AndCurlChunkedPut(benchmark::State& state) {
    floorBenchmark(state, kStorageUploadBenchServerPath, md5AndCurlChunkedPut);
}
BENCHMARK(BM_Md5AndCurlChunkedPut)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Md5AndPlainCurlPut(benchmark::State& state) {
    floorBenchmark(state, kFloorPath, md5AndPlainCurlPut);
}
BENCHMARK(BM_Md5AndPlainCurlPut)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Chunked throughput over floor throughput per scheme, in rounds that alternate the client and
// the floor so that both see the same machine load (the floor first every other round): the
// median of the rounds' ratios (floor seconds / chunked seconds; 1.0 is as fast as the floor)
// and their extremes. CC_BENCH_ROUNDS sets another number of rounds.
void BM_UploadRatio(benchmark::State& state) {
    StorageUploadBenchEnvironment& env = storageUploadBenchEnvironment();
    const int rounds = benchsupport::roundsFromEnvironment();
    for (auto _ : state) {
        for (bool tls : {false, true}) {
            const std::string url = env.server(tls).baseUrl() + kFloorPath;
            StorageUploadBenchClient client(tls);
            const std::string chunkUrl = env.server(tls).baseUrl() + kStorageUploadBenchServerPath;
            std::function<bool(const std::string&)> variants[] = {
                [&](const std::string& work) { return client.upload(work); },
                [&](const std::string& work) { return md5AndPlainCurlPut(url, work); },
                [&](const std::string& work) { return md5AndCurlChunkedPut(chunkUrl, work); },
            };
            benchsupport::Rounds timing(3);
            for (auto& upload : variants) {  // warm-up, untimed
                if (!timeUpload(tls, env.source, storageUploadBenchFileSizeBytes(), upload)) {
                    state.SkipWithError("the warm-up upload did not complete");
                    return;
                }
            }
            if (!timing.run(rounds, [&](std::size_t which) {
                    return timeUpload(tls, env.source, storageUploadBenchFileSizeBytes(), variants[which]);
                })) {
                state.SkipWithError("an upload did not complete");
                return;
            }
            const std::string scheme = tls ? "https" : "http";
            timing.report(state, "ratio_" + scheme, 1, 0);
            timing.report(state, "vs_curl_chunks_" + scheme, 2, 0);
            state.counters["client_MiBps_" + scheme] =
                timing.medianThroughput(0, storageUploadBenchFileSizeBytes());
            state.counters["floor_MiBps_" + scheme] =
                timing.medianThroughput(1, storageUploadBenchFileSizeBytes());
        }
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_UploadRatio)->Iterations(1)->Unit(benchmark::kSecond);

// One chunked upload of the larger file over HTTP; its figure is peak_rss_growth_MiB.
void BM_ChunkedUploadPeakMemory(benchmark::State& state) {
    StorageUploadBenchEnvironment& env = storageUploadBenchEnvironment();
    if (env.peakSource.empty()) {
        env.peakSource = (env.dir / "peak-source.bin").string();
        benchsupport::writePseudoRandomFile(env.peakSource, storageUploadBenchPeakFileSizeBytes(), 815);
    }
    chunkedUpload(state, false, env.peakSource, storageUploadBenchPeakFileSizeBytes());
}
BENCHMARK(BM_ChunkedUploadPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
