// A folder of 100,000 entries opened in the browser, against the emulator on loopback (HTTP) in a
// child process of its own (so that the resident size measured is the client's alone), signed in
// as ann of ACME. "/FOLDER/Huge" lists generated small files (emu::Lies::bulkFiles; about 1 KB of
// XML per entry, 91.7 MiB for 100,000); CC_BENCH_BROWSER_ENTRIES sets another count.
//
// BM_BrowserHugeFolderTap: the folder tab's browser (list display, a window laid out) at its
// "FOLDER" layer; a tap on "Huge" as the list display makes it (selectEntryAtRow: the listing
// request, the answer read as a stream into records, the layer made, sorted and shown) and the
// window's layout pass, which puts the first rows on screen. In interleaved rounds against the
// floor: a bare libcurl fetch of the same answer into a file and one bare libxml2 SAX pass over
// it (the push parser the client's reader uses, every element and text handed over), nothing kept.
//   "first_rows_s"   the tap until the first rows are laid out (median; goal under 2 s)
//   "listing_s"      the data layer's listing alone (getFolderInfo of the folder entry, on this
//                    thread), timed in the same round
//   "main_busy_max_ms"  the longest time the main run loop served nothing during a tap: a probe
//                    thread queues a block on it every 10 ms and times how late it runs
//   "floor_s"        the bare fetch and SAX pass (median); "ratio" = first_rows_s / floor_s
//   "peak_rss_growth_MiB"  the growth of the peak resident size over the first tap (goal under
//                    256 MiB), with the layer of the last tap still held; "held_MiB" what the
//                    shown layer keeps resident after the tap
//
// BM_OfflineHugeFolderDownloadAndCheck: the same server's "/FOLDER/Offline", whose listing names
// CC_BENCH_OFFLINE_ENTRIES small files (default 100,000), taken offline as the offline settings
// screen does it: the job list refreshed, the folder's job downloaded (the listing, the walk, every
// file fetched and its record saved: OffLineBatchThread::runFolderDownload), then one update check
// (OffLineSetViewController's check of the switched-on jobs against the server).
//   "process_peak_rss_MiB"  the process's own peak resident size over the whole run, from its
//                    start (goal under 256 MiB); "start_rss_MiB" the resident size before the
//                    download, "held_after_download_MiB" what the download left resident when the
//                    check starts
//   "download_peak_rss_growth_MiB", "check_peak_rss_growth_MiB"  each step's growth of the peak
//                    resident size
//   "download_s", "check_s", "files_held"; "download_load_avg_1m", "check_load_avg_1m" the
//                    machine's 1-minute load at the end of each step; a step that has not ended within
//   CC_BENCH_OFFLINE_LIMIT_S (default 1200) seconds is reported with "timed_out" = 1
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "Classes/offline/OfflineEventObject.h"
#include "Classes/offline/OfflineModule.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "bench/BenchSupport.h"
#include "bench/DataLayerBenchSupport.h"
#include "bench/XmlReaderFloor.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBrowserHugeFolder = "/FOLDER/Huge";
constexpr const char* kOfflineFolderName = "Offline";
constexpr const char* kOfflineFolder = "/FOLDER/Offline";

std::uint64_t offlineFolderEntries() { return benchsupport::countFromEnvironment("CC_BENCH_OFFLINE_ENTRIES", 100000); }

double offlineStepLimitSeconds() {
    return static_cast<double>(benchsupport::countFromEnvironment("CC_BENCH_OFFLINE_LIMIT_S", 1200));
}

std::uint64_t browserHugeEntries() { return benchsupport::countFromEnvironment("CC_BENCH_BROWSER_ENTRIES", 100000); }

int browserBenchRounds() { return static_cast<int>(benchsupport::countFromEnvironment("CC_BENCH_ROUNDS", 5)); }

// The emulator in a child process (made before this process starts a thread; it ends when the
// pipe from this process closes), and the data layer signed in as ann against it.
struct BrowserBenchEnvironment {
    benchsupport::TempFolder folder{"browser-bench"};
    fs::path dir = folder.path();
    pid_t serverProcess = -1;
    int keepAlive = -1;
    int port = 0;
    std::shared_ptr<AppDelegateShared> delegate;
    std::shared_ptr<OemConfig> config;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<CalendarDataManager> manager;
    bool signedIn = false;

