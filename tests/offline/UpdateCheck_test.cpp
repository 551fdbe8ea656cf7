// The offline update check against the emulator: files added, changed and deleted on the server
// land on the job's update and delete lists; the job list follows renamed, deleted and new
// top-level folders and the shared folders' offline flag; the prompt comes once per activation
// and its two answers; a check during a download, checks back to back, and the update actions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/RunLoop.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/offline/FolderJobTestSupport.h"

namespace offlinetest {
namespace {

using Texts = std::set<std::string>;

class UpdateCheckTest : public FolderJobTest {
protected:
    void SetUp() override {
        FolderJobTest::SetUp();
        auto config = storageConfig();
        ASSERT_TRUE(config);
        config->setDisableOffline(0);
        config->setDisableOfflineMyFolder(1);
        config->setDisableOfflineShareFolder(1);
        delegate_->setActiveDate(ns::Date::now().addingTimeInterval(-60));
        engine();
        controller();
    }

    static std::shared_ptr<StorageServiceConfig> storageConfig() {
        auto client = commonAppDelegate::cloudSrv();
        return client && client->storage() ? client->storage()->config() : nullptr;
    }

    std::shared_ptr<JobObject> jobNamed(const std::string& name, std::int64_t type = JobObject::kFolderTypeMyFolder) {
        for (const auto& job : engine()->targetListCopy()) {
            if (job->folderName() == name && job->folderType.load() == type) return job;
        }
        return nullptr;
    }
    Texts jobNames(std::int64_t type) {
        Texts names;
        for (const auto& job : engine()->targetListCopy()) {
            if (job->folderType.load() == type) names.insert(job->folderName());
        }
        return names;
    }

    // The job-list refresh of a check (a check clears a cancel request left by a download first).
    void refresh() {
        controller()->isOfflineCheckingCancel.store(false);
        ASSERT_TRUE(controller()->refreshNewFolderList());
    }

    // The job of a top-level folder, switched on and downloaded.
    std::shared_ptr<JobObject> downloadedJob(const std::string& name, std::int64_t type = JobObject::kFolderTypeMyFolder) {
        refresh();
        auto job = jobNamed(name, type);
        EXPECT_TRUE(job) << name;
        if (!job) return nullptr;
        job->isDel.store(false);
        download(job);
        EXPECT_EQ(job->status.load(), kOfflineJobDone) << name;
        return job;
    }

    // One whole check on its own thread, waited for.
    void runCheck() {
        controller()->startUpdateALLDataThread();
        controller()->waitForBackgroundWork();
    }

    static Texts texts(const OffLineTextList& list) {
        auto items = list.snapshot();
        return Texts(items.begin(), items.end());
    }
    std::size_t promptsShown() {
        std::size_t count = 0;
        for (const auto& title : alertsShown()) count += title == text("message_question_check_over_sync") ? 1 : 0;
        return count;
    }
    // Gives a file new content with a later server time stamp.
    void changeFile(const std::string& path, const std::string& content) {
        const auto before = tree().find(ann(), path);
        ASSERT_TRUE(before);
        tree().addFile(ann(), path, content);
        ASSERT_TRUE(tree().setTimestamp(ann(), path, before->timestampMs + 60000));
    }
};

TEST_F(UpdateCheckTest, AddedChangedAndDeletedFilesAreListedAndPromptedOncePerActivation) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a1");
    tree().addFile(ann(), "/FILE/Plans/old.txt", "old");
    tree().addFile(ann(), "/FILE/Plans/sub/same.txt", "same");
    auto job = downloadedJob("Plans");
    ASSERT_TRUE(job);
    const std::string changed = keyOf("/FILE/Plans/a.txt");
    const std::string deleted = keyOf("/FILE/Plans/old.txt");

    changeFile("/FILE/Plans/a.txt", "a2");
    const std::string added = tree().addFile(ann(), "/FILE/Plans/sub/new.txt", "new").key;
    ASSERT_EQ(tree().remove(ann(), "/FILE/Plans/old.txt", {}), emu::TreeError::None);
    runCheck();

