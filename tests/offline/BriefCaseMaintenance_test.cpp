// The briefcase maintenance against the emulator: an unchanged file costs one lookup, a changed
// or missing body is fetched again, files moved or deleted on the server leave the briefcase, low
// space stops the update with one alert, the files of a shared folder withdrawn from offline use
// go at the next update check, and emptying the briefcase asks first.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "tests/offline/FolderJobTestSupport.h"
#include "tests/offline/OfflineHeldFiles.h"

namespace offlinetest {
namespace {

// Exercises the offline engine, its controller and the storage logic together against an emulated
// server tree. A test places files on the server, copies them into the briefcase with
// addToBriefCase, changes the server or the device, and then runs an update. It judges the result
// by three things: the engine's briefcase list, the bodies on the device, and the requests the
// server logged. The request log also holds what filling the briefcase cost, so it is cleared just
// before the update wherever requests are counted.
class BriefCaseMaintenanceTest : public FolderJobTest {
protected:
    // The base fixture comes first, because the settings record and the free-space source are
    // changed on top of it. The engine and the controller are called for their effect alone, after
    // the settings are in place.
    void SetUp() override {
        FolderJobTest::SetUp();
        auto record = commonAppDelegate::configDefine();
        record->setDisableOfflineBriefCase(false);
        record->setEnableOfflineBriefCase(true);
        // A fixed figure keeps the real disk out of the results. It lies well above 1023.9, the
        // value with which the low-space test stops the update.
        OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 4096.0; });
        engine();
        controller();
    }

    std::shared_ptr<BriefCaseList> briefCase() { return engine()->arrayBriefCase(); }

    // Puts the server file into the briefcase with its body, as the file browser does.
    std::shared_ptr<fileInformation> addToBriefCase(const std::string& path) {
        // Filled in by the lookup, where 1 is the expected result. Without a record the helper
        // returns null after noting the failure, so callers assert on the result before using it.
        std::shared_ptr<fileInformation> info;
        EXPECT_EQ(StorageServiceLogic::getObjectRealFile(keyOf(path), info), 1) << path;
        if (!info) return nullptr;
        // Saving the information puts a record into the list, and the body is then saved through
        // that record. It is therefore looked up again by uk, and the list's own object is what
        // the caller gets.
        StorageServiceLogic::saveToBriefCaseFileInfo(info, briefCase());
        auto record = recordOf(info->uk().value_or(""));
        EXPECT_TRUE(record) << path;
        if (record) {
            EXPECT_EQ(StorageServiceLogic::saveToBriefCase(record, false, briefCase()), 1) << path;
        }
        return record;
    }
    // Returns the first match as the list's own object, not a copy, so tests can compare pointers.
    // A record without a uk matches nothing, and null means the file is not in the briefcase.
    std::shared_ptr<fileInformation> recordOf(const std::string& uk) {
        for (const auto& record : briefCase()->snapshot()) {
            if (record->uk() == uk) return record;
        }
        return nullptr;
    }
    // Names come in list order, and a record without a name still counts, as an empty string.
    std::vector<std::string> displayNames() {
        std::vector<std::string> names;
        for (const auto& record : briefCase()->snapshot()) names.push_back(record->displayName().value_or(""));
        return names;
    }
    // The body of a briefcase file, when on the device.
    static std::optional<std::string> body(const std::string& uk) {
        const auto local = Path::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath(uk));
        if (!local) return std::nullopt;
        const auto bytes = ns::FileManager::readFile(*local);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    // Only the tail is compared, since a stored body may have other bytes in front of the content.
    // For "alpha" the last 5 bytes are checked. The size test must come first: with a shorter body
    // the subtraction would wrap round and compare would throw.
    static bool bodyEndsWith(const std::string& uk, const std::string& content) {
        const auto bytes = body(uk);
        return bytes && bytes->size() >= content.size() &&
               bytes->compare(bytes->size() - content.size(), content.size(), content) == 0;
    }

    // One briefcase update queued as the screen queues it, waited for.
    void runUpdate() {
        controller()->doUpdateALLBriefCaseFile2();
        // The marker is queued behind the update, so on a queue that runs its blocks in order it
        // is set only after the update has ended. The main queue is pumped while waiting and
        // drained afterwards, so that work the update left there is done before the checks.
        std::atomic<bool> done{false};
        engine()->queueBriefCase()->async([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done.load(); }, 60));
        drainMain();
    }
    // Lookups of own and of shared files are added together; body downloads are checked separately
    // through fileDownloads.
    std::size_t lookups() { return requestsTo("/OBJECT/").size() + requestsTo("/SHAREOBJECT/").size(); }
};

