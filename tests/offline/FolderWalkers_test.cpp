// The folder walkers against the emulator: what the download walker collects (first walk,
// changed, unheld and unchanged files, trash never walked, switched off mid-walk), what the
// update walker reports (a replaced file by its old key, changed, new and gone items with their
// folders once each, a cancelled check), the local walker's rebuild from the listing cache and the
// store, and the whole offline tree browsable through the facade with the network off.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "tests/offline/FolderJobTestSupport.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageAnswers.h"

namespace offlinetest {
namespace {

// Fixture of the walker tests. Each test builds a tree in the emulator, then calls a walker of the
// settings controller directly or runs a full download first, and compares the collected keys and
// folder paths with those expected. Files are identified by the server's key and folders by their
// path, so both kinds can stand side by side in one result set.
class FolderWalkersTest : public FolderJobTest {
protected:
    // Drops order and repeats, so a comparison does not depend on the order of the walk. Where
    // repeats matter a test needs a check of its own, as with updates.size() below.
    static std::set<std::string> asSet(const std::vector<std::string>& items) {
        return std::set<std::string>(items.begin(), items.end());
    }
    static std::vector<std::string> ukOf(const OffLineData::FileList& files) {
        std::vector<std::string> uks;
        // A file without a key is kept as an empty string, so it shows up as an unexpected element
        // instead of vanishing from the comparison.
        for (const auto& file : files) uks.push_back(file->uk().value_or(""));
        return uks;
    }
    static std::size_t countOf(const OffLineTextList& list, const std::string& text) {
        const auto items = list.snapshot();
        return static_cast<std::size_t>(std::count(items.begin(), items.end(), text));
    }
    // A folder record as the root listing gives it.
    static std::shared_ptr<fileInformation> folderRecord(const std::string& uk) {
        auto record = std::make_shared<fileInformation>();
        // Key and type are all that is set here, and the local walker starts from a record with
        // nothing else.
        record->setUk(uk);
        record->setFileType(fileInformation::kFileTypeFolder);
        return record;
    }
    // The Plans tree of these tests: files in the folder, in a, a/b and a/old.
    void seedPlans() {
        tree().addFile(ann(), "/FILE/Plans/top.txt", "top");
        tree().addFile(ann(), "/FILE/Plans/a/keep.txt", "keep");
        tree().addFile(ann(), "/FILE/Plans/a/gone.txt", "gone");
        tree().addFile(ann(), "/FILE/Plans/a/b/x.txt", "x");
        tree().addFile(ann(), "/FILE/Plans/a/b/y.txt", "y");
        tree().addFile(ann(), "/FILE/Plans/a/old/z.txt", "z");
        // One fixed timestamp for every seeded file, so that the 1'700'000'000'000 a test sets
        // later certainly differs and only the files it touches count as changed.
        for (const char* path : {"/FILE/Plans/top.txt", "/FILE/Plans/a/keep.txt", "/FILE/Plans/a/gone.txt",
                                 "/FILE/Plans/a/b/x.txt", "/FILE/Plans/a/b/y.txt", "/FILE/Plans/a/old/z.txt"})
            tree().setTimestamp(ann(), path, 1'600'000'000'000);
    }
    // A job of Plans downloaded in full.
    std::shared_ptr<JobObject> downloadedPlans() {
        seedPlans();
        auto job = addJob("Plans");
        download(job);
        // EXPECT, since gtest's fatal assertions cannot be used in a function that returns a
        // value. The caller therefore goes on even when the download did not finish.
        EXPECT_EQ(job->status.load(), kOfflineJobDone);
        return job;
    }
};

TEST_F(FolderWalkersTest, DownloadWalkerCollectsWhatIsNewChangedOrNotHeldAndNeverWalksTheTrash) {
    tree().addFile(ann(), "/SHAREFILE/Team/doc.txt", "doc");
    tree().addFile(ann(), "/SHAREFILE/Team/sub/plan.txt", "plan");
    tree().addFile(ann(), "/SHAREFILE/Team/sub/old.txt", "old");
    ASSERT_EQ(tree().remove(ann(), "/SHAREFILE/Team/sub/old.txt", {}), emu::TreeError::None);
    // Makes sure that the removal really created a trash folder under Team. Without it, the check
    // that no request mentions the trash would pass for want of anything to walk.
    ASSERT_TRUE(tree().find(ann(), "/SHAREFOLDER/Team/.Trash."));
    auto job = addJob("Team", JobObject::kFolderTypeShareFolder);
    // References into the job's own containers: the download further down works on the same
    // objects, which is why the entry of doc can be erased through data afterwards.
    auto& data = *job->data;
    auto& dataNew = *job->dataNew;

    // First walk: nothing is held, so every file is collected; the trash is not listed.
    ASSERT_EQ(controller()->getElementFromPathForDownload("/SHAREFOLDER/Team", data, dataNew, *job), 1);
    const std::string doc = keyOf("/SHAREFILE/Team/doc.txt");
    const std::string plan = keyOf("/SHAREFILE/Team/sub/plan.txt");
    EXPECT_EQ(asSet(ukOf(data.downloadNeedFileSnapshot())), (std::set<std::string>{doc, plan}));
    EXPECT_EQ(data.downloadCount.load(), 2);
    EXPECT_EQ(asSet(job->rightFilesArray.snapshot()), (std::set<std::string>{doc, plan}));
    // After the walk alone the map holds only the folders that were listed, the starting folder
    // included. The two files are in the need list, not here.
    EXPECT_EQ(asSet(dataNew.mapKeys()), (std::set<std::string>{"/SHAREFOLDER/Team", "/SHAREFOLDER/Team/sub"}));
    // The walk also puts the listing of a visited subfolder into the listing cache, which the
    // local walker can later rebuild from.
    EXPECT_TRUE(engine()->cmdConfig->getCMDFromLocal(std::string("/SHAREFOLDER/Team/sub")));
    for (const auto& request : server_->server().requests())
        EXPECT_EQ(request.target.find(".Trash."), std::string::npos) << request.target;

    // After the download: an unchanged held file is not collected again, a changed one is, and
    // one whose held entry is missing is collected although its listing did not change.
    job->status.store(kOfflineJobInit);
    download(job);
    ASSERT_EQ(job->status.load(), kOfflineJobDone);
    // Each file of the second walk has a different reason to be collected: plan has a new
    // timestamp, new.txt was never downloaded, and doc loses its held entry below while its
    // listing stays the same.
    tree().setTimestamp(ann(), "/SHAREFILE/Team/sub/plan.txt", 1'700'000'000'000);
    tree().addFile(ann(), "/SHAREFILE/Team/new.txt", "new");
    const std::string fresh = keyOf("/SHAREFILE/Team/new.txt");
    // The assertion also shows that the download had recorded doc as held; otherwise erasing it
    // would prove nothing.
    ASSERT_TRUE(data.eraseMapEntry(doc));
    // The need list, the folder map and the right files are reset so that the results below come
    // from this walk alone. The count is compared as an absolute number, 3 for doc, plan and
    // new.txt.
    data.downloadInit();
    dataNew.clearMap();
    job->rightFilesArray.clear();
    ASSERT_EQ(controller()->getElementFromPathForDownload("/SHAREFOLDER/Team", data, dataNew, *job), 1);
    EXPECT_EQ(asSet(ukOf(data.downloadNeedFileSnapshot())), (std::set<std::string>{doc, plan, fresh}));
    EXPECT_EQ(data.downloadCount.load(), 3);
    EXPECT_EQ(asSet(job->rightFilesArray.snapshot()), (std::set<std::string>{doc, plan, fresh}));
}

TEST_F(FolderWalkersTest, ConfidentialDistributionFoldersAreNeverWalked) {
    tree().addFile(ann(), "/SHAREFILE/Team/doc.txt", "doc");
    tree().addFile(ann(), "/SHAREFILE/Team/dist/secret.txt", "secret");
    tree().addFile(ann(), "/SHAREFILE/Team/open/plan.txt", "plan");
    // The server answers the folder's listing with the distribution folder's id marked.
    auto nodes = tree().children(ann(), "/SHAREFOLDER/Team");
    ASSERT_TRUE(nodes);
    for (auto& node : *nodes) {
        // Only the id changes; the name stays "dist". The folder must therefore be recognised by
        // the suffix of its id.
        if (node.name == "dist") node.id = "x" + std::string(fileInformation::kConfidentialDistributionFolderSuffix);
    }
    // The fault serves as a prepared answer: with status 200 and the edited nodes as its body, the
    // walker sees an ordinary successful listing. It is set for one use only.
    emu::Fault marked;
    marked.status = 200;
    marked.body = emu::listingXml(emu::Brand::loadDefault().protocolNamespace, *nodes, {ann(), {}});
    marked.headers = {{"Content-Type", "application/xml"}};
    marked.times = 1;
    server_->server().setFault("/SHAREFOLDER/Team", marked);
    auto job = addJob("Team", JobObject::kFolderTypeShareFolder);

    ASSERT_EQ(controller()->getElementFromPathForDownload("/SHAREFOLDER/Team", *job->data, *job->dataNew, *job), 1);
    EXPECT_EQ(asSet(job->rightFilesArray.snapshot()),
              (std::set<std::string>{keyOf("/SHAREFILE/Team/doc.txt"), keyOf("/SHAREFILE/Team/open/plan.txt")}));
    // Neither listed by its path nor by the key the marked listing gives it.
    for (const auto& request : server_->server().requests()) {
        EXPECT_EQ(request.target.find("/dist"), std::string::npos) << request.target;
        EXPECT_EQ(request.target.find("confidential_distribution"), std::string::npos) << request.target;
    }
    // The counterpart of the loop above: the sibling folder was listed, so the missing requests
    // for dist do not come from a walk that ended at the top folder.
    EXPECT_FALSE(requestsTo("/SHAREFOLDER/Team/open").empty());
}

TEST_F(FolderWalkersTest, DownloadWalkerStopsAtTheNextFolderWhenTheJobIsSwitchedOff) {
    seedPlans();
    auto job = addJob("Plans");
    // The switch is thrown while the listing of a is being requested, so the walk is already under
    // way. The walker returns 0, and neither b nor old, both below a, is requested.
    server_->server().setRequestListener([job](const emu::Request& request) {
        if (request.path.rfind("/FOLDER/Plans/a", 0) == 0) job->isDel.store(true);
    });
    EXPECT_EQ(controller()->getElementFromPathForDownload("/FOLDER/Plans", *job->data, *job->dataNew, *job), 0);
    server_->server().setRequestListener(nullptr);
    EXPECT_TRUE(requestsTo("/FOLDER/Plans/a/b").empty());
    EXPECT_TRUE(requestsTo("/FOLDER/Plans/a/old").empty());
}

TEST_F(FolderWalkersTest, UpdateWalkerReportsReplacedChangedNewAndGoneItemsWithTheirFoldersOnce) {
    auto job = downloadedPlans();
    // The keys are read before the tree is changed, because afterwards the path of x leads to the
    // new object and the deleted paths lead to nothing.
    const std::string xOld = keyOf("/FILE/Plans/a/b/x.txt");
    const std::string y = keyOf("/FILE/Plans/a/b/y.txt");
    const std::string gone = keyOf("/FILE/Plans/a/gone.txt");
    const std::string z = keyOf("/FILE/Plans/a/old/z.txt");
    const std::string keep = keyOf("/FILE/Plans/a/keep.txt");

    // x replaced by a new object at its path, y changed, a file added to b, gone.txt and the
    // folder old deleted.
    ASSERT_EQ(tree().remove(ann(), "/FILE/Plans/a/b/x.txt", {}), emu::TreeError::None);
    tree().addFile(ann(), "/FILE/Plans/a/b/x.txt", "x again");
    tree().setTimestamp(ann(), "/FILE/Plans/a/b/x.txt", 1'700'000'000'000);
    const std::string xNew = keyOf("/FILE/Plans/a/b/x.txt");
    // A replacement must have a key of its own, or the check that x is reported by its old key
    // could not tell the two apart.
    ASSERT_NE(xNew, xOld);
    tree().setTimestamp(ann(), "/FILE/Plans/a/b/y.txt", 1'700'000'000'000);
    tree().addFile(ann(), "/FILE/Plans/a/b/w.txt", "w");
    const std::string w = keyOf("/FILE/Plans/a/b/w.txt");
    ASSERT_EQ(tree().remove(ann(), "/FILE/Plans/a/gone.txt", {}), emu::TreeError::None);
    ASSERT_EQ(tree().remove(ann(), "/FOLDER/Plans/a/old", {}), emu::TreeError::None);

    OffLineTextList updates;
    OffLineTextList deletes;
    controller()->isOfflineCheckingCancel.store(false);  // as a new check starts (the download cancelled one)
    ASSERT_TRUE(controller()->getElementFromPathForUpdate("/FOLDER/Plans", *job->data, *job->dataNew2, *job, updates,
                                                         deletes));

    // Three files of b are reported, x by the key already held, plus the chain of folders above
    // them: b, a, Plans and /FOLDER. That makes 3 + 4 = 7 entries.
    EXPECT_EQ(asSet(updates.snapshot()), (std::set<std::string>{xOld, y, w, "/FOLDER/Plans/a/b", "/FOLDER/Plans/a",
                                                                 "/FOLDER/Plans", "/FOLDER"}));
    EXPECT_EQ(updates.size(), 7u);  // every path once, however many files of b changed
    EXPECT_EQ(countOf(updates, xNew), 0u);
    // Here gone.txt brings in a and the folders above it, and z.txt brings in old as well. The
    // folders a, Plans and /FOLDER thus appear in both lists.
    EXPECT_EQ(asSet(deletes.snapshot()), (std::set<std::string>{gone, z, "/FOLDER/Plans/a/old", "/FOLDER/Plans/a",
                                                                 "/FOLDER/Plans", "/FOLDER"}));
    EXPECT_EQ(countOf(updates, keep) + countOf(deletes, keep), 0u);
    EXPECT_TRUE(job->dataNew2->mapEntry("/FOLDER/Plans/a/b"));
    // The update walk leaves the listing cache alone.
    EXPECT_TRUE(engine()->cmdConfig->getCMDFromLocal(std::string("/FOLDER/Plans/a/old")));
}

TEST_F(FolderWalkersTest, UpdateWalkerDoesNothingWhenCancelledOrSwitchedOffAndFailsOnlyOnItsOwnListing) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a");
    auto job = addJob("Plans");
    OffLineTextList updates;
    OffLineTextList deletes;

