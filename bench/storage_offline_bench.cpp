// Offline folders of many entries, against the emulator on loopback (HTTP), signed in as ann of
// ACME, with folders whose listings name generated small files (emu::Lies::bulkFiles):
//
// BM_OfflineListingPeakMemory: the offline listing of a folder of 100,000 entries
// (CC_BENCH_OFFLINE_ENTRIES sets another count) as the download walk takes it: the listing read
// by the adaptor (ls with the offline option), its listing file written into the offline listing
// cache, the records dropped and the file read back. "peak_rss_growth_MiB" is the growth of the
// process's peak resident size over the whole step (goal under 256 MiB); the emulator runs in a
// process of its own; "bare_fetch_peak_MiB" is the growth of a bare libcurl fetch of the same
// listing into memory, the part the answer's bytes alone take.
//
// BM_ListingToCacheRatio: the same answer, fetched once, read into records and written as the
// cache's listing file (readFolderListing, listingFileBytes, the file written), against a bare
// libxml2 SAX pass over it (the push parser the client's reader uses, every element and text
// handed over, nothing kept: benchsupport::bareSaxPass), in interleaved rounds:
// "ratio" = client time / bare time (goal at most 1.5).
//
// BM_OfflineFilesPerSecond: 1,000 small files of one folder fetched as the offline download
// fetches each file (CloudService::downloadOffLineCopy: the engine's download command with the
// offline option and the listed size into a file without a name, named when whole, then the
// file's command record written);
// against a bare libcurl loop that fetches the same files over one connection into files.
// "ratio" = client files per second / floor files per second (goal at least 0.5).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "bench/BenchSupport.h"
#include "bench/XmlReaderFloor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace fs = std::filesystem;
namespace R = CloudServiceResult;
using benchsupport::resetPeakRss;
using benchsupport::statusKiB;
using List = CommandParameter::FileInfoList;

constexpr const char* kHugeFolder = "/FOLDER/Huge";
constexpr const char* kSmallFolder = "/FOLDER/Small";
constexpr std::uint64_t kSmallFiles = 1000;

std::uint64_t hugeEntries() { return benchsupport::countFromEnvironment("CC_BENCH_OFFLINE_ENTRIES", 100000); }

// The emulator with ann's two folders, in a child process of its own (so that the peak resident
// size measured here is the client's alone), and the client's adaptor signed in against it.
// The child is made before this process starts any thread, and ends when the pipe from this
// process closes, that is when this process ends.
struct StorageOfflineBenchEnvironment {
    benchsupport::TempFolder folder{"offline-bench"};
    fs::path dir = folder.path();
    pid_t serverProcess = -1;
    int keepAlive = -1;
    int port = 0;
    std::shared_ptr<StorageServiceConfig> config;
    std::shared_ptr<RestStorageServiceAdaptor> adaptor;
    std::shared_ptr<CloudService> engine;
    bool signedIn = false;