    EXPECT_EQ(texts(job->data->updateFiles),
              (Texts{changed, added, "/FOLDER/Plans/sub", "/FOLDER/Plans", "/FOLDER"}));
    EXPECT_EQ(texts(job->data->deleteFiles), (Texts{deleted, "/FOLDER/Plans", "/FOLDER"}));
    EXPECT_TRUE(job->dataNew2->mapEntry("/FOLDER/Plans"));
    // The check lists, it does not download.
    EXPECT_EQ(heldContent(changed), "a1");
    EXPECT_FALSE(heldContent(added));

    // One prompt, and the activation is used up.
    ASSERT_EQ(promptsShown(), 1u);
    const auto prompt = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->buttonTitles(), (std::vector<std::string>{text("word_after"), text("alert_yes")}));
    EXPECT_FALSE(delegate_->activeDate());
    EXPECT_FALSE(controller()->isCanShowDialog.load());

    // The next check of the same activation does nothing.
    server_->server().clearRequests();
    runCheck();
    EXPECT_TRUE(requestsTo("/FOLDER").empty());
    EXPECT_EQ(promptsShown(), 1u);

    // A new activation while the prompt is still up: compared again, no second prompt.
    delegate_->setActiveDate(ns::Date::now());
    runCheck();
    EXPECT_FALSE(requestsTo("/FOLDER/Plans").empty());
    EXPECT_EQ(promptsShown(), 1u);
    EXPECT_FALSE(delegate_->activeDate());

    // "Later" restarts nothing and lets the next activation ask again.
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("word_after")));
    controller()->waitForBackgroundWork();
    EXPECT_TRUE(controller()->isCanShowDialog.load());
    EXPECT_EQ(job->queuedEventCount(), 0u);
    delegate_->setActiveDate(ns::Date::now());
    runCheck();
    EXPECT_EQ(promptsShown(), 2u);
}

TEST_F(UpdateCheckTest, YesRestartsEveryLiveFolderAndTheBriefCase) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a1");
    tree().addFolder(ann(), "/FOLDER/Dormant");
    tree().addFolder(ann(), "/SHAREFOLDER/Team");
    ASSERT_TRUE(tree().updateAttributes(ann(), "/SHAREFOLDER/Team", [](emu::NodeAttributes& a) { a.offlineFlag = 2; }));
    auto plans = downloadedJob("Plans");
    ASSERT_TRUE(plans);
    auto team = jobNamed("Team", JobObject::kFolderTypeShareFolder);
    auto dormant = jobNamed("Dormant");
    ASSERT_TRUE(team && dormant);
    EXPECT_FALSE(team->isDel.load());
    EXPECT_TRUE(dormant->isDel.load());

    // A briefcase file, so that the briefcase update shows itself by its lookup.
    auto record = commonAppDelegate::configDefine();
    record->setDisableOfflineBriefCase(false);
    record->setEnableOfflineBriefCase(true);
    std::shared_ptr<fileInformation> info;
    ASSERT_EQ(StorageServiceLogic::getObjectRealFile(keyOf("/FILE/Plans/a.txt"), info), 1);
    StorageServiceLogic::saveToBriefCaseFileInfo(info, engine()->arrayBriefCase());

    changeFile("/FILE/Plans/a.txt", "a2");
    runCheck();
    ASSERT_EQ(promptsShown(), 1u);
    server_->server().clearRequests();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_yes")));
    controller()->waitForBackgroundWork();
    std::atomic<bool> briefCaseDone{false};
    engine()->queueBriefCase()->async([&] { briefCaseDone = true; });
    ASSERT_TRUE(pumpUntil([&] { return briefCaseDone.load(); }));

    EXPECT_EQ(plans->queuedEventCount(), 1u);
    EXPECT_EQ(team->queuedEventCount(), 1u);
    EXPECT_EQ(dormant->queuedEventCount(), 0u);
    const auto event = plans->getNextEvent();
    EXPECT_EQ(event->event.load(), kOfflineEventStartDownload);
    EXPECT_EQ(event->userInfo["uk"].stringValue(), "/FOLDER/Plans");
    EXPECT_EQ(event->userInfo["filepath"].stringValue(), "Plans");
    EXPECT_FALSE(requestsTo("/OBJECT/").empty());
    EXPECT_TRUE(controller()->isCanShowDialog.load());
}

