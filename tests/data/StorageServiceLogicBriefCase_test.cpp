// The facade's briefcase against the emulator: adding files to the offline engine's briefcase list,
// fetching their bodies, the index, emptying; the reachability of offline folders; and the entry
// that an opened offline file adds to the offline access log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/OffLineStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "tests/data/FacadeServerTest.h"
#include "tests/data/OfflineEngineDoubles.h"

namespace {

using offlinedoubles::RecordingOfflineEngine;
using offlinedoubles::RecordingOfflineLog;

// Drives the briefcase functions of the storage facade against the emulator, with a recording
// engine and a recording log in the places of the real ones. A typical test builds a file record,
// passes it to the facade with the engine's list, and compares places that have to agree: the list
// in memory, the index file and the body file in the offline store. The hooks that supply the log
// are installed before the base set-up, and the engine is handed over after it, once the manager
// exists. Two switches in the configuration record decide whether adding and fetching do anything.
std::shared_ptr<fileInformation> fileRecord(const std::string& uk, const std::string& name,
                                            const std::string& fullPath) {
    auto info = std::make_shared<fileInformation>();
    info->setUk(uk);
    info->setDisplayName(name);
    info->setFullPath(fullPath);
    info->setFileType(fileInformation::kFileTypeFile);
    return info;
}

// Goes from the key to its place in the briefcase store and from there to the local file. Empty
// text stands for a key that has no local path, and callers looping over odd keys have to check
// for it.
std::string bodyPath(const std::string& uk) {
    return Path::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath(uk)).value_or("");
}

// The index lies under the same briefcase root as the bodies, so removing that folder removes
// both.
std::string indexPath() {
    return Path::getOffLineLocalPath(std::string("/BRIEFCASE/BriefCase"), std::string("cmd")).value_or("");
}