TEST_F(BriefCaseMaintenanceTest, AnUnchangedFileCostsOneLookupAndNothingElse) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "alpha");
    auto record = addToBriefCase("/FILE/docs/a.txt");
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->isBriefCaseFileDownloaded());
    server_->server().clearRequests();

    runUpdate();
    EXPECT_EQ(lookups(), 1u);
    EXPECT_TRUE(fileDownloads().empty());
    // The same object, not merely an equal one: an unchanged file keeps its record.
    EXPECT_EQ(recordOf(record->uk().value()), record);
    EXPECT_TRUE(bodyEndsWith(record->uk().value(), "alpha"));
    EXPECT_FALSE(engine()->isBriefCaseDownloading());
    EXPECT_FALSE(commonAppDelegate::configDefine()->isOfflineBriefCaseDownloading());
}

TEST_F(BriefCaseMaintenanceTest, AChangedFileOrAMissingBodyIsFetchedAgainUnderItsName) {
    struct Case {
        const char* name;
        bool changedOnServer;  // else the body is not on the device (an interrupted download)
        std::string content;
    };
    const std::vector<Case> cases = {{"changed on the server", true, "alpha v2"},
                                     {"body not on the device", false, "alpha"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree().addFile(ann(), "/FILE/docs/a.txt", "alpha");
        auto record = addToBriefCase("/FILE/docs/a.txt");
        ASSERT_TRUE(record);
        const std::string uk = record->uk().value();
        const std::string name = record->displayName().value();
        // The update check's record of the file.
        auto online = record->copy();
        // A copy, so the online record is a separate object from the briefcase's. The timestamp
        // comparison further down then shows that the update reached both.
        engine()->arrayBriefCaseOnline()->replace({online});

        if (c.changedOnServer) {
            const auto before = tree().find(ann(), "/FILE/docs/a.txt");
            tree().addFile(ann(), "/FILE/docs/a.txt", "alpha v2");
            // The new time is set explicitly, 60000 ms after the old one, so the change does not
            // depend on how fast the test runs.
            ASSERT_TRUE(tree().setTimestamp(ann(), "/FILE/docs/a.txt", before->timestampMs + 60000));
        } else {
            // The file and the record's flag go together, so that both say the body is absent
            // while the server's version stays the same.
            Path::deleteFile(Path::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath(uk)).value());
            record->setIsBriefCaseFileDownloaded(false);
        }
        server_->server().clearRequests();
        runUpdate();

        auto fresh = recordOf(uk);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->displayName(), name);
        EXPECT_TRUE(fresh->isBriefCaseFileDownloaded());
        EXPECT_EQ(fresh->timestamp(), std::to_string(tree().find(ann(), "/FILE/docs/a.txt")->timestampMs));
        EXPECT_EQ(online->timestamp(), fresh->timestamp());
        EXPECT_EQ(fileDownloads().size(), 1u);
        EXPECT_TRUE(bodyEndsWith(uk, c.content));
        EXPECT_EQ(briefCase()->snapshot().size(), 1u);
        // The next case adds the same path again and expects a single record, so it has to start
        // from an empty briefcase.
        StorageServiceLogic::deleteALLBriefCase();
    }
}

TEST_F(BriefCaseMaintenanceTest, FilesMovedOrDeletedOnTheServerLeaveTheBriefCase) {
    tree().addFile(ann(), "/FILE/docs/moved.txt", "m");
    tree().addFile(ann(), "/FILE/docs/deleted.txt", "d");
    tree().addFile(ann(), "/FILE/docs/kept.txt", "k");
    auto moved = addToBriefCase("/FILE/docs/moved.txt");
    auto deleted = addToBriefCase("/FILE/docs/deleted.txt");
    auto kept = addToBriefCase("/FILE/docs/kept.txt");
    ASSERT_TRUE(moved && deleted && kept);
    // Planted so that the count of 0 after the update proves a removal rather than thumbnails that
    // were never there.
    HeldFile movedThumbs(moved->uk().value());
    movedThumbs.plant();

    tree().addFolder(ann(), "/FOLDER/archive");
    ASSERT_EQ(tree().move(ann(), "/FILE/docs/moved.txt", "/FOLDER/archive/moved.txt", false, std::nullopt),
              emu::TreeError::None);
    ASSERT_EQ(tree().remove(ann(), "/FILE/docs/deleted.txt", {}), emu::TreeError::None);
    // The first removal leaves the file in the trash folder; this second one takes it from there,
    // so it is gone from the server and not just moved.
    ASSERT_EQ(tree().remove(ann(), "/FILE/.Trash./deleted.txt", {}), emu::TreeError::None);
    runUpdate();

    EXPECT_EQ(displayNames(), std::vector<std::string>{"kept.txt"});
    EXPECT_FALSE(body(moved->uk().value()));
    EXPECT_FALSE(body(deleted->uk().value()));
    EXPECT_EQ(movedThumbs.thumbnailCount(), 0);
    EXPECT_TRUE(bodyEndsWith(kept->uk().value(), "k"));
    // The index on the device says the same.
    auto reread = std::make_shared<OffLineBatchThread>();
    // A second engine shares no list with the first, so its single record has to come from what
    // was saved.
    EXPECT_EQ(reread->arrayBriefCase()->snapshot().size(), 1u);
}

