// The offline download against a failing or lying server: a download cut in the middle keeps the
// held copy byte for byte and is fetched again by the next walk and reported by the next check;
// sizes that differ from the listing store nothing; the free-space floor holds before and inside
// a file; a listing that holds its own folder or never ends stops with an alert; entries that
// cannot be local files are passed over and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/offline/FolderJobTestSupport.h"
#include "tools/emulator/StorageEndpoint.h"

namespace offlinetest {
namespace {

constexpr std::size_t kPiece = 1048576;

// Bytes of a file of n pieces and a bit, distinct per version.
std::string bigContent(char version, std::size_t pieces) {
    std::string content(pieces * kPiece + 1234, version);
    for (std::size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>('0' + (i / 4096) % 10);
    return content;
}

class HostileServerTest : public FolderJobTest {
protected:
    void TearDown() override {
        if (server_) {
            server_->endpoint().setLies({});
            server_->server().clearFaults();
        }
        FolderJobTest::TearDown();
    }

    // A done job of the folder, holding its files.
    std::shared_ptr<JobObject> heldJob(const std::string& name) {
        auto job = addJob(name);
        ui::ScreenInspector::clearAlertLog();
        download(job);
        EXPECT_EQ(job->status.load(), kOfflineJobDone);
        EXPECT_EQ(alertsShown(), std::vector<std::string>{});
        dismissAlerts();
        ui::ScreenInspector::clearAlertLog();
        return job;
    }

    std::vector<std::string> updatesFound(const std::shared_ptr<JobObject>& job) {
        OffLineTextList updates;
        OffLineTextList deletes;
        controller()->isOfflineCheckingCancel.store(false);
        EXPECT_TRUE(controller()->getElementFromPathForUpdate(job->folderPath(), *job->data, *job->dataNew2, *job,
                                                             updates, deletes));
        return updates.snapshot();
    }

    // Whether the copy's folder holds anything of the file besides its copy and its record: a
    // side file, a part of the download.
    static bool hasLeftovers(const std::string& key) {
        const auto local = Path::getOffLineLocalPath(key);
        if (!local) return false;
        const std::filesystem::path copy(*local);
        const std::string name = copy.filename().string();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(copy.parent_path(), ignored)) {
            const std::string other = entry.path().filename().string();
            if (other != name && other != name + ".cmd" && other.find(name) != std::string::npos) return true;
        }
        return false;
    }

    std::size_t downloadsOf(const std::string& key) {
        std::size_t n = 0;
        for (const auto& path : fileDownloads()) n += path == key ? 1 : 0;
        return n;
    }
};

TEST_F(HostileServerTest, AnUpdateCutInTheMiddleKeepsTheHeldCopyAndIsFetchedAgain) {
    struct Case {
        const char* name;
        emu::Fault fault;
    };
    std::vector<Case> cases(2);
    cases[0].name = "server error on the second piece";
    cases[0].fault.status = 503;
    cases[1].name = "connection cut inside the second piece";
    cases[1].fault.dropAfterBodyBytes = 1000;
    for (auto& c : cases) {
        c.fault.method = "GET";
        c.fault.skip = 1;
    }
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "Update" + std::to_string(++round);
        const std::string path = "/FILE/" + folder + "/big.bin";
        const std::string v1 = bigContent('a', 3);
        const std::string v2 = bigContent('b', 3);
        tree().addFile(ann(), path, v1);
        const std::string key = keyOf(path);
        auto job = heldJob(folder);
        ASSERT_EQ(heldContent(key), v1);
        // The store's folders are the user's alone.
        const auto folderOfCopy = std::filesystem::path(*Path::getOffLineLocalPath(key)).parent_path();
        EXPECT_EQ(std::filesystem::status(folderOfCopy).permissions(), std::filesystem::perms::owner_all);

        // The file changes on the server and its update fails after the first piece.
        tree().addFile(ann(), path, v2);
        tree().setTimestamp(ann(), path, 1'700'000'000'000 + round);
        server_->server().setFault(key, c.fault);
        download(job);
        server_->server().clearFaults();

        EXPECT_EQ(heldContent(key), v1);  // byte for byte the previous copy
        EXPECT_TRUE(hasCommandFile(key));
        EXPECT_FALSE(hasLeftovers(key));
        // The next check reports the file, and the next download fetches it.
        const auto updates = updatesFound(job);
        EXPECT_TRUE(std::find(updates.begin(), updates.end(), key) != updates.end());
        dismissAlerts();
        server_->server().clearRequests();
        download(job);
        EXPECT_GT(downloadsOf(key), 0u);
        EXPECT_EQ(heldContent(key), v2);
        EXPECT_EQ(job->status.load(), kOfflineJobDone);
        EXPECT_TRUE(updatesFound(job).empty());
    }
}

TEST_F(HostileServerTest, AFirstDownloadThatFailsLeavesNoCopyAndNoRecord) {
    tree().addFile(ann(), "/FILE/First/big.bin", bigContent('a', 2));
    const std::string key = keyOf("/FILE/First/big.bin");
    emu::Fault fault;
    fault.method = "GET";
    fault.status = 503;
    fault.skip = 1;
    server_->server().setFault(key, fault);
    auto job = addJob("First");
    download(job);
    EXPECT_FALSE(heldContent(key));
    EXPECT_FALSE(hasCommandFile(key));
    EXPECT_FALSE(hasLeftovers(key));
    EXPECT_FALSE(job->data->mapEntry(key));
}

// While a file comes, nothing of it is in its folder under any name: a first download shows no
// copy until it is whole, an update shows the held copy and record as they were.
TEST_F(HostileServerTest, AFileTakesItsNameOnlyWhenWhole) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update of a held copy" : "first download");
        const std::string folder = update ? "WholeUpdate" : "WholeFirst";
        const std::string path = "/FILE/" + folder + "/big.bin";
        const std::string v1 = bigContent('a', 5);
        const std::string v2 = bigContent('b', 5);  // six pieces: the floor is asked after the fourth
        std::shared_ptr<JobObject> job;
        if (update) {
            tree().addFile(ann(), path, v1);
            job = heldJob(folder);
            ASSERT_EQ(heldContent(keyOf(path)), v1);
            tree().addFile(ann(), path, v2);
            tree().setTimestamp(ann(), path, 1'700'000'000'777);
        } else {
            tree().addFile(ann(), path, v2);
            job = addJob(folder);
        }
        const std::string key = keyOf(path);
        std::atomic<int> pieces{0};
        server_->server().setRequestListener([&](const emu::Request& request) {
            if (request.path == key) pieces.fetch_add(1);
        });
        // The floor's question inside the file (pieces asked, not all) looks into the folder.
        struct Seen {
            std::optional<std::string> copy;
            bool record = false;
            bool leftovers = false;
        };
        std::vector<Seen> inside;
        OffLineBatchThread::setFreeSpaceSourceForTesting([&] {
            const int asked = pieces.load();
            if (asked > 0 && asked < 6) inside.push_back({heldContent(key), hasCommandFile(key), hasLeftovers(key)});
            return 5000.0;
        });
        download(job);
        server_->server().setRequestListener(nullptr);
        OffLineBatchThread::setFreeSpaceSourceForTesting(nullptr);

