// A folder of 100,000 entries opened in the browser, against the emulator on loopback (HTTP) in a
// child process of its own (so that the resident size measured is the client's alone), signed in
// as ann of ACME. "/FOLDER/Huge" lists generated small files (emu::Lies::bulkFiles; about 1 KB of
// XML per entry, 91.7 MiB for 100,000); CC_BENCH_BROWSER_ENTRIES sets another count.
//
// BM_BrowserHugeFolderTap: the folder tab's browser (list display, a window laid out) at its
// "FOLDER" layer; a tap on "Huge" as the list display makes it (selectEntryAtRow: the listing
// request, the answer read as a stream into records, the layer made, sorted and shown) and the
// window's layout pass, which puts the first rows on screen. In interleaved rounds against the
// floor: a bare libcurl fetch of the same answer into a file and one bare libxml2 reader pass over
// it (every node visited, every text read), nothing kept.
//   "first_rows_s"   the tap until the first rows are laid out (median; goal under 2 s)
//   "listing_s"      of that, the data layer's listing alone (getFolderInfo of the folder entry),
//                    timed in the same round; the rest is the browser's own main-thread work
//   "floor_s"        the bare fetch and reader pass (median); "ratio" = first_rows_s / floor_s
//   "peak_rss_growth_MiB"  the growth of the peak resident size over the first tap (goal under
//                    256 MiB), with the layer of the last tap still held; "held_MiB" what the
//                    shown layer keeps resident after the tap
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/xmlreader.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBrowserHugeFolder = "/FOLDER/Huge";

std::uint64_t browserHugeEntries() {
    const char* text = std::getenv("CC_BENCH_BROWSER_ENTRIES");
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? static_cast<std::uint64_t>(n) : 100000;
}

int browserBenchRounds() {
    const char* text = std::getenv("CC_BENCH_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 5;
}

// The emulator in a child process (made before this process starts a thread; it ends when the
// pipe from this process closes), and the data layer signed in as ann against it.
struct BrowserBenchEnvironment {
    fs::path dir;
    pid_t serverProcess = -1;
    int keepAlive = -1;
    int port = 0;
    std::shared_ptr<AppDelegateShared> delegate;
    std::shared_ptr<OemConfig> config;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<CalendarDataManager> manager;
    bool signedIn = false;

    BrowserBenchEnvironment() {
        char pattern[] = "/tmp/cc-browser-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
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
        auto defaults = ns::UserDefaults::standardUserDefaults();
        for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey})
            defaults->setObject(ns::Value("127.0.0.1"), key);
        for (const char* key : {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey})
            defaults->setObject(ns::Value(std::to_string(port)), key);

        delegate = std::make_shared<AppDelegateShared>();
        commonAppDelegate::setObject(delegate);
        config = std::make_shared<OemConfig>();
        config->setUseHttps(false);
        delegate->setConfig(config);
        settings = std::make_shared<Settings>();
        delegate->setSettings(settings);
        manager = CalendarDataManager::create();
        delegate->setCalDataManger(manager);
        auto record = commonAppDelegate::configDefine();
        if (!record) return;
        record->setCompanyCode(std::string("ACME"));
        record->setUserName(std::string("ann"));
        record->setUserPass(std::string("pw-1"));
        record->setDeviceID(std::string("dev-1"));
        signedIn = StorageServiceLogic::commonLogin(false) == 1;
    }
    ~BrowserBenchEnvironment() {
        manager.reset();
        settings.reset();
        commonAppDelegate::setObject(nullptr);
        delegate.reset();
        if (keepAlive >= 0) ::close(keepAlive);
        if (serverProcess > 0) ::waitpid(serverProcess, nullptr, 0);
        ::unsetenv(BrandSettings::kEnvironmentVariable);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    [[noreturn]] void runServer(int portOut, int alive) {
        emu::Options options = benchsupport::serverOptions((dir / "emu").string(), emu::TestCertificates{}, false);
        options.accountsFile = (dir / "accounts.json").string();
        emu::Server server(options);
        emu::StorageService service(server, emu::Brand::loadDefault());
        emu::StorageEndpoint endpoint(server, service);
        endpoint.tree().addFolder({"ACME", "ann"}, kBrowserHugeFolder);
        emu::Lies lies;
        lies.bulkFiles[kBrowserHugeFolder] = browserHugeEntries();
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

int browserBenchReadPiece(void* file, char* buffer, int length) {
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(file)));
}

// The floor: the answer fetched into a file by one libcurl GET, then one bare reader pass over it.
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

    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    xmlTextReaderPtr reader = xmlReaderForIO(browserBenchReadPiece, nullptr, in, nullptr, nullptr,
                                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) {
        std::fclose(in);
        return false;
    }
    int r;
    while ((r = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_TEXT) {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            if (value) texts += value[0] != 0;
        }
    }
    xmlFreeTextReader(reader);
    std::fclose(in);
    return r == 0;
}

std::int64_t browserRowOf(const FinderViewController& browser, std::int64_t layer, const std::string& name) {
    const auto& table = browser.fileInfoTable();
    if (layer < 0 || layer >= static_cast<std::int64_t>(table.size())) return -1;
    const auto& entries = table[static_cast<std::size_t>(layer)];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && entries[i]->displayName().value_or("") == name) return static_cast<std::int64_t>(i);
    return -1;
}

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
    double peakMiB = -1, heldMiB = 0;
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
            browser->selectEntryAtRow(root);
            benchsupport::settleHeap();
            const std::int64_t before = benchsupport::statusKiB("VmRSS");
            benchsupport::resetPeakRss();
            const auto start = std::chrono::steady_clock::now();
            browser->selectEntryAtRow(huge);
            window->layoutIfNeeded();
            firstRows.push_back(benchsupport::secondsSince(start));
            if (peakMiB < 0) peakMiB = static_cast<double>(benchsupport::statusKiB("VmHWM") - before) / 1024.0;
            heldMiB = static_cast<double>(benchsupport::statusKiB("VmRSS") - before) / 1024.0;
            shown = browser->fileInfoTable().size() > 2 ? browser->fileInfoTable()[2].size() : 0;
            if (auto list = browser->listView()) visible = list->visibleCells().size();

            const auto floorStart = std::chrono::steady_clock::now();
            if (sent.empty() || !bareFetchAndRead(env, url, sent, texts)) {
                state.SkipWithError("the bare fetch and reader pass failed");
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
    state.counters["floor_s"] = benchsupport::median(floor);
    state.counters["ratio"] = benchsupport::median(ratios);
    state.counters["peak_rss_growth_MiB"] = peakMiB;
    state.counters["held_MiB"] = heldMiB;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_BrowserHugeFolderTap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