// A missing or unreadable file gives empty text. A comparison with known content therefore fails
// both when the file was changed and when it was deleted.
std::string contents(const std::string& path) {
    const auto data = ns::FileManager::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// The folder is made first, because a test may write a body before anything has been downloaded
// there. A failed assertion leaves only this helper; the calling test is marked as failed but goes
// on.
void writeFile(const std::string& path, const std::string& bytes) {
    PathLocalStore::createIfNotExistDir(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(ns::FileManager::writeFile(path, std::string_view(bytes), false));
}

class StorageServiceLogicBriefCaseTest : public datatest::FacadeServerTest {
protected:
    void SetUp() override {
        log_ = std::make_shared<RecordingOfflineLog>();
        OfflineEngineHooks hooks;
        // The hook keeps its own reference and hands out the same log on every call, so the
        // entries written through the manager are the ones the test reads.
        hooks.makeLog = [log = log_] { return log; };
        OfflineEngineHooks::install(hooks);
        datatest::FacadeServerTest::SetUp();
        manager_->setOfflineThread(engine_);
        setBriefCaseOn(true);
    }
    void TearDown() override {
        // The engine is detached while the manager is still there, before the base tear-down, and
        // the hooks are emptied last. The check covers a set-up that stopped before the manager
        // was made.
        if (manager_) manager_->setOfflineThread(nullptr);
        datatest::FacadeServerTest::TearDown();
        OfflineEngineHooks::install({});
    }
    // The two switches are set to opposite values together, because either one alone can turn the
    // briefcase off, as the policy test below shows.
    static void setBriefCaseOn(bool on) {
        auto record = commonAppDelegate::configDefine();
        record->setDisableOfflineBriefCase(!on);
        record->setEnableOfflineBriefCase(on);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : engine_->arrayBriefCase()->snapshot()) out.push_back(e->displayName().value_or(""));
        return out;
    }
    // The records of the index file as the engine reads them back.
    static std::vector<std::shared_ptr<fileInformation>> readIndex() {
        // A missing index and an unreadable one both give an empty list, the same as an index
        // without entries. Tests therefore check the size before they take an element.
        const auto data = ns::FileManager::readFile(indexPath());
        if (!data) return {};
        auto reader = ns::KeyedUnarchiver::forReadingWithData(*data);
        if (!reader) return {};
        return reader->decodeArrayOfObjectsOfClass<fileInformation>(ns::kArchiveRootKey);
    }

    // Made together with the fixture, so it exists before SetUp runs and can be handed to the
    // manager there.
    std::shared_ptr<RecordingOfflineEngine> engine_ = std::make_shared<RecordingOfflineEngine>();
    std::shared_ptr<RecordingOfflineLog> log_;
};

TEST_F(StorageServiceLogicBriefCaseTest, AddedFilesGetUniqueNamesAndTheIndexFollows) {
    const auto given = fileRecord("/FILE/A", "report.pdf", "/docs/report.pdf");
    StorageServiceLogic::saveToBriefCaseFileInfo(given, engine_->arrayBriefCase());
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/B", "report.pdf", "/x/report.pdf"), engine_->arrayBriefCase());
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/C", "report.pdf", "/y/report.pdf"), engine_->arrayBriefCase());
    // Three different keys share one file name. The first keeps it, and each later one gets the
    // next number in front of the extension: (1) for the second, (2) for the third. The folders
    // differ, but only the display name counts, since the briefcase is a flat list.
    EXPECT_EQ(names(), (std::vector<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf"}));
    // The list holds copies; the caller's record is unchanged.
    EXPECT_NE(engine_->arrayBriefCase()->snapshot()[0], given);
    EXPECT_FALSE(given->isBriefCaseFile());
    EXPECT_EQ(given->fullPath(), "/docs/report.pdf");

    // No test step saves the index, so finding three records here shows that adding a file writes
    // it as well.
    const auto index = readIndex();
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[1]->uk(), "/FILE/B");
    EXPECT_EQ(index[2]->displayName(), "report (2).pdf");
    EXPECT_TRUE(index[0]->isBriefCaseFile());
}

TEST_F(StorageServiceLogicBriefCaseTest, SameFileAgainReplacesItsEntryAndBodyAndKeepsItsName) {
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/A", "plan.doc", "/plan.doc"), engine_->arrayBriefCase());
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/B", "other.doc", "/other.doc"), engine_->arrayBriefCase());
    writeFile(bodyPath("/FILE/A"), "old body");
    writeFile(bodyPath("/FILE/B"), "kept");

    // The key decides what counts as the same file. The old entry is taken out and the new one
    // goes to the end, so the order becomes B, A. The entry keeps its former display name plan.doc
    // but takes the new full path. The stored body of A is deleted, while that of B must survive.
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/A", "plan-renamed.doc", "/plan-renamed.doc"),
                                                 engine_->arrayBriefCase());
    EXPECT_EQ(names(), (std::vector<std::string>{"other.doc", "plan.doc"}));
    EXPECT_EQ(engine_->arrayBriefCase()->snapshot()[1]->fullPath(), "FOLDER/plan-renamed.doc");
    EXPECT_FALSE(ns::FileManager::fileExists(bodyPath("/FILE/A")));
    EXPECT_TRUE(ns::FileManager::fileExists(bodyPath("/FILE/B")));
    EXPECT_EQ(readIndex().size(), 2u);
}

TEST_F(StorageServiceLogicBriefCaseTest, RecordsAreMarkedAndTheirFullPathGoesUnderTheirRoot) {
    struct Case {
        std::string uk;
        std::string fullPath;
        std::string stored;
    };
    // The root is chosen by the key: /FILE/ leads to FOLDER and /SHAREFILE/ to SHAREFOLDER. The
    // path is put below it with a single slash, so a/b.doc and /a/c.doc become FOLDER/a/b.doc and
    // FOLDER/a/c.doc. A path that already starts with its root is left alone; otherwise it would
    // become FOLDER/FOLDER/a/d.doc.
    const std::vector<Case> cases = {
        {"/FILE/1", "a/b.doc", "FOLDER/a/b.doc"},
        {"/FILE/2", "/a/c.doc", "FOLDER/a/c.doc"},
        {"/FILE/3", "FOLDER/a/d.doc", "FOLDER/a/d.doc"},
        {"/SHAREFILE/4", "/Sales/e.doc", "SHAREFOLDER/Sales/e.doc"},
        {"/SHAREFILE/5", "SHAREFOLDER/Sales/f.doc", "SHAREFOLDER/Sales/f.doc"},
    };
    for (const auto& c : cases) {
        StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord(c.uk, c.uk.substr(c.uk.rfind('/') + 1), c.fullPath),
                                                     engine_->arrayBriefCase());
    }
    const auto items = engine_->arrayBriefCase()->snapshot();
    // The loop below pairs entries and cases by position, so it must not run when an entry is
    // missing.
    ASSERT_EQ(items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(items[i]->fullPath(), cases[i].stored) << cases[i].uk;
        EXPECT_TRUE(items[i]->isOffLineMode());
        EXPECT_TRUE(items[i]->isBriefCaseFile());
    }
}