        ASSERT_FALSE(inside.empty());
        for (const auto& seen : inside) {
            EXPECT_EQ(seen.copy, update ? std::optional<std::string>(v1) : std::nullopt);
            EXPECT_EQ(seen.record, update);
            EXPECT_FALSE(seen.leftovers);
        }
        EXPECT_EQ(heldContent(key), v2);
        EXPECT_TRUE(hasCommandFile(key));
        EXPECT_FALSE(hasLeftovers(key));
        EXPECT_EQ(job->status.load(), kOfflineJobDone);
    }
}

TEST_F(HostileServerTest, SizesThatDifferFromTheListingStoreNothing) {
    struct Case {
        const char* name;
        std::uint64_t listed;
        std::uint64_t served;
    };
    const std::vector<Case> cases = {
        {"listed 5 bytes, served 8 MiB", 5, 8 * kPiece},
        {"listed 100 bytes, served 21", 100, 21},
        {"listed empty, served 2 MiB", 0, 2 * kPiece},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "Lying" + std::to_string(++round);
        tree().addFile(ann(), "/FILE/" + folder + "/held.txt", "held before");
        tree().addFile(ann(), "/FILE/" + folder + "/new.txt", "first copy");
        const std::string held = keyOf("/FILE/" + folder + "/held.txt");
        const std::string fresh = keyOf("/FILE/" + folder + "/new.txt");
        auto job = heldJob(folder);
        tree().setTimestamp(ann(), "/FILE/" + folder + "/held.txt", 1'700'000'000'000 + round);
        tree().setTimestamp(ann(), "/FILE/" + folder + "/new.txt", 1'700'000'000'000 + round);
        emu::Lies lies;
        for (const auto& key : {held, fresh}) {
            lies.listedSize[key] = c.listed;
            lies.servedSize[key] = c.served;
        }
        server_->endpoint().setLies(lies);
        server_->server().clearRequests();

        download(job);

        EXPECT_EQ(heldContent(held), "held before");
        EXPECT_EQ(heldContent(fresh), "first copy");
        EXPECT_FALSE(hasLeftovers(held));
        EXPECT_LE(downloadsOf(held), 3u);  // never more pieces than the listing allows
        // Both stay on the update list.
        server_->endpoint().setLies({});
        const auto updates = updatesFound(job);
        EXPECT_EQ(std::set<std::string>(updates.begin(), updates.end()).count(held), 1u);
        EXPECT_EQ(std::set<std::string>(updates.begin(), updates.end()).count(fresh), 1u);
    }
}

