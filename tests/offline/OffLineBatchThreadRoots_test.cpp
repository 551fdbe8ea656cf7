// The engine's offline roots, the offline favourites, the briefcase index and list flag, and the
// copy of the engine's state that the storage facade serves offline paths from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "tests/offline/FolderJobTestSupport.h"

namespace offlinetest {
namespace {

// Drives the signed-in session's engine directly and compares three views of its state: what the
// engine returns, what lies on disk, and what the offline store's snapshot holds. The path helpers
// work out the locations under the document directory, so a test can plant or remove a file before
// the engine reads it. Because reading, caching and publishing are separate steps, the order of
// the calls inside each test is part of what it checks.
class OfflineRootsTest : public FolderJobTest {
protected:
    static std::string offLineData() {
        return ns::appendingPathComponent(PathLocalStore::documentDirectory(),
                                          PathLocalStore::kOffLineDataFolderName);
    }
    static std::string favorites() { return ns::appendingPathComponent(offLineData(), ".Favorite."); }
    // The dereference assumes that a path exists for this folder and "cmd"; the result carries no
    // check of its own.
    static std::string briefCaseIndex() {
        return *PathLocalStore::getOffLineLocalPath(std::string("/BRIEFCASE/BriefCase"), std::string("cmd"));
    }
    // The parent folder is made first, since a test may write where nothing exists yet. A failed
    // ASSERT here returns from this helper only: the calling test runs on, though it is marked as
    // failed.
    static void write(const std::string& path, std::string_view bytes) {
        ASSERT_TRUE(ns::FileManager::createDirectory(ns::deletingLastPathComponent(path), true));
        ASSERT_TRUE(ns::FileManager::writeFile(path, bytes, true));
    }
    static std::shared_ptr<fileInformation> record(const std::string& uk, const std::string& name) {
        auto info = std::make_shared<fileInformation>();
        info->setUk(uk);
        info->setDisplayName(name);
        return info;
    }
    // Reduces a list to its keys so that content and order are compared at once. A null entry
    // becomes "<null>" and a missing key an empty string, so a bad entry shows up as a mismatch
    // instead of crashing the test.
    static std::vector<std::string> uks(const std::vector<std::shared_ptr<fileInformation>>& list) {
        std::vector<std::string> out;
        for (const auto& info : list) out.push_back(info ? info->uk().value_or("") : "<null>");
        return out;
    }
    // Reads the manager's store and not the engine, so a change in the engine shows here only once
    // it has been published.
    OffLineStore::Snapshot store() { return manager_->offLineStore()->snapshot(); }
};

TEST_F(OfflineRootsTest, TheFourRootsCarryTheirFixedFields) {
    struct Root {
        std::shared_ptr<fileInformation> info;
        const char* fullPath;
        // A key into the localization tables, not the text shown; the loop looks it up before
        // comparing.
        const char* title;
        const char* uk;
        const char* folderid;
    };
    auto engine = this->engine();
    const Root roots[] = {
        {engine->infoMyFolder(), "/OFFLINEFOLDER/FOLER", "folder_name_myfolder2", "UK_OFFLINE_MYFOLDER",
         "UK_MYFOLDER"},
        {engine->infoShareFolder(), "/OFFLINEFOLDER/SHAREFOLER", "folder_name_sharefolder2",
         "UK_OFFLINE_SHAREFOLDER", "UK_SHAREFOLDER"},
        {engine->infoFvrtFolder(), "/OFFLINEFOLDER/.Favorite.", "folder_name_favoritefolder2",
         "UK_OFFLINE_FVRTFOLDER", "UK_FVRTFOLDER"},
        {engine->infoBriefCaseFolder(), "/OFFLINEFOLDER/BRIEFCASEFOLDER", "folder_name_briefcase",
         "UK_OFFLINE_BRIEFCASEFOLDER", ""},
    };
    for (const Root& root : roots) {
        SCOPED_TRACE(root.uk);
        // A null root ends the whole test here, before the lines below dereference it.
        ASSERT_TRUE(root.info);
        EXPECT_EQ(root.info->fullPath(), root.fullPath);
        EXPECT_EQ(root.info->displayName(), ns::localizedString(root.title));
        EXPECT_NE(root.info->displayName(), root.title);  // the tables have the title
        EXPECT_EQ(root.info->uk(), root.uk);
        EXPECT_EQ(root.info->folderid(), root.folderid);
        EXPECT_EQ(root.info->fatherid(), "UK_OFFLINEFOLDER");
        EXPECT_EQ(root.info->deviceid(), "");
        EXPECT_TRUE(root.info->isFolder());
        EXPECT_FALSE(root.info->isEmpty());
        EXPECT_TRUE(root.info->isOffLineMode());
    }
}

TEST_F(OfflineRootsTest, FavouritesAreTheFvrtFilesOfTheOfflineStore) {
    auto engine = this->engine();
    // A fresh installation: the folder is made and the list is empty.
    ASSERT_FALSE(ns::FileManager::fileExists(favorites()));
    // This first read has two effects that later steps rely on: it creates the folder and it
    // caches the empty list.
    EXPECT_TRUE(engine->fvrtFolderInfos().empty());
    bool isDirectory = false;
    EXPECT_TRUE(ns::FileManager::fileExists(favorites(), &isDirectory) && isDirectory);

    write(ns::appendingPathComponent(favorites(), "a.fvrt"), "12345");
    // The extension match is case-sensitive: of the three files written here only a.fvrt is
    // listed, which gives the size of 1 below.
    write(ns::appendingPathComponent(favorites(), "b.FVRT"), "x");
    write(ns::appendingPathComponent(favorites(), "c.txt"), "x");
    // Read once, the list stays until it is refreshed.
    EXPECT_TRUE(engine->fvrtFolderInfos().empty());
    // Scans the folder again and replaces the cached empty list; without this call the new files
    // would stay unseen.
    engine->refreshFvrtFolderInfos();

    const auto list = engine->fvrtFolderInfos();
    ASSERT_EQ(list.size(), 1u);
    const auto& a = list[0];
    const std::string path = ns::appendingPathComponent(favorites(), "a.fvrt");
    // The expected dates come from the file's own attributes, so the test does not depend on when
    // it runs.
    const auto attributes = ns::FileManager::attributesOfItem(path);
    ASSERT_TRUE(attributes);
    const auto config = commonAppDelegate::configDefine();
    EXPECT_EQ(a->displayName(), "a.fvrt");
    EXPECT_EQ(a->fullPath(), path);
    EXPECT_EQ(a->fileType(), fileInformation::kFileTypeFile);
    EXPECT_EQ(a->fileExt(), fileInformation::kFileExtShortCut);
    // The five bytes of "12345" written above.
    EXPECT_EQ(a->fileSize(), 5u);
    EXPECT_TRUE(a->isOffLineMode());
    EXPECT_EQ(a->owner(), "ann");
    EXPECT_EQ(a->author(), "ann");
    EXPECT_EQ(a->ownername(), config->fullName());
    EXPECT_EQ(a->authorname(), config->fullName());
    EXPECT_EQ(a->lastModifiedTime(), rfc1123String(attributes->modificationDate));
    EXPECT_EQ(a->creationdate(), rfc1123String(attributes->creationDate));
    // A fixed key that does not contain the file name, so the name and path must be used to tell
    // which file a record stands for.
    EXPECT_EQ(a->uk(), "UK_OFFLINE_FVRTFOLDER_FILE");
    EXPECT_TRUE(a->isOffLineFvrtFile());
    // The facade lists the favourites from the store.
    EXPECT_EQ(uks(store().fvrtFolderInfos), std::vector<std::string>{"UK_OFFLINE_FVRTFOLDER_FILE"});

    // Sign-out clears the list; the next read builds it again.
    engine->clearFvrtFolderInfos();
    // Clearing is not the same as caching an empty list: the empty list cached at the start was
    // returned again without a scan, while after a clear the read scans the folder and finds
    // a.fvrt.
    EXPECT_EQ(engine->fvrtFolderInfos().size(), 1u);
}

TEST_F(OfflineRootsTest, TheBriefcaseIndexIsReadAtCreation) {
    ns::KeyedArchiver archiver;
    archiver.encodeArrayOfObjects(
        std::vector<std::shared_ptr<fileInformation>>{record("/FILE/aaaa", "a.pdf"),
                                                      record("/SHAREFILE/bbbb", "b.pdf")},
        ns::kArchiveRootKey);
    const auto archive = archiver.finishEncoding();
    ASSERT_TRUE(archive);
    struct Case {
        const char* what;
        // An absent value and an empty string are different cases: the first leaves no file at
        // all, the second writes a file of zero bytes.
        std::optional<std::string> bytes;  // nullopt: no index file
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no index", std::nullopt, {}},
        {"zero bytes", std::string(), {}},
        {"damaged", std::string("not an archive"), {}},
        {"two records", std::string(archive->begin(), archive->end()), {"/FILE/aaaa", "/SHAREFILE/bbbb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the index left by the previous case; otherwise a case without a file would read
        // old bytes. The result is ignored because the file may not exist.
        ns::FileManager::removeItem(briefCaseIndex());
        if (c.bytes) write(briefCaseIndex(), *c.bytes);
        // Each case needs an engine of its own, built after the file is in place, because the
        // index is read during construction.
        auto engine = std::make_shared<OffLineBatchThread>();
        // Missing, empty and damaged indexes all give an empty list, not a null one, and the two
        // records keep their archived order.
        EXPECT_EQ(uks(engine->arrayBriefCase()->snapshot()), c.expected);
        EXPECT_TRUE(engine->arrayBriefCaseOnline()->empty());
        EXPECT_FALSE(engine->isBriefCaseDownloading());
    }
}

TEST_F(OfflineRootsTest, EndingABriefcaseDownloadOfflineKeepsTheFlagAndShowsTheNetworkAlert) {
    auto engine = this->engine();
    // Loads a separate ConfigInfo on each call, so it sees the saved value and not a copy held in
    // memory by the engine or the session.
    const auto persisted = [] {
        ConfigInfo next;  // what the next start of the application reads
        next.load();
        return next.isOfflineBriefCaseDownloading();
    };
    engine->setIsBriefCaseDownloading(true);
    EXPECT_TRUE(engine->isBriefCaseDownloading());
    EXPECT_TRUE(persisted());

    CurrentNetworkStatus::setDebug(true);
    // With the network reported as down, the two flags part: the one in memory turns false while
    // the saved one stays true, so the next start still finds a download marked as running.
    engine->setIsBriefCaseDownloading(false);
    EXPECT_FALSE(engine->isBriefCaseDownloading());
    EXPECT_TRUE(persisted());
    // The alert appears only while the main run loop turns, so the test pumps the loop instead of
    // checking at once.
    ASSERT_TRUE(pumpUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(ui::ScreenInspector::currentAlert()->title, ns::localizedString("offline_network_error"));
    dismissAlerts();

    CurrentNetworkStatus::setDebug(false);
    // Raises the flag again so that the next line is a real change from true to false, this time
    // with the network up.
    engine->setIsBriefCaseDownloading(true);
    engine->setIsBriefCaseDownloading(false);
    EXPECT_FALSE(persisted());
    // Lets an alert still on its way arrive before the count; the single one expected is that of
    // the offline attempt above.
    ui::ScreenInspector::settle();
    EXPECT_EQ(alertsShown().size(), 1u);

    // Briefcase saves run one at a time on the engine's own queue.
    auto queue = engine->queueBriefCase();
    EXPECT_EQ(queue->label(), "saveToBriefCaseThread");
    // Both calls must return the same queue object, since saves on two different queues could
    // overlap.
    EXPECT_EQ(engine->queueBriefCase(), queue);
}

TEST_F(OfflineRootsTest, PublishingCopiesTheEngineStateIntoTheOfflineStore) {
    auto engine = this->engine();
    auto live = addJob("Plans");
    live->data->setMapEntry("/FOLDER/Plans", std::make_shared<CloudServiceCommand>());
    live->data->setMapEntry("/FILE/aaaa", std::make_shared<CloudServiceCommand>());
    auto dormant = addJob("Team", JobObject::kFolderTypeShareFolder);
    // A dormant job is published too, with its mark, so readers of the store must check isDel
    // themselves.
    dormant->isDel.store(true);
    auto myFolder = std::make_shared<CloudServiceCommand>();
    auto shareFolder = std::make_shared<CloudServiceCommand>();
    {
        // The lock guards the root commands. The mutex is not recursive, so the scope ends before
        // the engine's own methods are called.
        std::lock_guard<std::mutex> guard(engine->offlinelock);
        engine->cmdMyFolder = myFolder;
        engine->cmdShareFolder = shareFolder;
    }
    write(ns::appendingPathComponent(favorites(), "a.fvrt"), "x");
    engine->refreshFvrtFolderInfos();
    engine->setBriefCaseLists(
        std::make_shared<BriefCaseList>(BriefCaseList::Items{record("/FILE/bbbb", "b.pdf")}), nullptr);
    engine->publishToStore();

    auto state = store();
    ASSERT_EQ(state.targetList.size(), 2u);
    EXPECT_EQ(state.targetList[0].folderName, "Plans");
    EXPECT_EQ(state.targetList[0].folderType, OffLineStoreJob::kFolderTypeMyFolder);
    EXPECT_FALSE(state.targetList[0].isDel);
    std::vector<std::string> keys;
    for (const auto& [key, command] : state.targetList[0].data.fileMapData.items()) keys.push_back(key);
    // The map keeps insertion order; sorted keys would put "/FILE/aaaa" first.
    EXPECT_EQ(keys, (std::vector<std::string>{"/FOLDER/Plans", "/FILE/aaaa"}));
    EXPECT_EQ(state.targetList[1].folderName, "Team");
    EXPECT_EQ(state.targetList[1].folderType, OffLineStoreJob::kFolderTypeShareFolder);
    EXPECT_TRUE(state.targetList[1].isDel);
    // Compares pointers: the store shares the command and root objects with the engine, whereas
    // the job's file map is copied, as the erase further down shows.
    EXPECT_EQ(state.cmdMyFolder, myFolder);
    EXPECT_EQ(state.cmdShareFolder, shareFolder);
    EXPECT_EQ(state.infoMyFolder, engine->infoMyFolder());
    EXPECT_EQ(state.infoShareFolder, engine->infoShareFolder());
    EXPECT_EQ(state.infoFvrtFolder, engine->infoFvrtFolder());
    EXPECT_EQ(state.infoBriefCaseFolder, engine->infoBriefCaseFolder());
    EXPECT_EQ(uks(state.fvrtFolderInfos), std::vector<std::string>{"UK_OFFLINE_FVRTFOLDER_FILE"});
    EXPECT_EQ(uks(state.arrayBriefCase), std::vector<std::string>{"/FILE/bbbb"});

    // The store holds a copy: a later change of the job shows only after the next publishing.
    live->data->eraseMapEntry("/FILE/aaaa");
    // The engine's job is down to one entry by now, while the published copy still has both.
    EXPECT_EQ(store().targetList[0].data.fileMapData.size(), 2u);

    // An engine that is not the session's leaves the store alone; sign-out's drop empties it.
    auto other = std::make_shared<OffLineBatchThread>();
    // This engine was given no jobs, so the count staying at 2 shows that its call did not
    // overwrite the store.
    other->publishToStore();
    EXPECT_EQ(store().targetList.size(), 2u);
    // No publishing call follows, so the drop itself must update the store.
    engine->dropAllJobs();
    state = store();
    EXPECT_TRUE(state.targetList.empty());
    EXPECT_FALSE(state.cmdMyFolder);
    EXPECT_FALSE(state.cmdShareFolder);
    // Code that still holds a dropped job can tell from this mark that the job is no longer live.
    EXPECT_TRUE(live->isDel.load());
}

}  // namespace
}  // namespace offlinetest
