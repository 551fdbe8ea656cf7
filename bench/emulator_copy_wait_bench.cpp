// Others' waits during large copies: one user starts N copies at once of a folder of 2,000 files
// (CC_BENCH_COPY_FILES sets another count) inside the emulator on loopback, while another user lists
// her own folder again and again until the last copy is answered. Reported per N (20 and 50):
//   wait_max_s     the longest wait of one of her listings (the figure to keep low)
//   wait_median_s  the median wait
//   listings       how many listings she had answered meanwhile
//   copies_s       from the first copy sent to the last answered
// Every copy is checked whole at the end (the benchmark fails otherwise).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "tests/emulator/RawClient.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace fs = std::filesystem;

const emu::UserRef kCopyWaitCopier{"DEMO", "demo"};
const emu::UserRef kCopyWaitLister{"DEMO", "alice"};
constexpr double kCopyWaitAnswer = 3600.0;  // a copy is awaited for up to an hour

struct CopyWaitWorld {
    CopyWaitWorld() : dir(fs::temp_directory_path() / ("emu-copy-wait-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "accounts.json") << R"({"companies": [{"code": "DEMO", "users": [
            {"id": "demo", "password": "p1", "name": "Demo User"},
            {"id": "alice", "password": "p2", "name": "Alice Example"}]}]})";
        emu::Options options;
        options.dataDir = dir.string();
        options.keepRequestLog = false;
        server = std::make_unique<emu::Server>(options);
        service = std::make_unique<emu::StorageService>(
            *server, emu::Brand::loadDefault());
        storage = std::make_unique<emu::StorageEndpoint>(*server, *service);
    }
    ~CopyWaitWorld() {
        server->stop();
        storage.reset();
        service.reset();
        server.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string authorization(const emu::UserRef& user) const {
        return service->account(user.companyCode, user.userId)->ids.authorization();
    }

    std::optional<emutest::RawResponse> ask(const emu::UserRef& user, const std::string& method, const std::string& target,
                                            const std::string& extraHeader = "") const {
        emutest::RawClient client(server->port());
        client.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + authorization(user) +
                    "\r\n" + extraHeader + "\r\n");
        return client.read(true, kCopyWaitAnswer);
    }

    fs::path dir;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::StorageEndpoint> storage;
};

void BM_OthersWaitDuringCopies(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    const auto files = benchsupport::countFromEnvironment("CC_BENCH_COPY_FILES", 2000);
    for (auto _ : state) {
        state.PauseTiming();
        CopyWaitWorld world;
        for (std::uint64_t i = 0; i < files; ++i)
            world.storage->tree().addFile(kCopyWaitCopier, "/FILE/big/f" + std::to_string(i) + ".txt",
                                          std::string(1024, static_cast<char>('a' + i % 26)));
        world.storage->tree().addFile(kCopyWaitLister, "/FILE/mine.txt", "alice's own");
        world.storage->tree().flushIndex();
        world.server->start();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        std::atomic<int> left{copies};
        std::atomic<int> failed{0};
        std::vector<std::thread> copiers;
        for (int i = 0; i < copies; ++i) {
            copiers.emplace_back([&, i] {
                const auto answer = world.ask(kCopyWaitCopier, "PUT", "/FOLDER/copy-" + std::to_string(i),
                                              "x-qvr-copy-src: /FOLDER/big\r\n");
                if (!answer || answer->status != 200) ++failed;
                --left;
            });
        }
        std::vector<double> waits;
        while (left.load() > 0) {
            const auto asked = std::chrono::steady_clock::now();
            const auto listing = world.ask(kCopyWaitLister, "GET", "/FOLDER");
            if (!listing || listing->status != 200 || listing->body.find("mine.txt") == std::string::npos) ++failed;
            waits.push_back(benchsupport::secondsSince(asked));
        }
        for (auto& copier : copiers) copier.join();
        const double total = benchsupport::secondsSince(start);

        state.PauseTiming();
        for (int i = 0; i < copies; ++i) {
            if (world.storage->tree().listing(kCopyWaitCopier, "/FOLDER/copy-" + std::to_string(i)).size() != files)
                ++failed;
        }
        if (failed.load() != 0) state.SkipWithError("a copy or a listing failed");
        state.counters["wait_max_s"] = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
        state.counters["wait_median_s"] = waits.empty() ? 0 : benchsupport::median(waits);
        state.counters["listings"] = static_cast<double>(waits.size());
        state.counters["copies_s"] = total;
        state.counters["load_avg_1m"] = benchsupport::loadAverage();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OthersWaitDuringCopies)->Arg(20)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