    // Cancelling and switching off are tried one at a time. Both return true with empty lists and
    // no listing requested, so true means that the walk did not fail, not that the folder was
    // compared.
    controller()->isOfflineCheckingCancel.store(true);
    EXPECT_TRUE(
        controller()->getElementFromPathForUpdate("/FOLDER/Plans", *job->data, *job->dataNew2, *job, updates, deletes));
    controller()->isOfflineCheckingCancel.store(false);
    job->isDel.store(true);
    EXPECT_TRUE(
        controller()->getElementFromPathForUpdate("/FOLDER/Plans", *job->data, *job->dataNew2, *job, updates, deletes));
    EXPECT_TRUE(requestsTo("/FOLDER").empty());
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(deletes.empty());

    job->isDel.store(false);
    // Both switches are off again by now; with either one on, the walker would return true without
    // reaching the failing listing.
    emu::Fault fault;
    fault.status = 500;
    server_->server().setFault("/FOLDER/Plans", fault);
    EXPECT_FALSE(
        controller()->getElementFromPathForUpdate("/FOLDER/Plans", *job->data, *job->dataNew2, *job, updates, deletes));
    EXPECT_TRUE(updates.empty());
}

TEST_F(FolderWalkersTest, LocalWalkerRebuildsTheHeldTreeFromTheListingCacheAndTheStore) {
    auto job = downloadedPlans();
    const auto held = asSet(job->data->mapKeys());
    // Cleared after the download, so that any request seen below could only come from the rebuild.
    server_->server().clearRequests();

    OffLineData rebuilt;
    OffLineSetViewController::getElementALLFromLocalPath(folderRecord("/FOLDER/Plans"), rebuilt);
    EXPECT_EQ(asSet(rebuilt.mapKeys()), held);
    EXPECT_TRUE(server_->server().requests().empty());

    // A folder whose listing is neither cached nor stored ends its branch quietly.
    engine()->cmdConfig->deleteCMDFromLocal(std::string("/FOLDER/Plans/a/b"));
    // A fresh container, since keys left from the first rebuild would hide the missing branch.
    OffLineData partial;
    OffLineSetViewController::getElementALLFromLocalPath(folderRecord("/FOLDER/Plans"), partial);
    const auto keys = asSet(partial.mapKeys());
    EXPECT_FALSE(keys.count("/FOLDER/Plans/a/b"));
    EXPECT_FALSE(keys.count(keyOf("/FILE/Plans/a/b/x.txt")));
    EXPECT_TRUE(keys.count("/FOLDER/Plans/a/old"));
    EXPECT_TRUE(keys.count(keyOf("/FILE/Plans/a/old/z.txt")));
    // The three missing keys are the folder b and its files x.txt and y.txt; the sibling branch
    // old is still complete.
    EXPECT_EQ(keys.size(), held.size() - 3);
}

TEST_F(FolderWalkersTest, WithTheNetworkOffTheWholeOfflineTreeIsBrowsableFromTheStore) {
    auto job = downloadedPlans();
    auto engine = this->engine();
    {
        // The root listing is fetched while the network is still on, and before the lock is taken,
        // so offlinelock is not held during the fetch. The block ends the lock before
        // publishToStore() runs.
        auto root = StorageServiceLogic::getFolderInfo(std::string("/FOLDER"), true, false);
        std::lock_guard<std::mutex> guard(engine->offlinelock);
        engine->cmdMyFolder = root;
    }
    engine->publishToStore();
    // From here on the network counts as off, so the listing and the publishing must come first.
    // TearDown() switches it back.
    CurrentNetworkStatus::setDebug(true);
    server_->server().clearRequests();

    const auto names = [](const std::string& path) {
        StorageServiceLogic::FileInfoList list;
        EXPECT_EQ(StorageServiceLogic::getFolderInfo(path, list, nullptr), 1) << path;
        std::set<std::string> out;
        for (const auto& record : list) {
            // Every record must be marked as offline, not merely have the right name.
            EXPECT_TRUE(record->isOffLineMode()) << path;
            out.insert(record->displayName().value_or(""));
        }
        return out;
    };
    // Only membership is checked at the root, whereas the folders below are compared in full.
    EXPECT_TRUE(names(StorageServiceLogic::kOffLineMyFolder).count("Plans"));
    EXPECT_EQ(names(std::string(StorageServiceLogic::kOffLineMyFolder) + "/Plans"),
              (std::set<std::string>{"a", "top.txt"}));
    EXPECT_EQ(names(std::string(StorageServiceLogic::kOffLineMyFolder) + "/Plans/a"),
              (std::set<std::string>{"b", "old", "keep.txt", "gone.txt"}));
    EXPECT_EQ(names(std::string(StorageServiceLogic::kOffLineMyFolder) + "/Plans/a/b"),
              (std::set<std::string>{"x.txt", "y.txt"}));
    // The content is read by the file's key, not by its offline path, and must be the bytes that
    // were seeded.
    const auto content = CloudServiceCommand::read2CmdFromOffLineFile(keyOf("/FILE/Plans/a/b/y.txt"), false);
    ASSERT_TRUE(content);
    EXPECT_EQ(std::string(content->begin(), content->end()), "y");
    EXPECT_TRUE(server_->server().requests().empty());
}

}  // namespace
}  // namespace offlinetest