TEST_F(UpdateCheckTest, ARenamedTopLevelFolderKeepsItsJobDataAndCachedListings) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a");
    tree().addFile(ann(), "/FILE/Plans/sub/b.txt", "b");
    auto job = downloadedJob("Plans");
    ASSERT_TRUE(job);
    const std::string a = keyOf("/FILE/Plans/a.txt");
    const std::string b = keyOf("/FILE/Plans/sub/b.txt");

    ASSERT_EQ(tree().move(ann(), "/FOLDER/Plans", "/FOLDER/Site Plans", false, std::nullopt), emu::TreeError::None);
    refresh();

    EXPECT_EQ(jobNamed("Site Plans"), job);
    EXPECT_FALSE(jobNamed("Plans"));
    EXPECT_EQ(job->folderName(), "Site Plans");
    EXPECT_FALSE(job->isDel.load());
    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    const std::string top = Path::urlPathFromPath(std::string("/FOLDER/Site Plans")).value();
    const std::string sub = top + "/sub";
    ASSERT_NE(top, "/FOLDER/Site Plans");  // the keys are the escaped paths
    const auto keys = job->data->mapKeys();
    EXPECT_EQ(Texts(keys.begin(), keys.end()), (Texts{top, sub, a, b}));

    // The listings inside speak of the new name, the path names in escaped form.
    const auto listing = job->data->mapEntry(top);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->outputParameter()->pathName().value_or(top), top);
    Texts paths;
    for (const auto& item : *listing->outputParameter()->fileInfo()) {
        paths.insert(item->fullPath().value_or(""));
        if (item->isFolder()) {
            EXPECT_EQ(item->uk(), "/FOLDER/Site Plans/sub");
        }
    }
    EXPECT_EQ(paths, (Texts{"/Site Plans/a.txt", "/Site Plans/sub"}));

    // The listing cache moved along; the held copies stayed.
    const auto cache = engine()->cmdConfig->cmdDict();
    EXPECT_TRUE(cache.count(top));
    EXPECT_TRUE(cache.count(sub));
    EXPECT_FALSE(cache.count("/FOLDER/Plans"));
    EXPECT_FALSE(cache.count("/FOLDER/Plans/sub"));
    EXPECT_TRUE(engine()->cmdConfig->getCMDFromLocal(sub));
    EXPECT_EQ(heldContent(a), "a");
    EXPECT_EQ(heldContent(b), "b");

    // The renamed copy is up to date: a check finds nothing.
    runCheck();
    EXPECT_TRUE(job->data->updateFiles.empty());
    EXPECT_TRUE(job->data->deleteFiles.empty());
    EXPECT_EQ(promptsShown(), 0u);
}

// On the server one folder is deleted and another renamed to its name: the renamed folder's copy
// survives the check, and after "Yes" and its download it matches the server byte for byte.
TEST_F(UpdateCheckTest, AFolderRenamedOntoADeletedFoldersNameKeepsItsCopy) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a1");
    tree().addFile(ann(), "/FILE/Plans/sub/b.txt", "b1");
    tree().addFile(ann(), "/FILE/Site/old.txt", "old");
    auto plans = downloadedJob("Plans");
    auto site = downloadedJob("Site");
    ASSERT_TRUE(plans && site);
    const std::string old = keyOf("/FILE/Site/old.txt");

    ASSERT_EQ(tree().remove(ann(), "/FOLDER/Site", {}), emu::TreeError::None);
    ASSERT_EQ(tree().move(ann(), "/FOLDER/Plans", "/FOLDER/Site", false, std::nullopt), emu::TreeError::None);
    changeFile("/FILE/Site/a.txt", "a2");
    const std::string a = keyOf("/FILE/Site/a.txt");
    const std::string b = keyOf("/FILE/Site/sub/b.txt");
    runCheck();

    // The renamed job holds its listings under the name it took over; the deleted one is gone.
    EXPECT_EQ(jobNamed("Site"), plans);
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), (Texts{"Site"}));
    const std::string top = Path::urlPathFromPath(std::string("/FOLDER/Site")).value();
    EXPECT_TRUE(plans->data->mapEntry(top));
    EXPECT_TRUE(plans->data->mapEntry(top + "/sub"));
    EXPECT_TRUE(engine()->cmdConfig->getCMDFromLocal(top));
    EXPECT_TRUE(engine()->cmdConfig->getCMDFromLocal(top + "/sub"));
    EXPECT_EQ(texts(plans->data->updateFiles).count(a), 1u);

    ASSERT_EQ(promptsShown(), 1u);
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_yes")));
    controller()->waitForBackgroundWork();
    ASSERT_EQ(plans->queuedEventCount(), 1u);
    download(plans);

    EXPECT_EQ(plans->status.load(), kOfflineJobDone);
    EXPECT_EQ(heldContent(a), "a2");
    EXPECT_EQ(heldContent(b), "b1");
    EXPECT_FALSE(heldContent(old));
    const auto keys = plans->data->mapKeys();
    EXPECT_EQ(Texts(keys.begin(), keys.end()), (Texts{top, top + "/sub", a, b}));
}