TEST_F(BriefCaseMaintenanceTest, LowSpaceStopsTheUpdateWithOneAlertUntilItIsDismissed) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "alpha");
    auto record = addToBriefCase("/FILE/docs/a.txt");
    ASSERT_TRUE(record);
    OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 1023.9; });
    server_->server().clearRequests();

    runUpdate();
    // The second run meets the flag still raised by the first, so it stops as well but adds no
    // alert.
    runUpdate();
    EXPECT_EQ(lookups(), 0u);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_not_enough_capacity2")});
    EXPECT_TRUE(engine()->flag_offline_not_enough_capacity2.load());
    EXPECT_EQ(briefCase()->snapshot().size(), 1u);
    EXPECT_FALSE(engine()->isBriefCaseDownloading());

    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    EXPECT_FALSE(engine()->flag_offline_not_enough_capacity2.load());
    // Space is still short, so once the flag is lowered the next update alerts again: one alert
    // from before and one now make 2.
    runUpdate();
    EXPECT_EQ(alertsShown().size(), 2u);
}

TEST_F(BriefCaseMaintenanceTest, TheCheckDropsTheFilesOfASharedFolderWithdrawnFromOfflineUse) {
    tree().addFile(ann(), "/SHAREFILE/Team/t.txt", "t");
    tree().addFile(ann(), "/SHAREFILE/Team/deep/u.txt", "u");
    // Two near misses: a shared folder whose name merely begins with "Team", and an own folder
    // with exactly that name. Matching on a bare prefix or on the name alone would drop them too.
    tree().addFile(ann(), "/SHAREFILE/Teamwork/w.txt", "w");
    tree().addFile(ann(), "/FILE/Team/mine.txt", "mine");
    auto t = addToBriefCase("/SHAREFILE/Team/t.txt");
    auto u = addToBriefCase("/SHAREFILE/Team/deep/u.txt");
    ASSERT_TRUE(t && u && addToBriefCase("/SHAREFILE/Teamwork/w.txt") && addToBriefCase("/FILE/Team/mine.txt"));
    ASSERT_TRUE(tree().updateAttributes(ann(), "/SHAREFOLDER/Team", [](emu::NodeAttributes& a) { a.offlineFlag = 0; }));

    auto client = commonAppDelegate::cloudSrv();
    client->storage()->config()->setDisableOfflineShareFolder(1);
    delegate_->setActiveDate(ns::Date::now().addingTimeInterval(-60));
    controller()->startUpdateALLDataThread();
    // The check runs in the background, so the lists and bodies may be read only after it has
    // finished.
    controller()->waitForBackgroundWork();

    // The remaining files keep the order in which they were added.
    EXPECT_EQ(displayNames(), (std::vector<std::string>{"w.txt", "mine.txt"}));
    EXPECT_FALSE(body(t->uk().value()));
    EXPECT_FALSE(body(u->uk().value()));
    // The online list holds the server's record of every remaining file.
    EXPECT_EQ(engine()->arrayBriefCaseOnline()->snapshot().size(), 2u);
}

TEST_F(BriefCaseMaintenanceTest, EmptyingTheBriefCaseAsksAndNoKeepsEveryFile) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "alpha");
    auto record = addToBriefCase("/FILE/docs/a.txt");
    ASSERT_TRUE(record);

    controller()->doClickBriefCaseDelete();
    // Lets the alert come up before it is read. The click itself deletes nothing; the answer
    // decides.
    ui::ScreenInspector::settle();
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, text("offline_briefcase_delete_all_confirmation"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_no")));
    EXPECT_EQ(briefCase()->snapshot().size(), 1u);
    EXPECT_TRUE(bodyEndsWith(record->uk().value(), "alpha"));

    // The first answer ended that question, so the deletion has to be asked for anew. Yes must
    // remove both the records and the bodies.
    controller()->doClickBriefCaseDelete();
    ui::ScreenInspector::settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_yes")));
    EXPECT_TRUE(briefCase()->snapshot().empty());
    EXPECT_FALSE(body(record->uk().value()));
}

}  // namespace
}  // namespace offlinetest