    StorageOfflineBenchEnvironment() {
        if (dir.empty()) return;
        fs::create_directories(dir / "emu");
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "floor");
        {
            std::ofstream accounts(dir / "accounts.json");
            accounts << R"({"companies": [{"code": "ACME", "users": [{"id": "ann", "password": "pw-1", "name": "Ann"}]}]})";
        }
        int portPipe[2], alivePipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(alivePipe) != 0) return;
        serverProcess = ::fork();
        if (serverProcess == 0) {
            ::close(portPipe[0]);
            ::close(alivePipe[1]);
            runServer(portPipe[1], alivePipe[0]);
        }
        ::close(portPipe[1]);
        ::close(alivePipe[0]);
        keepAlive = alivePipe[1];
        if (serverProcess < 0 || ::read(portPipe[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) port = 0;
        ::close(portPipe[0]);
        if (port == 0) return;

        benchsupport::prepareClient((dir / "home").string(), "");
        auto defaults = ns::UserDefaults::standardUserDefaults();
        for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey})
            defaults->setObject(ns::Value("127.0.0.1"), key);
        for (const char* key : {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey})
            defaults->setObject(ns::Value(std::to_string(port)), key);
        config = std::make_shared<StorageServiceConfig>();
        config->setConnectUrl("http://127.0.0.1:" + std::to_string(port));
        config->setUseHttps(false);
        config->setMaxDownloadSize(StorageServiceConfig::kDefaultTransferChunkSize);
        config->setMaxUploadSize(StorageServiceConfig::kDefaultTransferChunkSize);
        adaptor = std::make_shared<RestStorageServiceAdaptor>(config);
        auto in = std::make_shared<StorageServiceAdaptor::Options>(StorageServiceAdaptor::Options{
            {"companyCode", "ACME"}, {"userName", "ann"}, {"userPass", "pw-1"}, {"deviceID", "dev-1"}});
        signedIn = adaptor->login(std::nullopt, nullptr, in) == R::kSuccess;
        engine = std::make_shared<CloudService>(adaptor);
        engine->setStatus(CloudService::kStatusSignedIn);
    }
    ~StorageOfflineBenchEnvironment() {
        engine.reset();
        adaptor.reset();
        if (keepAlive >= 0) ::close(keepAlive);
        if (serverProcess > 0) ::waitpid(serverProcess, nullptr, 0);
    }

    // The child: the emulator, its port written to portOut, running until `alive` closes.
    [[noreturn]] void runServer(int portOut, int alive) {
        emu::Options options = benchsupport::serverOptions((dir / "emu").string(), emu::TestCertificates{}, false);
        options.accountsFile = (dir / "accounts.json").string();
        emu::Server server(options);
        emu::StorageService service(server, emu::Brand::loadDefault());
        emu::StorageEndpoint endpoint(server, service);
        const emu::UserRef ann{"ACME", "ann"};
        endpoint.tree().addFolder(ann, kHugeFolder);
        endpoint.tree().addFolder(ann, kSmallFolder);
        emu::Lies lies;
        lies.bulkFiles[kHugeFolder] = hugeEntries();
        lies.bulkFiles[kSmallFolder] = kSmallFiles;
        endpoint.setLies(lies);
        server.start();
        const int chosen = server.port();
        if (::write(portOut, &chosen, sizeof chosen) != static_cast<ssize_t>(sizeof chosen)) ::_exit(1);
        ::close(portOut);
        char byte;
        while (::read(alive, &byte, 1) > 0) {
        }
        ::_exit(0);
    }

    // The URL of a server path and the headers the client sends with a GET of it.
    std::string url(const std::string& path) const { return adaptor->storageUrl(path); }
    ns::net::HeaderList headers(const std::string& path) const {
        auto request = adaptor->newRequest(adaptor->storageUrl(path));
        adaptor->makeHeader(*request, std::string("file"));
        return request->requestHeaders();
    }
    // The answer of a listing, as the server sends it.
    std::optional<ns::Data> listingBody(const std::string& path) const {
        auto request = adaptor->newRequest(adaptor->storageUrl(path));
        adaptor->makeHeader(*request, std::string("folder"));
        // Past the bound of answers kept in memory: the answer goes to a file first.
        request->setDownloadDestination((dir / "answer.xml").string());
        if (RestStorageServiceAdaptor::waitForRequest(*request, RestStorageServiceAdaptor::kShortSlice) !=
                RestStorageServiceAdaptor::WaitResult::Finished ||
            request->responseStatusCode() != 200)
            return std::nullopt;
        return ns::FileManager::readFile((dir / "answer.xml").string());
    }
    // The offline listing of a folder through the adaptor.
    std::int64_t ls(const std::string& path, const std::shared_ptr<List>& list) const {
        auto options = std::make_shared<RestStorageServiceAdaptor::Options>(
            RestStorageServiceAdaptor::Options{{RestStorageServiceAdaptor::kIsOfflineGet, "1"}});
        return adaptor->ls(path, list, options);
    }
};

StorageOfflineBenchEnvironment& storageOfflineBenchEnvironment() {
    static StorageOfflineBenchEnvironment env;
    return env;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A listing command holding the records, as the walk keeps it.
std::shared_ptr<CloudServiceCommand> listingCommand(const std::string& path, std::shared_ptr<List> records) {
    auto command = CommandFactory::makeLsCommand(path);
    auto output = std::make_shared<CommandParameter>();
    output->setFileInfo(std::move(records));
    command->setOutputParameter(output);
    command->setCommandRes(R::kSuccess);
    return command;
}

std::size_t appendToString(char* bytes, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(bytes, size * count);
    return size * count;
}
std::size_t storageOfflineBenchWriteToFile(char* bytes, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file)) * size;
}

struct CurlHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    explicit CurlHandle(const ns::net::HeaderList& list) {
        for (const auto& [name, value] : list) headers = curl_slist_append(headers, (name + ": " + value).c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    }
    ~CurlHandle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
    bool ok() const {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status == 200 || status == 206;
    }
};

// ------------------------------------------------------------------------------------------------