// Renames that chain (A to B while B goes to C) or swap two names, in either order of the server's
// list: every job keeps its own listings under its new name and its held copies, and the next
// check finds nothing to update.
TEST_F(UpdateCheckTest, ChainedAndSwappedRenamesKeepEveryJobsListings) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;                          // each holds "<name>.txt"
        std::vector<std::pair<std::string, std::string>> moves;    // on the server, in this order
        std::vector<std::pair<std::string, std::string>> renamed;  // job's old name, its new name
    };
    const Case cases[] = {
        {"the list names the chain's start first", {"A", "B"}, {{"B", "C"}, {"A", "B"}}, {{"A", "B"}, {"B", "C"}}},
        {"the list names the chain's end first", {"Y", "Z"}, {{"Y", "X"}, {"Z", "Y"}}, {{"Z", "Y"}, {"Y", "X"}}},
        {"two names swapped", {"P", "Q"}, {{"P", "T"}, {"Q", "P"}, {"T", "Q"}}, {{"P", "Q"}, {"Q", "P"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::shared_ptr<JobObject>> jobs;
        std::map<std::string, std::string> files;
        for (const auto& name : c.folders) tree().addFile(ann(), "/FILE/" + name + "/" + name + ".txt", name);
        for (const auto& name : c.folders) {
            jobs[name] = downloadedJob(name);
            ASSERT_TRUE(jobs[name]);
            files[name] = keyOf("/FILE/" + name + "/" + name + ".txt");
        }
        for (const auto& [from, to] : c.moves)
            ASSERT_EQ(tree().move(ann(), "/FOLDER/" + from, "/FOLDER/" + to, false, std::nullopt), emu::TreeError::None);
        refresh();
        for (const auto& [from, to] : c.renamed) {
            SCOPED_TRACE(from + " to " + to);
            const auto& job = jobs[from];
            EXPECT_EQ(jobNamed(to), job);
            const std::string top = Path::urlPathFromPath("/FOLDER/" + to).value();
            const auto listing = engine()->cmdConfig->getCMDFromLocal(top);
            ASSERT_TRUE(listing);
            Texts paths;
            for (const auto& item : *listing->outputParameter()->fileInfo()) paths.insert(item->fullPath().value_or(""));
            EXPECT_EQ(paths, (Texts{"/" + to + "/" + from + ".txt"}));
            const auto keys = job->data->mapKeys();
            EXPECT_EQ(Texts(keys.begin(), keys.end()), (Texts{top, files[from]}));
            EXPECT_EQ(heldContent(files[from]), from);
        }
        runCheck();
        for (const auto& [from, to] : c.renamed) {
            EXPECT_TRUE(jobs[from]->data->updateFiles.empty()) << from;
            EXPECT_TRUE(jobs[from]->data->deleteFiles.empty()) << from;
        }
        EXPECT_EQ(promptsShown(), 0u);
        // The next case starts from a tree without these folders.
        for (const auto& [from, to] : c.renamed) ASSERT_EQ(tree().remove(ann(), "/FOLDER/" + to, {}), emu::TreeError::None);
        refresh();
    }
}

TEST_F(UpdateCheckTest, TheJobListFollowsTheTopLevelFoldersOfMyFolder) {
    tree().addFile(ann(), "/FILE/Gone/g.txt", "g");
    tree().addFolder(ann(), "/FOLDER/Plans");
    auto gone = downloadedJob("Gone");
    ASSERT_TRUE(gone);
    const std::string g = keyOf("/FILE/Gone/g.txt");
    ASSERT_TRUE(heldContent(g));

    ASSERT_EQ(tree().remove(ann(), "/FOLDER/Gone", {}), emu::TreeError::None);
    tree().addFolder(ann(), "/FOLDER/New");
    tree().addFolder(ann(), "/FOLDER/.MEMO.");
    tree().addFolder(ann(), "/FOLDER/.CHAT.");
    refresh();

    // The trash, favourite, slide, memo and chat folders never become jobs.
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), (Texts{"New", "Plans"}));
    EXPECT_TRUE(jobNamed("New")->isDel.load());
    EXPECT_EQ(jobNamed("New")->status.load(), kOfflineJobInit);
    // The job of the deleted folder is switched off and its copies are gone.
    EXPECT_TRUE(gone->isDel.load());
    EXPECT_EQ(gone->status.load(), kOfflineJobInit);
    EXPECT_FALSE(heldContent(g));
    EXPECT_FALSE(hasCommandFile(g));
    EXPECT_TRUE(gone->data->mapKeys().empty());
    EXPECT_FALSE(engine()->cmdConfig->getCMDFromLocal(std::string("/FOLDER/Gone")));
    // The root listings are kept for the next start-up.
    EXPECT_TRUE(CloudServiceCommand::read2CmdFromOffLine(std::string("/FOLDER")));
    EXPECT_TRUE(CloudServiceCommand::read2CmdFromOffLine(std::string("/SHAREFOLDER")));
}