TEST_F(HostileServerTest, TheFreeSpaceFloorHoldsBeforeAndInsideAFile) {
    // A file listed as larger than the room above the floor is not begun.
    tree().addFile(ann(), "/FILE/Huge/huge.bin", "tiny in truth");
    const std::string huge = keyOf("/FILE/Huge/huge.bin");
    emu::Lies lies;
    lies.listedSize[huge] = 10ULL * 1024 * 1024 * 1024 * 1024;
    lies.servedSize[huge] = emu::Lies::kEndless;
    server_->endpoint().setLies(lies);
    OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 5000.0; });
    auto job = addJob("Huge");
    download(job);
    EXPECT_EQ(downloadsOf(huge), 0u);
    EXPECT_EQ(job->status.load(), kOfflineJobDownloading);
    EXPECT_EQ(job->data->downloadNeedFileCount(), 1u);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_not_enough_capacity2")});
    dismissAlerts();
    server_->endpoint().setLies({});

    // A file whose pieces take the device below the floor is stopped within a few pieces.
    tree().addFile(ann(), "/FILE/Filling/big.bin", bigContent('c', 12));
    const std::string big = keyOf("/FILE/Filling/big.bin");
    std::atomic<int> pieces{0};
    server_->server().setRequestListener([&](const emu::Request& request) {
        if (request.path == big) pieces.fetch_add(1);
    });
    OffLineBatchThread::setFreeSpaceSourceForTesting([&] { return pieces.load() >= 3 ? 1000.0 : 5000.0; });
    ui::ScreenInspector::clearAlertLog();
    auto filling = addJob("Filling");
    download(filling);
    server_->server().setRequestListener(nullptr);
    EXPECT_LE(pieces.load(), 3 + CloudService::kOffLineCopyGuardPieces);
    EXPECT_FALSE(heldContent(big));
    EXPECT_FALSE(hasLeftovers(big));
    EXPECT_EQ(filling->status.load(), kOfflineJobDownloading);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_not_enough_capacity2")});
}