    BrowserBenchEnvironment() {
        if (dir.empty()) return;
        fs::create_directories(dir / "emu");
        fs::create_directories(dir / "home");
        std::ofstream(dir / "accounts.json")
            << R"({"companies": [{"code": "ACME", "users": [{"id": "ann", "password": "pw-1", "name": "Ann"}]}]})";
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
        ns::UserDefaults::resetStandardUserDefaults();
        ns::ProtectedStore::resetDefaultStore();
        ::setenv(BrandSettings::kEnvironmentVariable,
                 (std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json").c_str(), 1);
        if (!BrandSettings::reload()->loaded()) return;
        OfflineModule::install();
        delegate = std::make_shared<AppDelegateShared>();
        signedIn = benchsupport::signInAsAnn(port, delegate, config, settings, manager);
    }
    ~BrowserBenchEnvironment() {
        manager.reset();
        settings.reset();
        commonAppDelegate::setObject(nullptr);
        delegate.reset();
        if (keepAlive >= 0) ::close(keepAlive);
        if (serverProcess > 0) ::waitpid(serverProcess, nullptr, 0);
        ::unsetenv(BrandSettings::kEnvironmentVariable);
    }

    [[noreturn]] void runServer(int portOut, int alive) {
        emu::Options options = benchsupport::serverOptions((dir / "emu").string(), emu::TestCertificates{}, false);
        options.accountsFile = (dir / "accounts.json").string();
        emu::Server server(options);
        emu::StorageService service(server, emu::Brand::loadDefault());
        emu::StorageEndpoint endpoint(server, service);
        endpoint.tree().addFolder({"ACME", "ann"}, kBrowserHugeFolder);
        endpoint.tree().addFolder({"ACME", "ann"}, kOfflineFolder);
        emu::Lies lies;
        lies.bulkFiles[kBrowserHugeFolder] = browserHugeEntries();
        lies.bulkFiles[kOfflineFolder] = offlineFolderEntries();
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
};

BrowserBenchEnvironment& browserEnvironment() {
    static BrowserBenchEnvironment env;
    return env;
}

std::size_t browserBenchWriteToFile(char* bytes, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file)) * size;
}

// The floor: the answer fetched into a file by one libcurl GET, then one bare SAX pass over it.
bool bareFetchAndRead(const BrowserBenchEnvironment& env, const std::string& url, const ns::net::HeaderList& sent,
                       std::size_t& texts) {
    const std::string file = (env.dir / "answer.xml").string();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : sent) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &browserBenchWriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fclose(out);
    if (code != CURLE_OK || status != 200) return false;

    return benchsupport::bareSaxPass(file, texts);
}

std::int64_t browserRowOf(const FinderViewController& browser, std::int64_t layer, const std::string& name) {
    const auto& table = browser.fileInfoTable();
    if (layer < 0 || layer >= static_cast<std::int64_t>(table.size())) return -1;
    const auto& entries = table[static_cast<std::size_t>(layer)];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && entries[i]->displayName().value_or("") == name) return static_cast<std::int64_t>(i);
    return -1;
}