TEST_F(UpdateCheckTest, SharedFolderJobsFollowTheServersOfflineFlag) {
    tree().addFile(ann(), "/SHAREFILE/Kept/k.txt", "k");
    tree().addFolder(ann(), "/SHAREFOLDER/Chosen");
    tree().addFolder(ann(), "/SHAREFOLDER/Late");
    auto setFlag = [&](const std::string& path, int flag) {
        ASSERT_TRUE(tree().updateAttributes(ann(), path, [flag](emu::NodeAttributes& a) { a.offlineFlag = flag; }));
    };
    setFlag("/SHAREFOLDER/Kept", 2);
    auto kept = downloadedJob("Kept", JobObject::kFolderTypeShareFolder);
    ASSERT_TRUE(kept);
    const std::string k = keyOf("/SHAREFILE/Kept/k.txt");
    ASSERT_EQ(heldContent(k), "k");
    auto chosen = jobNamed("Chosen", JobObject::kFolderTypeShareFolder);
    auto late = jobNamed("Late", JobObject::kFolderTypeShareFolder);
    ASSERT_TRUE(chosen && late);
    EXPECT_TRUE(chosen->isDel.load());  // flag 1: the user decides
    EXPECT_TRUE(late->isDel.load());
    chosen->isDel.store(false);

    setFlag("/SHAREFOLDER/Kept", 0);
    setFlag("/SHAREFOLDER/Late", 2);
    refresh();
    EXPECT_TRUE(kept->isDel.load());
    EXPECT_EQ(kept->status.load(), kOfflineJobInit);
    EXPECT_FALSE(heldContent(k));
    EXPECT_EQ(jobNamed("Kept", JobObject::kFolderTypeShareFolder), kept);
    EXPECT_FALSE(chosen->isDel.load());
    EXPECT_FALSE(late->isDel.load());

    // Without the grant every shared folder is switched off, whatever its flag.
    storageConfig()->setDisableOfflineShareFolder(0);
    refresh();
    EXPECT_TRUE(late->isDel.load());
    EXPECT_TRUE(chosen->isDel.load());
}

// The application delegate's fields with the activity overlay counted.
class OverlayCountingDelegate : public AppDelegateShared {
public:
    explicit OverlayCountingDelegate(const AppDelegateShared& from) {
        setConfig(from.config());
        setCalDataManger(from.calDataManger());
        setConfigDefine(from.configDefine());
        setCloudSrv(from.cloudSrv());
        setSettings(from.settings());
        setWindow(from.window());
        setActiveDate(from.activeDate());
    }
    void showActivitor() override { ++shown; }
    void showActivitorWithCancelButton() override { ++shown, ++withCancel; }
    void hideActivitor() override { ++hidden; }
    int shown = 0;
    int withCancel = 0;  // of `shown`
    int hidden = 0;
};