TEST_F(HostileServerTest, AFolderInsideItselfOrWithoutEndStopsTheWalkWithAnAlert) {
    struct Case {
        const char* name;
        std::string folder;
        bool self;
    };
    const std::vector<Case> cases = {{"folder listing itself", "Loop", true}, {"one more level each time", "Deep", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree().addFile(ann(), "/FILE/" + c.folder + "/a.txt", "a");
        emu::Lies lies;
        (c.self ? lies.selfListing : lies.endlessDepth).insert("/FOLDER/" + c.folder);
        server_->endpoint().setLies(lies);
        auto job = addJob(c.folder);
        // A walk that never ends is switched off from outside, so that the test ends either way.
        std::atomic<int> listings{0};
        server_->server().setRequestListener([&](const emu::Request& request) {
            if (request.path.rfind("/FOLDER/" + c.folder, 0) == 0 && listings.fetch_add(1) > 400) job->isDel.store(true);
        });
        server_->server().clearRequests();
        ui::ScreenInspector::clearAlertLog();

        download(job);

        EXPECT_LE(listings.load(), OffLineSetViewController::kMaxWalkDepth + 3);
        EXPECT_EQ(job->status.load(), kOfflineJobInit);
        EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_server_answer_unreadable")});
        dismissAlerts();

        // The update check stops as well and counts as incomplete.
        listings.store(0);
        job->isDel.store(false);
        OffLineTextList updates;
        OffLineTextList deletes;
        controller()->isOfflineCheckingCancel.store(false);
        EXPECT_FALSE(controller()->getElementFromPathForUpdate(job->folderPath(), *job->data, *job->dataNew2, *job,
                                                              updates, deletes));
        EXPECT_LE(listings.load(), OffLineSetViewController::kMaxWalkDepth + 3);
        server_->server().setRequestListener(nullptr);

        // The listings the walk cached are read back at start-up without end.
        auto top = std::make_shared<fileInformation>();
        top->setUk(job->folderPath());
        top->setFileType(1);
        OffLineData rebuilt;
        OffLineSetViewController::getElementALLFromLocalPath(top, rebuilt);
        EXPECT_LE(rebuilt.mapKeys().size(), static_cast<std::size_t>(OffLineSetViewController::kMaxWalkDepth + 2));
        server_->endpoint().setLies({});
    }
}

TEST_F(HostileServerTest, ItemsThatCannotBeLocalFilesArePassedOverAndNamed) {
    tree().addFile(ann(), "/FILE/Mixed/good.txt", "good");
    tree().addFile(ann(), "/FILE/Mixed/dots.txt", "dots");
    tree().addFile(ann(), "/FILE/Mixed/newline.txt", "newline");
    tree().addFolder(ann(), "/FOLDER/Mixed/up");
    const std::string good = keyOf("/FILE/Mixed/good.txt");
    emu::Lies lies;
    lies.listedKey[keyOf("/FILE/Mixed/dots.txt")] = "/FILE/..";
    lies.listedKey[keyOf("/FILE/Mixed/newline.txt")] = "/FILE/a\nb";
    lies.listedKey[keyOf("/FOLDER/Mixed/up")] = "/FOLDER/Mixed/..";
    server_->endpoint().setLies(lies);
    auto job = addJob("Mixed");

    download(job);

    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_EQ(heldContent(good), "good");
    EXPECT_TRUE(alertsShown().empty());
    const auto passed = job->passedOverItems.snapshot();
    EXPECT_EQ(std::set<std::string>(passed.begin(), passed.end()),
              (std::set<std::string>{"/Mixed/dots.txt", "/Mixed/newline.txt", "/Mixed/up"}));
    EXPECT_NE(controller()->getPercentStringFromJob(job).find(ns::localizedFormat("custom_offline_passed_over", 3L)),
              std::string::npos);
}

TEST_F(HostileServerTest, AListingWithControlBytesSaysTheAnswerWasUnreadable) {
    tree().addFile(ann(), "/FILE/Garbled/sub/a.txt", "a");
    emu::Lies lies;
    lies.controlBytes.insert("/FOLDER/Garbled/sub");
    server_->endpoint().setLies(lies);
    auto job = addJob("Garbled");

    download(job);

    EXPECT_EQ(job->status.load(), kOfflineJobInit);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_server_answer_unreadable")});
}

TEST_F(HostileServerTest, TheApplicationsEndStopsADownloadWithASlowListingInFlight) {
    tree().addFile(ann(), "/FILE/Slow/a/x.txt", "x");
    tree().addFile(ann(), "/FILE/Slow/b/y.txt", "y");
    emu::Fault slow;
    slow.method = "GET";
    slow.delaySeconds = 1.0;
    server_->server().setFault("/FOLDER/Slow/a", slow);
    std::atomic<bool> inFlight{false};
    server_->server().setRequestListener([&](const emu::Request& request) {
        if (request.path == "/FOLDER/Slow/a") inFlight.store(true);
    });
    auto job = addJob("Slow");
    auto engine = this->engine();
    engine->isInitOver.store(true);
    controller();
    engine->runBatch();
    ns::NotificationCenter::defaultCenter().post(
        JobObject::kStartDownloadNotification, controller().get(),
        ns::Value::dictionary({{"filepath", ns::Value("Slow")}, {"uk", ns::Value("/FOLDER/Slow")}}));
    ASSERT_TRUE(pumpUntil([&] { return inFlight.load(); }, 20));

    controller()->cancelAndJoinWork();
    engine->shutDown();

    // The walk stopped at its next folder and nothing of the engine runs any more.
    const auto requestsAtEnd = server_->server().requests().size();
    pumpUntil([] { return false; }, 1.5);
    EXPECT_EQ(server_->server().requests().size(), requestsAtEnd);
    EXPECT_TRUE(requestsTo("/FOLDER/Slow/b").empty());
    EXPECT_TRUE(fileDownloads().empty());
    EXPECT_NE(job->status.load(), kOfflineJobDone);
    EXPECT_FALSE(controller()->isOfflineDownloading.load());
}

}  // namespace
}  // namespace offlinetest