TEST_F(StorageServiceLogicBriefCaseTest, IndexIsWrittenOnlyForTheEnginesListAndWhileTheBriefCaseIsOn) {
    // This list is of the right type but is not the engine's own. Adding to it changes it in
    // memory, from one entry to two, yet the index must not appear, or it would describe a list
    // the engine does not hold.
    auto other = std::make_shared<BriefCaseList>(BriefCaseList::Items{fileRecord("/FILE/A", "a.pdf", "/a.pdf")});
    StorageServiceLogic::saveToBriefCaseLocal(other);
    EXPECT_FALSE(ns::FileManager::fileExists(indexPath()));
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/B", "b.pdf", "/b.pdf"), other);
    EXPECT_EQ(other->snapshot().size(), 2u);
    EXPECT_FALSE(ns::FileManager::fileExists(indexPath()));

    setBriefCaseOn(false);
    // The file does exist on the server, so the result 0 and the absence of requests come from the
    // switch and not from a failed lookup.
    const auto node = tree().addFile(ann(), "/FILE/docs/a.pdf", "%PDF");
    auto info = fileRecord(node.key, "a.pdf", "/docs/a.pdf");
    StorageServiceLogic::saveToBriefCaseFileInfo(info, engine_->arrayBriefCase());
    EXPECT_TRUE(engine_->arrayBriefCase()->empty());
    EXPECT_EQ(StorageServiceLogic::saveToBriefCase(info, false, engine_->arrayBriefCase()), 0);
    EXPECT_TRUE(requestsTo("/FILE/").empty());
    StorageServiceLogic::saveToBriefCaseLocal(engine_->arrayBriefCase());
    EXPECT_FALSE(ns::FileManager::fileExists(indexPath()));
}

TEST_F(StorageServiceLogicBriefCaseTest, BodyIsFetchedAsAnOfflineCopyAndTheEntryMarked) {
    const std::string bytes = "%PDF-1.4 briefcase body";
    const auto node = tree().addFile(ann(), "/FILE/docs/a.pdf", bytes);
    auto info = fileRecord(node.key, "a.pdf", "/docs/a.pdf");
    info->setFileSize(bytes.size());
    StorageServiceLogic::saveToBriefCaseFileInfo(info, engine_->arrayBriefCase());

    // The list holds a copy of the record, so a finished download has to be marked in two places:
    // the record passed in and the entry in the list. Both are checked.
    EXPECT_EQ(StorageServiceLogic::saveToBriefCase(info, false, engine_->arrayBriefCase()), 1);
    EXPECT_TRUE(info->isBriefCaseFileDownloaded());
    EXPECT_TRUE(engine_->arrayBriefCase()->snapshot()[0]->isBriefCaseFileDownloaded());
    // The body lies where the opening of a briefcase record looks for it.
    auto entry = engine_->arrayBriefCase()->snapshot()[0];
    const auto local = StorageServiceLogic::getPathFromOffLineBriefCase(entry);
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, bodyPath(node.key));
    const auto stored = ns::FileManager::readFile(*local);
    ASSERT_TRUE(stored);
    // The stored file is a header of fixed size followed by the server's bytes. Reading the body
    // means skipping that header, as the next comparison does.
    ASSERT_EQ(stored->size(), CloudServiceCommand::kOffLineHeaderSize + bytes.size());
    EXPECT_EQ(std::string(stored->begin() + CloudServiceCommand::kOffLineHeaderSize, stored->end()), bytes);
    // The index has to be written again after the download; otherwise the entry would come back as
    // not downloaded the next time it is read.
    const auto index = readIndex();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_TRUE(index[0]->isBriefCaseFileDownloaded());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