TEST_F(UpdateCheckTest, TheOverlayOfTheJobListRefreshIsShownAndHiddenExactlyOnce) {
    tree().addFolder(ann(), "/FOLDER/Plans");
    auto counting = std::make_shared<OverlayCountingDelegate>(*delegate_);
    commonAppDelegate::setObject(counting);
    struct Restore {
        std::shared_ptr<AppDelegateShared> previous;
        ~Restore() { commonAppDelegate::setObject(previous); }
    } restore{delegate_};

    refresh();
    drainMain();
    EXPECT_EQ(counting->shown, 1);
    EXPECT_EQ(counting->withCancel, 1) << "the overlay offers no Cancel";
    EXPECT_EQ(counting->hidden, 1);

    // A root listing that fails leaves the list as it was and still hides the overlay once.
    emu::Fault fault;
    fault.status = 500;
    server_->server().setFault("/SHAREFOLDER", fault);
    tree().addFolder(ann(), "/FOLDER/Later");
    EXPECT_FALSE(controller()->refreshNewFolderList());
    drainMain();
    EXPECT_EQ(counting->shown, 2);
    EXPECT_EQ(counting->hidden, 2);
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), Texts{"Plans"});
    server_->server().clearFaults();

    // The brand that hides the overlay shows nothing.
    commonAppDelegate::config()->setIsHiddenOfflineRealTime(true);
    refresh();
    drainMain();
    commonAppDelegate::config()->setIsHiddenOfflineRealTime(false);
    EXPECT_EQ(counting->shown, 2);
    EXPECT_EQ(counting->hidden, 2);
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), (Texts{"Later", "Plans"}));
}

// A server that takes the connection and never answers the job list's listing: the overlay's
// Cancel, pressed while the listing waits, ends it and the check; the shared folders are not
// listed, the job list stays as it was, and nothing is said.
TEST_F(UpdateCheckTest, TheOverlaysCancelEndsAJobListListingTheServerNeverAnswers) {
    tree().addFolder(ann(), "/FOLDER/Plans");
    refresh();
    drainMain();  // its overlay taken down
    ASSERT_EQ(jobNames(JobObject::kFolderTypeMyFolder), Texts{"Plans"});
    auto counting = std::make_shared<OverlayCountingDelegate>(*delegate_);
    commonAppDelegate::setObject(counting);
    struct Restore {
        std::shared_ptr<AppDelegateShared> previous;
        ~Restore() { commonAppDelegate::setObject(previous); }
    } restore{delegate_};
    tree().addFolder(ann(), "/FOLDER/Later");
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    server_->server().setFault("/FOLDER", emu::Fault{.stall = true});
    server_->server().clearRequests();
    const auto alertsBefore = alertsShown().size();
    // The person presses the Cancel once the listing has reached the server (the main run loop
    // is served while the listing waits); the overlay's close button cancels every such wait.
    int cancels = 0;
    const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
        if (cancels == 0 && !requestsTo("/FOLDER").empty()) {
            ++cancels;
            EXPECT_TRUE(OverlayWait::cancelAll());
        }
    });
    controller()->isOfflineCheckingCancel.store(false);
    EXPECT_FALSE(controller()->refreshNewFolderList());
    ns::RunLoop::main().cancelTimer(timer);
    drainMain();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(counting->withCancel, 1) << "the overlay offers no Cancel";
    EXPECT_EQ(counting->shown, counting->hidden);
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_TRUE(controller()->isOfflineCheckingCancel.load()) << "the check goes on after the Cancel";
    EXPECT_TRUE(requestsTo("/SHAREFOLDER").empty());
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), Texts{"Plans"});
    EXPECT_EQ(alertsShown().size(), alertsBefore);

    // The server answering again, the next refresh takes the new folder in.
    server_->server().clearFaults();
    refresh();
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), (Texts{"Later", "Plans"}));
}

TEST_F(UpdateCheckTest, ACheckDuringADownloadReturnsAtOnce) {
    tree().addFolder(ann(), "/FOLDER/Plans");
    controller()->setIsOfflineDownloading(true);
    server_->server().clearRequests();
    controller()->updateALLData();
    EXPECT_TRUE(requestsTo("/FOLDER").empty());
    EXPECT_TRUE(requestsTo("/SHAREFOLDER").empty());
    EXPECT_TRUE(engine()->targetListCopy().empty());
    EXPECT_TRUE(delegate_->activeDate());
    EXPECT_FALSE(controller()->isOfflineChecking.load());

    controller()->setIsOfflineDownloading(false);
    runCheck();
    EXPECT_EQ(jobNames(JobObject::kFolderTypeMyFolder), Texts{"Plans"});
}