// Queues a block on the main run loop every 10 ms from a thread of its own and keeps the longest
// time one waited to run: how long the main thread went without serving its run loop.
class MainLoopProbe {
public:
    MainLoopProbe()
        : thread_([this] {
              while (!stop_.load()) {
                  auto served = std::make_shared<std::atomic<bool>>(false);
                  const auto queued = std::chrono::steady_clock::now();
                  ns::RunLoop::main().perform([served] { served->store(true); });
                  while (!served->load()) std::this_thread::sleep_for(std::chrono::microseconds(500));
                  longest_ = std::max(longest_, benchsupport::secondsSince(queued) * 1000.0);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              ended_.store(true);
          }) {}
    // Stops the probe (serving the main run loop until its last block ran); the longest wait in ms.
    double finish() {
        stop_.store(true);
        while (!ended_.load()) ns::RunLoop::main().runOnce(0.01);
        thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    double longest_ = 0;  // written by the probe thread, read after it ended
    std::thread thread_;
};

void BM_BrowserHugeFolderTap(benchmark::State& state) {
    BrowserBenchEnvironment& env = browserEnvironment();
    if (!env.signedIn) {
        state.SkipWithError("the sign-in failed");
        return;
    }
    auto window = std::make_shared<ui::Window>();
    auto browser = std::make_shared<ShareViewController>();
    window->setRootViewController(browser);
    window->makeKeyAndVisible();
    browser->view();
    ui::ScreenInspector::settle();
    const std::int64_t root = browserRowOf(*browser, 0, ns::localizedString("folder_name_myfolder2"));
    if (root < 0) {
        state.SkipWithError("no personal folder at the first layer");
        return;
    }
    browser->selectEntryAtRow(root);
    const std::int64_t huge = browserRowOf(*browser, 1, "Huge");
    if (huge < 0) {
        state.SkipWithError("no folder Huge listed");
        return;
    }
    auto folder = browser->fileAtLayer(1, huge);
    // The floor sends the headers the client sends with a listing.
    ns::net::HeaderList sent;
    std::string url;
    auto engine = commonAppDelegate::cloudSrv();
    if (auto adaptor = std::dynamic_pointer_cast<RestStorageServiceAdaptor>(engine ? engine->storage() : nullptr)) {
        auto request = adaptor->newRequest(adaptor->storageUrl(kBrowserHugeFolder));
        adaptor->makeHeader(*request, std::string("folder"));
        sent = request->requestHeaders();
        url = adaptor->storageUrl(kBrowserHugeFolder);
    }

    std::vector<double> firstRows, listing, floor, ratios;
    double peakMiB = -1, heldMiB = 0, mainBusy = 0;
    std::size_t shown = 0, texts = 0, visible = 0;
    for (auto _ : state) {
        for (int round = 0; round < browserBenchRounds(); ++round) {
            // The data layer's listing alone, then the whole tap, then the floor.
            {
                StorageServiceLogic::FileInfoList scratch;
                const auto start = std::chrono::steady_clock::now();
                StorageServiceLogic::getFolderInfo(folder, scratch);
                listing.push_back(benchsupport::secondsSince(start));
            }
            benchsupport::settleHeap();
            // Back at the "FOLDER" layer, the shown layer of the last round dropped.
            browser->updateFileDataForSelectLayer(0, root, true, false);
            browser->refreshView(browser->currentLayer());
            benchsupport::settleHeap();
            const std::int64_t before = benchsupport::statusKiB("VmRSS");
            benchsupport::resetPeakRss();
            MainLoopProbe probe;
            const auto start = std::chrono::steady_clock::now();
            browser->selectEntryAtRow(huge);
            window->layoutIfNeeded();
            firstRows.push_back(benchsupport::secondsSince(start));
            mainBusy = std::max(mainBusy, probe.finish());
            if (peakMiB < 0) peakMiB = static_cast<double>(benchsupport::statusKiB("VmHWM") - before) / 1024.0;
            heldMiB = static_cast<double>(benchsupport::statusKiB("VmRSS") - before) / 1024.0;
            shown = browser->fileInfoTable().size() > 2 ? browser->fileInfoTable()[2].size() : 0;
            if (auto list = browser->listView()) visible = list->visibleCells().size();

            const auto floorStart = std::chrono::steady_clock::now();
            if (sent.empty() || !bareFetchAndRead(env, url, sent, texts)) {
                state.SkipWithError("the bare fetch and SAX pass failed");
                return;
            }
            floor.push_back(benchsupport::secondsSince(floorStart));
            benchsupport::settleHeap();
            ratios.push_back(firstRows.back() / floor.back());
        }
    }
    if (shown != browserHugeEntries()) {
        state.SkipWithError(("the browser showed " + std::to_string(shown) + " entries").c_str());
        return;
    }
    state.counters["entries"] = static_cast<double>(shown);
    state.counters["visible_rows"] = static_cast<double>(visible);
    state.counters["first_rows_s"] = benchsupport::median(firstRows);
    state.counters["first_rows_s_max"] = *std::max_element(firstRows.begin(), firstRows.end());
    state.counters["listing_s"] = benchsupport::median(listing);
    state.counters["main_busy_max_ms"] = mainBusy;
    state.counters["floor_s"] = benchsupport::median(floor);
    state.counters["ratio"] = benchsupport::median(ratios);
    state.counters["peak_rss_growth_MiB"] = peakMiB;
    state.counters["held_MiB"] = heldMiB;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_BrowserHugeFolderTap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Runs the main run loop until done() holds or the limit passes; answers done().
bool offlineBenchPump(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        ns::RunLoop::current().runUntil(ns::now() + 0.01);
    }
    return true;
}

void BM_OfflineHugeFolderDownloadAndCheck(benchmark::State& state) {
    BrowserBenchEnvironment& env = browserEnvironment();
    if (!env.signedIn) {
        state.SkipWithError("the sign-in failed");
        return;
    }
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    env.delegate->setWindow(window);
    auto engine = std::dynamic_pointer_cast<OffLineBatchThread>(env.manager->makeOfflineThreadIfMissing());
    auto controller = OffLineSetViewController::create();
    if (!engine || !controller) {
        state.SkipWithError("no offline engine");
        return;
    }
    const double limit = offlineStepLimitSeconds();
    // The process's own peak resident size over the whole run: the kernel's peak before the first
    // step's reset and at the end of each step (each step starts its peak at the resident size it
    // starts from).
    std::int64_t processPeakKiB = benchsupport::statusKiB("VmHWM");
    std::int64_t startKiB = benchsupport::statusKiB("VmRSS"), heldAfterDownloadKiB = 0;
    double downloadMiB = 0, checkMiB = 0, downloadSeconds = 0, checkSeconds = 0, downloadLoad = 0, checkLoad = 0;
    bool timedOut = false;
    std::size_t held = 0;
    for (auto _ : state) {
        // The job list follows the top-level folders; the folder's job is switched on.
        controller->isOfflineCheckingCancel.store(false);
        if (!controller->refreshNewFolderList()) {
            state.SkipWithError("the job list could not be refreshed");
            return;
        }
        std::shared_ptr<JobObject> job;
        for (const auto& candidate : engine->targetListCopy())
            if (candidate->folderName() == kOfflineFolderName &&
                candidate->folderType.load() == JobObject::kFolderTypeMyFolder)
                job = candidate;
        if (!job) {
            state.SkipWithError("no job for the folder");
            return;
        }
        job->isDel.store(false);
        engine->isInitOver.store(true);

        benchsupport::settleHeap();
        std::int64_t before = benchsupport::statusKiB("VmRSS");
        benchsupport::resetPeakRss();
        auto start = std::chrono::steady_clock::now();
        // As the batch thread runs a start event of a job in status 0; here on this thread, which
        // serves the main run loop while the download waits for it.
        engine->runFolderDownload(
            job,
            std::make_shared<OfflineEventObject>(
                kOfflineEventStartDownload, controller.get(),
                ns::Value::dictionary({{"filepath", ns::Value(job->folderName())}, {"uk", ns::Value(job->folderPath())}})),
            job->status.load(), "-[OffLineBatchThread onInit:OfflineEvent:]");
        downloadSeconds = benchsupport::secondsSince(start);
        processPeakKiB = std::max(processPeakKiB, benchsupport::statusKiB("VmHWM"));
        downloadMiB = static_cast<double>(benchsupport::statusKiB("VmHWM") - before) / 1024.0;
        downloadLoad = benchsupport::loadAverage();
        held = job->rightFilesArray.size();
        if (job->status.load() != kOfflineJobDone) {
            state.SkipWithError(("the download did not end done; files held " + std::to_string(held)).c_str());
            return;
        }

        // One update check of the switched-on jobs, in a new activation.
        benchsupport::settleHeap();
        before = benchsupport::statusKiB("VmRSS");
        heldAfterDownloadKiB = before - startKiB;
        benchsupport::resetPeakRss();
        start = std::chrono::steady_clock::now();
        env.delegate->setActiveDate(ns::Date::now());
        controller->startUpdateALLDataThread();
        std::atomic<bool> ended{false};
        std::thread waiter([&] {
            controller->waitForBackgroundWork();
            ended.store(true);
        });
        timedOut = !offlineBenchPump([&] { return ended.load(); }, limit);
        if (timedOut) controller->updateALLDataCancel();
        waiter.join();
        checkSeconds = benchsupport::secondsSince(start);
        processPeakKiB = std::max(processPeakKiB, benchsupport::statusKiB("VmHWM"));
        checkMiB = static_cast<double>(benchsupport::statusKiB("VmHWM") - before) / 1024.0;
        checkLoad = benchsupport::loadAverage();
    }
    state.counters["entries"] = static_cast<double>(offlineFolderEntries());
    state.counters["files_held"] = static_cast<double>(held);
    state.counters["download_s"] = downloadSeconds;
    state.counters["download_peak_rss_growth_MiB"] = downloadMiB;
    state.counters["check_s"] = checkSeconds;
    state.counters["check_peak_rss_growth_MiB"] = checkMiB;
    state.counters["process_peak_rss_MiB"] = static_cast<double>(processPeakKiB) / 1024.0;
    state.counters["start_rss_MiB"] = static_cast<double>(startKiB) / 1024.0;
    state.counters["held_after_download_MiB"] = static_cast<double>(heldAfterDownloadKiB) / 1024.0;
    state.counters["timed_out"] = timedOut ? 1 : 0;
    state.counters["download_load_avg_1m"] = downloadLoad;
    state.counters["check_load_avg_1m"] = checkLoad;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    engine->stopBatch();
    engine->joinBatch();
    env.delegate->setWindow(nullptr);
}
BENCHMARK(BM_OfflineHugeFolderDownloadAndCheck)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