void BM_OfflineListingPeakMemory(benchmark::State& state) {
    StorageOfflineBenchEnvironment& env = storageOfflineBenchEnvironment();
    if (!env.signedIn) {
        state.SkipWithError("the sign-in failed");
        return;
    }
    double bareMiB = 0, clientMiB = 0, cacheMiB = 0, seconds = 0;
    std::uint64_t entries = 0;
    for (auto _ : state) {
        // The floor: the server's answer fetched into memory by libcurl.
        {
            resetPeakRss();
            const std::int64_t before = statusKiB("VmRSS");
            CurlHandle curl(env.headers(kHugeFolder));
            std::string body;
            const std::string url = env.url(kHugeFolder);
            curl_easy_setopt(curl.handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, appendToString);
            curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(curl.handle) != CURLE_OK || !curl.ok()) {
                state.SkipWithError("the bare fetch failed");
                return;
            }
            bareMiB = static_cast<double>(statusKiB("VmHWM") - before) / 1024.0;
        }
        // The client: listing, listing file, records dropped, file read back.
        resetPeakRss();
        const std::int64_t before = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        auto list = std::make_shared<List>();
        if (env.ls(kHugeFolder, list) != R::kSuccess) {
            state.SkipWithError("the listing failed");
            return;
        }
        auto command = listingCommand(kHugeFolder, list);
        list.reset();
        const auto bytes = command->listingFileBytes();
        command.reset();
        if (!bytes || !CloudServiceCommand::writeListingFileFromOffLine(std::string("/CMDFolder/bench"), *bytes)) {
            state.SkipWithError("the listing file was not written");
            return;
        }
        cacheMiB = static_cast<double>(bytes->size()) / 1048576.0;
        const auto back = CloudServiceCommand::read2CmdFromOffLine(std::string("/CMDFolder/bench"));
        entries = back && back->outputParameter() && back->outputParameter()->fileInfo()
                      ? back->outputParameter()->fileInfo()->size()
                      : 0;
        seconds = secondsSince(start);
        clientMiB = static_cast<double>(statusKiB("VmHWM") - before) / 1024.0;
        if (entries < hugeEntries()) {
            state.SkipWithError("the listing read back is short");
            return;
        }
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["peak_rss_growth_MiB"] = clientMiB;
    state.counters["bare_fetch_peak_MiB"] = bareMiB;
    state.counters["cache_file_MiB"] = cacheMiB;
    state.counters["seconds"] = seconds;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_OfflineListingPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

// ------------------------------------------------------------------------------------------------

void BM_ListingToCacheRatio(benchmark::State& state) {
    StorageOfflineBenchEnvironment& env = storageOfflineBenchEnvironment();
    const auto body = env.signedIn ? env.listingBody(kHugeFolder) : std::nullopt;
    if (!body) {
        state.SkipWithError("the listing could not be fetched");
        return;
    }
    const std::string ns = BrandSettings::shared()->protocolNamespace();
    // Both passes read the answer from a file, as the offline listing does.
    const std::string file = (env.dir / "listing.xml").string();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(body->data()), static_cast<std::streamsize>(body->size()));
    }
    std::size_t texts = 0;
    const auto client = [&]() -> std::optional<double> {
        std::optional<double> took;
        {
            auto list = std::make_shared<List>();
            std::optional<ns::Error> error;
            const auto start = std::chrono::steady_clock::now();
            if (RestStorageServiceAdaptor::readFolderListingFile(file, ns, kHugeFolder, true, *list, error) !=
                R::kSuccess)
                return std::nullopt;
            auto command = listingCommand(kHugeFolder, list);
            const auto bytes = command->listingFileBytes();
            if (!bytes || !CloudServiceCommand::writeListingFileFromOffLine(std::string("/CMDFolder/ratio"), *bytes))
                return std::nullopt;
            took = secondsSince(start);
        }
        benchsupport::settleHeap();  // freeing the records is not timed
        return took;
    };
    const auto bare = [&]() -> std::optional<double> {
        const auto start = std::chrono::steady_clock::now();
        if (!benchsupport::bareSaxPass(file, texts)) return std::nullopt;
        const double took = secondsSince(start);
        benchsupport::settleHeap();
        return took;
    };
    benchsupport::Rounds rounds(2);
    for (auto _ : state) {
        if (!bare()) {
            state.SkipWithError("the bare pass failed");
            return;
        }
        if (!client()) {
            state.SkipWithError("the client pass failed");
            return;
        }
        if (!rounds.run(benchsupport::roundsFromEnvironment(),
                        [&](std::size_t which) { return which == 0 ? bare() : client(); })) {
            state.SkipWithError("a pass failed");
            return;
        }
    }
    // Rounds::report gives bare time / client time; the goal is stated as client / bare.
    rounds.report(state, "speed", 0, 1);
    const double speed = state.counters["speed"];
    state.counters["ratio"] = speed > 0 ? 1.0 / speed : 0;
    state.counters["listing_MiB"] = static_cast<double>(body->size()) / 1048576.0;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    benchmark::DoNotOptimize(texts);
}
BENCHMARK(BM_ListingToCacheRatio)->Iterations(1)->Unit(benchmark::kSecond);

// ------------------------------------------------------------------------------------------------