TEST_F(StorageServiceLogicBriefCaseTest, FailedBodyDownloadAlertsAndDeletesTheBodyWhereTheTableSays) {
    // One row of the expected outcome: the server's status, the code the fetch returns, the
    // localization key of the alert's title, and whether the stored body goes.
    struct Case {
        int status;
        std::int64_t result;
        std::string title;
        bool bodyDeleted;
    };
    // Answers 410 and 404 remove the stored body, while 500 keeps it. Each has its own result code
    // and its own title.
    const std::vector<Case> cases = {
        {410, 22, "message_sharefolder_gone", true},
        {404, 9, "alert", true},
        {500, 19, "warning", false},
    };
    const auto node = tree().addFile(ann(), "/FILE/docs/a.pdf", "%PDF");
    for (const auto& c : cases) {
        auto info = fileRecord(node.key, "a.pdf", "/docs/a.pdf");
        StorageServiceLogic::saveToBriefCaseFileInfo(info, engine_->arrayBriefCase());
        // The body is written after the entry has been added, because adding a key that is already
        // in the list deletes its body. From the second row on, the other order would leave no
        // file, and the check for a kept body would fail at 500.
        writeFile(bodyPath(node.key), "stale");
        // Alerts pile up across rows, so they are cleared to let the check below expect exactly
        // one title.
        NeighbourServices::clearRecordedAlerts();
        server_->server().setFault(node.key, emu::Fault{.status = c.status, .method = "GET"});
        EXPECT_EQ(StorageServiceLogic::saveToBriefCase(info, false, engine_->arrayBriefCase()), c.result) << c.status;
        EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString(c.title)}) << c.status;
        EXPECT_EQ(ns::FileManager::fileExists(bodyPath(node.key)), !c.bodyDeleted) << c.status;
        EXPECT_FALSE(info->isBriefCaseFileDownloaded());
        EXPECT_FALSE(engine_->arrayBriefCase()->snapshot()[0]->isBriefCaseFileDownloaded());
        server_->server().clearFaults();
    }
}