TEST_F(UpdateCheckTest, ChecksBackToBackRunOneAfterTheOtherAndAThirdReturns) {
    auto waitFor = [](const std::function<bool()>& pred) {
        // Not pumping the main run loop: the first check stays at its final table reload.
        for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    };
    server_->server().clearRequests();
    controller()->startUpdateALLDataThread();
    // The first check has refreshed the job list before the second asks it to stop.
    ASSERT_TRUE(waitFor([&] { return controller()->isOfflineChecking.load() && requestsTo("/SHAREFOLDER").size() == 1; }));
    controller()->startUpdateALLDataThread();
    ASSERT_TRUE(waitFor([&] { return controller()->isOfflineCheckingCancel2.load(); }));
    EXPECT_TRUE(controller()->isOfflineCheckingCancel.load());

    std::thread third([&] { controller()->updateALLData(); });
    third.join();
    EXPECT_TRUE(controller()->isOfflineCheckingCancel2.load());  // the second is still waiting
    controller()->waitForBackgroundWork();

    // Two checks listed the roots, one after the other; the third listed nothing.
    EXPECT_EQ(requestsTo("/SHAREFOLDER").size(), 2u);
    EXPECT_FALSE(controller()->isOfflineChecking.load());
    EXPECT_FALSE(controller()->isOfflineCheckingCancel.load());
    EXPECT_FALSE(controller()->isOfflineCheckingCancel2.load());
}

TEST_F(UpdateCheckTest, AnUpdateActionWhoseFirstFolderFailsRestartsNothingAndReportsOnce) {
    tree().addFolder(ann(), "/FOLDER/A");
    tree().addFolder(ann(), "/FOLDER/B");
    refresh();
    auto a = jobNamed("A");
    auto b = jobNamed("B");
    ASSERT_TRUE(a && b);
    a->isDel.store(false);
    b->isDel.store(false);

    // Without the grant nothing is listed.
    storageConfig()->setDisableOfflineMyFolder(0);
    server_->server().clearRequests();
    controller()->clickMyFolderUpdate();
    controller()->waitForBackgroundWork();
    EXPECT_TRUE(requestsTo("/FOLDER").empty());
    storageConfig()->setDisableOfflineMyFolder(1);

    ASSERT_EQ(tree().remove(ann(), "/FOLDER/A", {}), emu::TreeError::None);
    controller()->clickMyFolderUpdate();
    controller()->waitForBackgroundWork();
    EXPECT_EQ(a->queuedEventCount(), 0u);
    EXPECT_EQ(b->queuedEventCount(), 0u);
    EXPECT_EQ(alertsShown().size(), 1u);
    dismissAlerts();

    tree().addFolder(ann(), "/FOLDER/A");
    controller()->clickALLUpdate();
    controller()->waitForBackgroundWork();
    EXPECT_EQ(a->queuedEventCount(), 1u);
    EXPECT_EQ(b->queuedEventCount(), 1u);
    EXPECT_EQ(alertsShown().size(), 1u);
}

}  // namespace
}  // namespace offlinetest

namespace offlinetest {
namespace {

TEST_F(UpdateCheckTest, TheFacadesOfflineIconsShowWhatTheCheckFound) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a1");
    auto job = downloadedJob("Plans");
    ASSERT_TRUE(job);
    auto file = std::make_shared<fileInformation>();
    file->setUk(keyOf("/FILE/Plans/a.txt"));
    file->setFileType(fileInformation::kFileTypeFile);
    file->setDisplayName(std::string("a.txt"));
    file->setFullPath(std::string("/Plans/a.txt"));
    file->setIsOffLineMode(true);
    auto myFolder = std::make_shared<fileInformation>();
    myFolder->setUk(std::string("UK_OFFLINE_MYFOLDER"));
    myFolder->setFatherid(std::string("UK_OFFLINEFOLDER"));
    myFolder->setFileType(fileInformation::kFileTypeFolder);
    myFolder->setIsOffLineMode(true);
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileInfo(file), "icon_memo.png");
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileInfo(myFolder), "icon_folder_offline.png");

    changeFile("/FILE/Plans/a.txt", "a2");
    runCheck();
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileInfo(file), "icon_memo_upd.png");
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileInfo(myFolder), StorageServiceLogic::kOfflineUpdateMark);
}

}  // namespace
}  // namespace offlinetest