// The small folder's files, as its listing gives them.
std::vector<std::shared_ptr<fileInformation>> smallFiles() {
    auto list = std::make_shared<List>();
    if (storageOfflineBenchEnvironment().ls(kSmallFolder, list) != R::kSuccess) return {};
    std::vector<std::shared_ptr<fileInformation>> files;
    for (const auto& record : *list) {
        if (record->isFile() && record->uk()) files.push_back(record);
    }
    return files;
}

// One file as the offline download fetches it (StorageServiceLogic::downloadFileToFileUseForOffLine
// without the application around it: the engine's offline copy download).
bool clientFetch(const fileInformation& file) {
    const std::string key = *file.uk();
    const auto local = PathLocalStore::getOffLineLocalPath(key);
    if (!local) return false;
    std::shared_ptr<CloudServiceCommand> stored;
    return storageOfflineBenchEnvironment().engine->downloadOffLineCopy(
               *local, key, static_cast<std::int64_t>(file.fileSize()), file.timestamp(), stored) ==
           R::kSuccess;
}

// A thread that runs what it is handed, one job at a time, as the offline engine's batch thread
// runs the folder download (the client's requests then run on that thread, as they do there).
class WorkerThread {
public:
    WorkerThread() : thread_([this] { serve(); }) {}
    ~WorkerThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Runs job on the thread and waits for it.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = std::move(job);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !job_; });
    }

private:
    void serve() {
        ns::net::HttpRequest::setCallingThreadRunsTransfers(true);  // as the batch thread does
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || job_; });
            if (stopping_) return;
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool stopping_ = false;
    std::thread thread_;
};

void BM_OfflineFilesPerSecond(benchmark::State& state) {
    StorageOfflineBenchEnvironment& env = storageOfflineBenchEnvironment();
    const auto files = env.signedIn ? smallFiles() : std::vector<std::shared_ptr<fileInformation>>{};
    if (files.size() < kSmallFiles) {
        state.SkipWithError("the small folder could not be listed");
        return;
    }
    // A download into an empty store, as a first download finds it: what the pass before stored is
    // removed first, untimed (CC_BENCH_OFFLINE_UPDATE=1 keeps it: every file and record then
    // replaces a held one, as an update does).
    const char* updateText = std::getenv("CC_BENCH_OFFLINE_UPDATE");
    const bool update = updateText && std::atoi(updateText) == 1;
    const auto emptied = [&](const fs::path& folder) {
        if (update) return;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
    };
    const auto clientFolder = PathLocalStore::getOffLineLocalPath(*files.front()->uk());
    if (!clientFolder) {
        state.SkipWithError("no offline store");
        return;
    }
    // The offline download runs on the engine's batch thread, never on the main thread.
    WorkerThread batchThread;
    const auto client = [&]() -> std::optional<double> {
        emptied(fs::path(*clientFolder).parent_path());
        std::optional<double> seconds;
        batchThread.run([&] {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& file : files) {
                if (!clientFetch(*file)) return;
            }
            seconds = secondsSince(start);
        });
        return seconds;
    };
    CurlHandle curl(env.headers(*files.front()->uk()));
    curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, storageOfflineBenchWriteToFile);
    const auto floor = [&]() -> std::optional<double> {
        emptied(env.dir / "floor");
        const auto start = std::chrono::steady_clock::now();
        std::size_t i = 0;
        for (const auto& file : files) {
            const std::string target = (env.dir / "floor" / std::to_string(i++)).string();
            std::FILE* out = std::fopen(target.c_str(), "wb");
            if (!out) return std::nullopt;
            const std::string url = env.url(*file->uk());
            curl_easy_setopt(curl.handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, out);
            const bool ok = curl_easy_perform(curl.handle) == CURLE_OK && curl.ok();
            std::fclose(out);
            if (!ok) return std::nullopt;
        }
        return secondsSince(start);
    };
    benchsupport::Rounds rounds(2);
    // One untimed pass of each first: connections and the page cache are warm for both.
    if (!client() || !floor()) {
        state.SkipWithError("a warm-up pass failed");
        return;
    }
    for (auto _ : state) {
        if (!rounds.run(std::min(benchsupport::roundsFromEnvironment(), 5),
                        [&](std::size_t which) { return which == 0 ? floor() : client(); })) {
            state.SkipWithError("a pass failed");
            return;
        }
    }
    rounds.report(state, "ratio", 0, 1);
    state.counters["client_files_per_s"] = rounds.medianThroughput(1, kSmallFiles * benchsupport::kMiB);
    state.counters["floor_files_per_s"] = rounds.medianThroughput(0, kSmallFiles * benchsupport::kMiB);
    state.counters["update"] = update ? 1 : 0;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_OfflineFilesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