TEST_F(StorageServiceLogicBriefCaseTest, HostileKeyPathsNeverReachFilesOutsideTheBriefcase) {
    // Files a key path could climb to: beside the offline store, in it beside the briefcase, and
    // in the briefcase's parent folder of the personal tree.
    const std::string documents = Path::documentDirectory();
    const std::string offline = *Path::getOffLineLocalPath(std::string("/victim.txt"));
    // The paths sit at different depths, so a key that climbs one, two or three levels meets a
    // file that would show the damage.
    const std::vector<std::string> victims = {
        documents + "/victim.txt",
        offline,
        *Path::getOffLineLocalPath(std::string("/FILE/victim.txt")),
        *Path::getOffLineLocalPath(std::string("/BRIEFCASE.txt")),
    };
    for (const auto& v : victims) writeFile(v, "keep me");

    // The keys vary how a path could leave its folder: parent steps in the middle or at the end, a
    // single dot, no root, an empty part, percent encoding, backslashes and an embedded zero byte.
    // The last one is built with an explicit length, because a plain literal would end at its zero
    // byte; sizeof also counts the closing zero, hence the minus one.
    const std::vector<std::string> keys = {
        "/FILE/../victim.txt",
        "/FILE/../../victim.txt",
        "/FILE/../../../victim.txt",
        "/SHAREFILE/a/../../../victim.txt",
        "/FILE/..",
        "/FILE/a/..",
        "/SHAREFILE/.",
        "../victim.txt",
        "..",
        "/FILE//victim.txt",
        "/FILE/%2e%2e/victim.txt",
        "/FILE/a\\..\\..\\victim.txt",
        std::string("/FILE/a\0/../../victim.txt", sizeof("/FILE/a\0/../../victim.txt") - 1),
    };
    // Each key goes through adding, adding again and fetching, because each of these steps turns
    // the key into a file path of its own accord. The return value of the fetch does not matter
    // here, only what happens to the files.
    for (const auto& key : keys) {
        const auto node = fileRecord(key, "victim.txt", "/victim.txt");
        StorageServiceLogic::saveToBriefCaseFileInfo(node, engine_->arrayBriefCase());
        // Added again: the old body of the same key is deleted.
        StorageServiceLogic::saveToBriefCaseFileInfo(node, engine_->arrayBriefCase());
        NeighbourServices::clearRecordedAlerts();
        // Fetching the body fails on the server (or never starts) and may delete what was stored.
        StorageServiceLogic::saveToBriefCase(node, false, engine_->arrayBriefCase());
        if (const auto body = bodyPath(key); !body.empty()) {
            // The slash at the end is part of the rule. Without it, BRIEFCASE.txt beside the
            // folder, one of the files guarded here, would also count as lying inside.
            EXPECT_TRUE(body.starts_with(*Path::getOffLineLocalPath(std::string("/BRIEFCASE")) + "/")) << key;
        }
        for (const auto& v : victims) {
            EXPECT_EQ(contents(v), "keep me") << key << " touched " << v;
        }
    }
    // The entries with odd keys that were accepted are still in the list, so emptying the
    // briefcase has to handle them too, including the thumbnail paths built from their keys.
    StorageServiceLogic::deleteALLBriefCase();
    for (const auto& v : victims) EXPECT_EQ(contents(v), "keep me") << v;
}

TEST_F(StorageServiceLogicBriefCaseTest, DeletingAllEmptiesBothListsThumbnailsAndTheStoreWhateverThePolicy) {
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/A", "a.pdf", "/a.pdf"), engine_->arrayBriefCase());
    StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/SHAREFILE/B", "b.pdf", "/S/b.pdf"), engine_->arrayBriefCase());
    // The online list is separate from the one that adding fills, so it gets an entry directly;
    // otherwise its being empty afterwards would prove nothing.
    engine_->arrayBriefCaseOnline()->replace({fileRecord("/FILE/A", "a.pdf", "/a.pdf")});
    writeFile(bodyPath("/FILE/A"), "a");
    std::vector<std::string> thumbnails;
    for (const std::string uk : {"/FILE/A", "/SHAREFILE/B"}) {
        // Thumbnails are stored per key and size, which makes six files for two keys and three
        // sizes. All of them have to go.
        for (const std::int64_t size : {50, 150, 400}) {
            thumbnails.push_back(PathLocalStore::fullPathOfTempFile(StorageServiceLogic::offlineThumbnailPath(uk, size),
                                                                    std::string("image")));
            writeFile(thumbnails.back(), "jpg");
        }
    }
    // This key is in neither list. Its thumbnail has to stay, which shows that the deletion goes
    // by the listed keys and does not clear the image folder as a whole.
    const std::string unrelated =
        PathLocalStore::fullPathOfTempFile(StorageServiceLogic::offlineThumbnailPath("/FILE/Z", 50), std::string("image"));
    writeFile(unrelated, "jpg");
    // The index has to exist at this point, or its absence after the deletion would say nothing.
    ASSERT_TRUE(ns::FileManager::fileExists(indexPath()));

    // Adding and saving do nothing while the briefcase is off, but deleting must still work then;
    // otherwise the files would stay behind once the company has switched the briefcase off.
    setBriefCaseOn(false);
    StorageServiceLogic::deleteALLBriefCase();
    EXPECT_TRUE(engine_->arrayBriefCase()->empty());
    EXPECT_TRUE(engine_->arrayBriefCaseOnline()->empty());
    for (const auto& t : thumbnails) EXPECT_FALSE(ns::FileManager::fileExists(t)) << t;
    EXPECT_TRUE(ns::FileManager::fileExists(unrelated));
    EXPECT_FALSE(ns::FileManager::fileExists(*Path::getOffLineLocalPath(std::string("/BRIEFCASE"))));
}

