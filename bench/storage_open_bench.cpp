// Opening files through the facade's dispatcher, against the emulator on loopback (in this
// process, HTTP, signed in as ann of ACME); the openers' screens are the recording stand-ins,
// presented on a plain screen that stands for the split view.
//
// BM_OpenDocumentRatio: a 64 MiB document (".xlsx": the row that fetches the file into a work
// file, then makes the document viewer) opened by StorageServiceLogic::openFile up to the stand-in
// being made, against downloadFileToFile of the same record alone (the download into a work
// file the dispatcher itself calls), in interleaved rounds: "ratio" = dispatcher time / download
// time (goal at most 1.05). CC_BENCH_OPEN_MIB sets another size. Each run writes the file into
// the page cache and the untimed step after it removes it; single rounds under load spread from a
// quarter to three times each other on both sides alike, so this ratio takes 41 rounds
// (CC_BENCH_ROUNDS still sets them) and reports the middle half of the rounds with its median.
//
// BM_OpenMemoRatio: a memo of 100,000 characters (".txt": the memory download, the text decoded,
// the limit checked, the memo editor made) opened by openFile, against the bare memory download
// (downloadFileToMemory) plus stringFromTextData and a plain count of the text's UTF-16 units (the
// limit is part of opening a memo: a bare program that opens one counts them too): "ratio" (goal
// at most 1.1), 41 rounds (a round is about a millisecond a side, and single rounds under load
// spread widely).
//
// The download cache is off, so that every round downloads. The stand-in is made before openFile
// returns; its presentation (a block on the main queue), the dismissal and the removal of the
// downloaded files are not timed. Both ratios report the median milliseconds of both sides and
// load_avg_1m, with the spread of the middle half of the rounds (ratio_p25, ratio_p75);
// CC_BENCH_ROUNDS sets the rounds (41 for both).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "bench/BenchSupport.h"
#include "bench/DataLayerBenchSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "tools/emulator/FolderTree.h"

namespace {

using Kind = OpenerScreenKind;

// The split view the openers present on: a plain screen as the root of a key window.
class HostDelegate : public AppDelegateShared {
public:
    std::shared_ptr<ui::ViewController> split = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return split; }
    std::shared_ptr<ui::ViewController> openerRightTabBarController() const override { return split; }
};

struct StorageOpenBenchScene {
    StorageOpenBenchScene() : host(std::make_shared<HostDelegate>()), layer(host) {
        if (!layer.ready()) return;
        // The download cache off: every round downloads the file (with the cache, an unchanged
        // file opened again is a 304 answer and its body taken from the cache).
        if (auto record = commonAppDelegate::configDefine()) record->setCacheOn(0);
        layer.manager->initCloudService();
        signedIn = StorageServiceLogic::commonLogin(false) == 1;
        window = std::make_shared<ui::Window>();
        window->setRootViewController(host->split);
        window->makeKeyAndVisible();
        host->setWindow(window);
        OpenerScreens::resetAll();
    }

    // A file of ann's tree and its record as a listing gives it.
    std::shared_ptr<fileInformation> addFile(const std::string& name, const std::string& content) {
        const std::string uk = "/FILE/bench/" + name;
        layer.tree().addFile({"ACME", "ann"}, uk, content);
        auto info = std::make_shared<fileInformation>();
        info->setUk(uk);
        info->setFullPath("bench/" + name);
        info->setDisplayName(name);
        info->setFileType(fileInformation::kFileTypeFile);
        info->setFileSize(content.size());
        info->setOwner(std::string("ann"));
        info->setOwnername(std::string("Ann"));
        info->setCanEdit(1);
        StorageServiceLogic::setFileType(info);
        return info;
    }

    // After an opening: the stand-in presented and dismissed, the files it left removed.
    void settle() {
        // The presentation is a block on the main queue.
        for (int i = 0; i < 5; ++i) ns::RunLoop::main().runOnce(0.01);
        ui::ScreenInspector::settle();
        if (auto presented = host->split->presentedViewController()) presented->dismissViewController(false);
        ui::ScreenInspector::settle();
        if (auto settings = layer.settings) {
            if (auto local = settings->localPathOfCurrentFile()) ns::FileManager::removeItem(*local);
            settings->setLocalPathOfCurrentFile(std::nullopt);
        }
    }

    std::shared_ptr<HostDelegate> host;
    benchsupport::SignedInDataLayer layer;
    bool signedIn = false;
    std::shared_ptr<ui::Window> window;
};

StorageOpenBenchScene* scene(benchmark::State& state) {
    static StorageOpenBenchScene* shared = new StorageOpenBenchScene();  // lives for the program
    if (!shared->signedIn) {
        state.SkipWithError("the signed-in data layer could not be set up");
        return nullptr;
    }
    return shared;
}

// The dispatcher made exactly one screen, of this kind.
bool madeOne(Kind kind) {
    const auto made = OpenerScreens::takeMade();
    return made.size() == 1 && made.front().kind == kind;
}

void BM_OpenDocumentRatio(benchmark::State& state) {
    StorageOpenBenchScene* s = scene(state);
    if (!s) return;
    const std::uint64_t bytes = benchsupport::sizeFromEnvironment("CC_BENCH_OPEN_MIB", 64);
    std::string content(bytes, '\0');
    std::uint32_t x = 7;
    for (auto& c : content) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    auto info = s->addFile("big.xlsx", content);
    content = std::string();
    benchsupport::runTimeRatio(
        state, "open",
        [&] {
            StorageServiceLogic::openFile(info, nullptr, false, nullptr);
            return madeOne(Kind::DocViewController);
        },
        [&] {
            auto response = StorageServiceLogic::downloadFileToFile(info, nullptr, [](bool) {});
            return response && response->res() == 1;
        },
        [s] { s->settle(); }, 41);
    state.counters["MiB"] = static_cast<double>(bytes) / benchsupport::kMiB;
}
BENCHMARK(BM_OpenDocumentRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenMemoRatio(benchmark::State& state) {
    StorageOpenBenchScene* s = scene(state);
    if (!s) return;
    // 100,000 UTF-16 units: lines of Japanese and Latin text (the limit exactly).
    const std::string line = "会議メモ: 来週の予定を確認する。Check the plan.\n";
    const std::size_t lineUnits = ns::utf16Length(line);
    std::string text;
    std::size_t units = 0;
    while (units + lineUnits <= StorageServiceLogic::kMemoTextLimit) {
        text += line;
        units += lineUnits;
    }
    text += std::string(StorageServiceLogic::kMemoTextLimit - units, 'x');
    auto info = s->addFile("minutes.txt", text);
    benchsupport::runTimeRatio(
        state, "open",
        [&] {
            StorageServiceLogic::openFile(info, nullptr, false, nullptr);
            return madeOne(Kind::MemoEditViewController);
        },
        [&] {
            std::optional<std::string> decoded;
            std::size_t memoUnits = 0;
            StorageServiceLogic::downloadFileToMemory(info, [&](std::shared_ptr<const ns::Data> data) {
                if (data) decoded = stringFromTextData(*data);
                // UTF-16 units of the decoded (valid) UTF-8: one per byte that starts a
                // character, one more per four-byte character.
                if (decoded) {
                    for (const char c : *decoded) {
                        const auto byte = static_cast<unsigned char>(c);
                        memoUnits += ((byte & 0xC0) != 0x80 ? 1 : 0) + (byte >= 0xF0 ? 1 : 0);
                    }
                }
            });
            return decoded && decoded->size() == text.size() && memoUnits == StorageServiceLogic::kMemoTextLimit;
        },
        [s] { s->settle(); }, 41);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_OpenMemoRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
