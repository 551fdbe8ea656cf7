// File uploads: a 256 MiB file sent to the emulator on loopback (HTTP) by the client's chunked
// resumable upload (MD5 of the file, the status query, 1 MiB chunks each with its own request),
// against the floor of that work: the same MD5 pass and one plain libcurl PUT of the whole file.
// BM_UploadRatio reports chunked / floor throughput ("ratio"); it needs both upload benchmarks to
// have run before it in the same program run. CC_BENCH_UPLOAD_MIB sets another size (in MiB).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tools/emulator/Server.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kServerPath = "/FILE/bench/up.bin";
constexpr std::uint64_t kMiB = 1048576;

std::uint64_t fileSizeBytes() {
    const char* text = std::getenv("CC_BENCH_UPLOAD_MIB");
    const long mib = text ? std::atol(text) : 0;
    return (mib > 0 ? static_cast<std::uint64_t>(mib) : 256) * kMiB;
}

// The server side: counts the bytes received at the held offset, answers the status query, 416
// for a chunk elsewhere. The bytes themselves are not kept.
class Sink {
public:
    explicit Sink(emu::Server& server) {
        server.addRoute("GET", kServerPath, [this](const emu::Request&) {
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
            held_ += r.body.size();
            received_ = held_;
            if (held_ >= fileSizeBytes()) held_ = 0;  // committed: the next upload starts over
            return emu::Response::text(200, "");
        };
        server.addRoute("POST", kServerPath, chunk);
        server.addRoute("PUT", kServerPath, chunk);
    }
    std::uint64_t received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::uint64_t held_ = 0;
    std::uint64_t received_ = 0;
};

struct Environment {
    fs::path dir;
    std::string source;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<Sink> sink;

    Environment() {
        char pattern[] = "/tmp/cc-upload-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::create_directories(dir / "emu");
        fs::create_directories(dir / "home");
        source = (dir / "source.bin").string();
        {
            std::ofstream out(source, std::ios::binary);
            std::string block(kMiB, '\0');
            std::uint32_t x = 4711;
            for (std::uint64_t written = 0; written < fileSizeBytes(); written += kMiB) {
                for (auto& c : block) {
                    x = x * 1664525u + 1013904223u;
                    c = static_cast<char>(x >> 24);
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        emu::Options options;
        options.dataDir = (dir / "emu").string();
        options.keepRequestLog = false;
        server = std::make_unique<emu::Server>(options);
        sink = std::make_unique<Sink>(*server);
        server->start();

        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory((dir / "home").string());
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    }
    ~Environment() {
        server.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

Environment& environment() {
    static Environment env;
    return env;
}

std::map<std::string, double>& secondsPerUpload() {
    static std::map<std::string, double> seconds;
    return seconds;
}

template <class Upload>
void measure(benchmark::State& state, const std::string& name, Upload upload) {
    Environment& env = environment();
    const std::string work = (env.dir / "work.bin").string();
    double seconds = 0;
    for (auto _ : state) {
        fs::copy_file(env.source, work, fs::copy_options::overwrite_existing);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = upload(work);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        if (!ok || env.sink->received() != fileSizeBytes()) {
            state.SkipWithError("the upload did not complete");
            return;
        }
    }
    std::error_code ignored;
    fs::remove(work, ignored);
    secondsPerUpload()[name] = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSizeBytes()));
}

void BM_ChunkedUploadFromFile(benchmark::State& state) {
    Environment& env = environment();
    auto config = std::make_shared<StorageServiceConfig>();
    config->setConnectUrl(env.server->baseUrl());
    config->setMaxUploadSize(kMiB);
    config->setMaxDownloadSize(kMiB);
    auto storage = std::make_shared<RestStorageServiceAdaptor>(config);
    auto engine = std::make_shared<CloudService>(storage);

    measure(state, "chunked", [&](const std::string& work) {
        engine->setStatus(CloudService::kStatusSignedIn);
        auto command = std::make_shared<CloudServiceCommand>();
        command->setCommandType(7);
        command->setApplicationType(std::string("file"));
        command->setPostOrPut(1);
        auto in = std::make_shared<CommandParameter>();
        in->setRemoteFileName(std::string(kServerPath));
        in->setLocalFileName(work);
        command->setInputParameter(in);
        ChunkedUpload::putByFile(*engine, command);
        return command->commandRes() == CloudServiceResult::kSuccess;
    });
}
BENCHMARK(BM_ChunkedUploadFromFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

std::size_t readFromFile(char* buffer, std::size_t size, std::size_t count, void* stream) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(stream));
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The floor: what any upload of the file has to do, the digest and the bytes on the wire once.
void BM_Md5AndPlainCurlPut(benchmark::State& state) {
    Environment& env = environment();
    const std::string url = env.server->baseUrl() + kServerPath;
    measure(state, "plain", [&](const std::string& work) {
        if (!ChunkedUpload::fileMD5(work)) return false;
        std::FILE* file = std::fopen(work.c_str(), "rb");
        if (!file) return false;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fileSizeBytes()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        std::fclose(file);
        return code == CURLE_OK && status == 200;
    });
}
BENCHMARK(BM_Md5AndPlainCurlPut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UploadRatio(benchmark::State& state) {
    for (auto _ : state) {
    }
    auto& seconds = secondsPerUpload();
    if (!seconds.count("chunked") || !seconds.count("plain")) {
        state.SkipWithError("run the two upload benchmarks first");
        return;
    }
    // Throughput ratio: chunked / plain (1.0: as fast as the floor).
    state.counters["ratio"] = seconds["plain"] / seconds["chunked"];
}
BENCHMARK(BM_UploadRatio)->Iterations(1);

}  // namespace