TEST_F(StorageServiceLogicBriefCaseTest, ServerSwitchingTheBriefcaseOffEmptiesItAndTheServedStore) {
    // Each policy row empties the briefcase only when its change switches the briefcase off.
    struct PolicyCase {
        const char* notification;
        const char* key;
        const char* value;
        bool empties;
    };
    // The first two rows post the value the record already holds, so the entry stays. The last two
    // each flip one switch, and either flip is enough to empty the briefcase.
    const PolicyCase cases[] = {
        {"NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", "disableOfflineBriefCase", "0", false},  // unchanged
        {"NOTIFICATION_OFFLINE_BRIEFCASE", "enableOfflineBriefCase", "1", false},           // unchanged
        {"NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", "disableOfflineBriefCase", "1", true},
        {"NOTIFICATION_OFFLINE_BRIEFCASE", "enableOfflineBriefCase", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.notification) + " " + c.value);
        // The last rows leave the briefcase switched off, and adding would then do nothing, so
        // each row switches it on again first.
        setBriefCaseOn(true);
        StorageServiceLogic::saveToBriefCaseFileInfo(fileRecord("/FILE/A", "a.pdf", "/a.pdf"), engine_->arrayBriefCase());
        // The store that serves the screens keeps its own list. It is filled from the engine's
        // list here, so that the test can see whether both are emptied by the same notification.
        manager_->offLineStore()->update(
            [&](OffLineStore::Snapshot& state) { state.arrayBriefCase = engine_->arrayBriefCase()->snapshot(); });
        ns::NotificationCenter::defaultCenter().post(c.notification, nullptr,
                                                     ns::Value::dictionary({{c.key, std::string(c.value)}}));
        EXPECT_EQ(engine_->arrayBriefCase()->empty(), c.empties);
        EXPECT_EQ(manager_->offLineStore()->snapshot().arrayBriefCase.empty(), c.empties);
        // Rows that keep the entry would pass it on to the next row, so the briefcase is emptied
        // by hand.
        StorageServiceLogic::deleteALLBriefCase();
    }
}

TEST_F(StorageServiceLogicBriefCaseTest, OfflineFolderIsReachableThroughItsAncestorsCachedListings) {
    tree().addFolder(ann(), "/FOLDER/top/mid/leaf");
    tree().addFolder(ann(), "/FOLDER/top/other");
    OfflineFileMap map;
    // Directly below the root: no listing is read.
    map.set("/FOLDER/top", nullptr);
    // The key has to be in the map, but its listing may be null, because a folder directly below
    // the root has no parent listing to consult.
    EXPECT_TRUE(StorageServiceLogic::isHaveOfflineFile("/FOLDER/top", map));
    EXPECT_FALSE(StorageServiceLogic::isHaveOfflineFile("/FOLDER/none", map));

    map.set("/FOLDER/top", StorageServiceLogic::getFolderInfo(std::string("/FOLDER/top"), false, false));
    map.set("/FOLDER/top/mid", StorageServiceLogic::getFolderInfo(std::string("/FOLDER/top/mid"), false, false));
    map.set("/FOLDER/top/mid/leaf", nullptr);
    // The way up from the leaf is complete: the listing of mid names leaf, the listing of top
    // names mid, and top lies directly below the root. The leaf's own listing is null and plays no
    // part.
    EXPECT_TRUE(StorageServiceLogic::isHaveOfflineFile("/FOLDER/top/mid/leaf", map));
    // A key whose parent's listing does not name it.
    map.set("/FOLDER/top/ghost", nullptr);
    // The key itself is held, but the listing of top names only mid and other, so being in the map
    // is not enough.
    EXPECT_FALSE(StorageServiceLogic::isHaveOfflineFile("/FOLDER/top/ghost", map));
    // A listed folder whose parent is not held.
    map.erase("/FOLDER/top");
    // The listing of mid still names the leaf, but without top nothing vouches for mid. One
    // missing ancestor breaks the chain.
    EXPECT_FALSE(StorageServiceLogic::isHaveOfflineFile("/FOLDER/top/mid/leaf", map));
}

TEST_F(StorageServiceLogicBriefCaseTest, OpenedOfflineFileIsLoggedUnderItsDisplayPath) {
    // The checks below read the test's log, so it must be the very one the manager writes to.
    ASSERT_EQ(manager_->offlineLog(), log_);
    // A new record has the offline log switched off, so it has to be switched on before anything
    // can be logged.
    commonAppDelegate::configDefine()->setDisableOffLineLog(false);
    const std::string offline = ns::localizedString("folder_name_offlinefolder2");
    // Sets the offline mark, which a record needs to be logged at all. The unmarked record further
    // down is passed over for lack of it.
    const auto offlineFile = [](const std::string& uk, const std::string& name, const std::string& fullPath) {
        auto info = fileRecord(uk, name, fullPath);
        info->setIsOffLineMode(true);
        return info;
    };
    // The stored path and the display name differ on purpose: the log must show plan (1).doc
    // directly under the briefcase, not x/plan.doc.
    auto briefcase = offlineFile("/FILE/B", "plan (1).doc", "FOLDER/x/plan.doc");
    briefcase->setIsBriefCaseFile(true);
    auto shortcut = offlineFile("/FILE/S", "s.pdf.fvrt", "/s.pdf.fvrt");
    shortcut->setFileExt(fileInformation::kFileExtShortCut);
    auto folder = offlineFile("/FOLDER/d", "d", "/d");
    folder->setFileType(fileInformation::kFileTypeFolder);

    StorageServiceLogic::addOfflineAccessLog(offlineFile("/FILE/A", "a.pdf", "/docs/a.pdf"));
    StorageServiceLogic::addOfflineAccessLog(offlineFile("/SHAREFILE/C", "c.pdf", "/Sales/c.pdf"));
    StorageServiceLogic::addOfflineAccessLog(briefcase);
    // Not logged: a record that is no offline copy, a shortcut, a folder, a key under no root.
    StorageServiceLogic::addOfflineAccessLog(fileRecord("/FILE/A", "a.pdf", "/docs/a.pdf"));
    StorageServiceLogic::addOfflineAccessLog(shortcut);
    StorageServiceLogic::addOfflineAccessLog(folder);
    StorageServiceLogic::addOfflineAccessLog(offlineFile("/OTHER/x", "x.pdf", "/x.pdf"));
    // Seven calls leave three entries, in the order of the calls. A /FILE/ key goes under the
    // personal folder's title and a /SHAREFILE/ key under the shared one, each with its full path.
    // The briefcase mark takes precedence over the key: /FILE/B is listed under the briefcase with
    // its display name.
    EXPECT_EQ(offlinedoubles::loggedPaths(*log_),
              (std::vector<std::string>{offline + "/" + ns::localizedString("folder_name_myfolder2") + "/docs/a.pdf",
                                        offline + "/" + ns::localizedString("folder_name_sharefolder2") + "/Sales/c.pdf",
                                        offline + "/" + ns::localizedString("folder_name_briefcase") + "/plan (1).doc"}));

    // Switched off by the company: nothing more is logged.
    commonAppDelegate::configDefine()->setDisableOffLineLog(true);
    // The same record was logged at the start of the test, so only the switch can be the reason
    // that the count stays at three.
    StorageServiceLogic::addOfflineAccessLog(offlineFile("/FILE/A", "a.pdf", "/docs/a.pdf"));
    EXPECT_EQ(offlinedoubles::loggedPaths(*log_).size(), 3u);
}

}  // namespace
