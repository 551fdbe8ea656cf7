// Offline jobs: which job takes which notification, duplicate starts, the paste event, the order
// of the queue, unregistering, and deleting a job's held files (after a download, and clearing
// the whole job with its cached listings against the real engine).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/data/BrandTestSupport.h"
#include "tests/offline/OfflineHeldFiles.h"
#include "tests/offline/OfflineTestSupport.h"

namespace {

using offlinetest::HeldFile;

// The job listens from its creation, so a notification posted after this call can already reach
// it. Name and type together decide which notifications it takes, so both are set before anything
// is posted. The caller must keep the returned pointer: a job that is released stops listening and
// its queue goes with it.
std::shared_ptr<JobObject> makeJob(const std::string& name, std::int64_t type) {
    auto job = JobObject::create();
    job->setFolderName(name);
    job->folderType = type;
    return job;
}

// The key of the name is a parameter because it differs by notification: on and off are matched by
// "filename", a start by "filepath". A name under the wrong key reaches no job, which two rows of
// the table below rely on.
ns::Value switchInfo(const char* nameKey, const std::string& name, const std::string& uk) {
    return ns::Value::dictionary({{nameKey, name}, {"uk", uk}});
}

// The tests read the queues directly after this call without pumping a loop, so they depend on the
// observers running inside post().
void post(const char* notification, ns::Value userInfo, const void* poster = nullptr) {
    ns::NotificationCenter::defaultCenter().post(notification, poster, std::move(userInfo));
}

// Empties the queue, oldest event first, and answers the codes: 1 for on, 2 for off, 3 for start.
// The loop asks for the count because getNextEvent() on an empty queue still returns an event, of
// kind none, and so gives no null to stop at.
std::vector<std::int32_t> drain(JobObject& job) {
    std::vector<std::int32_t> codes;
    while (job.queuedEventCount() > 0) codes.push_back(job.getNextEvent()->event.load());
    return codes;
}

class JobObjectTest : public datatest::HomeAndBrandTest {};

// The three jobs overlap on purpose: two share the name and two share the root, so a match on only
// one of them would show up in a second queue. With "/SHAREFOLDER/Plans" the shared job gets {1}
// while the My Folder job of the same name stays empty.
TEST_F(JobObjectTest, EachNotificationReachesOnlyTheJobItNames) {
    struct Case {
        const char* what;
        const char* notification;
        ns::Value userInfo;
        // Events queued by the jobs My Folder "Plans", Shared Folder "Plans", My Folder "Other".
        std::vector<std::int32_t> myPlans, sharePlans, other;
    };
    const std::vector<std::int32_t> none;
    const char* on = JobObject::kOnNotification;
    const char* off = JobObject::kOffNotification;
    const char* start = JobObject::kStartDownloadNotification;
    // The first four rows each reach exactly one job. The other eight reach none: uk empty or
    // absent, name absent, no user info at all, a root that is neither of the two, a name
    // differing only in case, and a name under the other notification's key.
    const Case cases[] = {
        {"on, shared folder", on, switchInfo("filename", "Plans", "/SHAREFOLDER/Plans"), none, {1}, none},
        {"on, my folder", on, switchInfo("filename", "Plans", "/FOLDER/Plans"), {1}, none, none},
        {"off, other folder", off, switchInfo("filename", "Other", "/FOLDER/Other"), none, none, {2}},
        {"start", start, switchInfo("filepath", "Plans", "/FOLDER/Plans"), {3}, none, none},
        {"off, empty uk", off, switchInfo("filename", "Plans", ""), none, none, none},
        {"off, no uk", off, ns::Value::dictionary({{"filename", "Plans"}}), none, none, none},
        {"off, no name", off, ns::Value::dictionary({{"uk", "/FOLDER/Plans"}}), none, none, none},
        {"off, no user info", off, ns::Value(), none, none, none},
        {"on, neither root", on, switchInfo("filename", "Plans", "/FILE/Plans"), none, none, none},
        {"on, other name", on, switchInfo("filename", "plans", "/FOLDER/plans"), none, none, none},
        {"start named by filename", start, switchInfo("filename", "Plans", "/FOLDER/Plans"), none, none,
         none},
        {"on named by filepath", on, switchInfo("filepath", "Plans", "/FOLDER/Plans"), none, none, none},
    };
    // The jobs are made anew for each row. Those of the previous row are destroyed at the end of
    // its pass, so they neither receive this row's notification nor carry events over.
    for (const auto& c : cases) {
        auto myPlans = makeJob("Plans", JobObject::kFolderTypeMyFolder);
        auto sharePlans = makeJob("Plans", JobObject::kFolderTypeShareFolder);
        auto other = makeJob("Other", JobObject::kFolderTypeMyFolder);
        post(c.notification, c.userInfo);
        EXPECT_EQ(drain(*myPlans), c.myPlans) << c.what;
        EXPECT_EQ(drain(*sharePlans), c.sharePlans) << c.what;
        EXPECT_EQ(drain(*other), c.other) << c.what;
    }
}

TEST_F(JobObjectTest, EventCarriesThePosterAndTheUserInfoAndComesOutOldestFirst) {
    auto job = makeJob("Plans", JobObject::kFolderTypeShareFolder);
    // Only the address matters: it stands for a poster and is compared as a pointer below.
    const int screen = 0;
    const auto on = switchInfo("filename", "Plans", "/SHAREFOLDER/Plans");
    post(JobObject::kOnNotification, on, &screen);
    // The uk ends in a slash here and must still be matched to the shared root.
    post(JobObject::kOffNotification, switchInfo("filename", "Plans", "/SHAREFOLDER/Plans/"));

    auto first = job->getNextEvent();
    EXPECT_EQ(first->event.load(), kOfflineEventSwitchOn);
    EXPECT_EQ(first->object.load(), &screen);
    EXPECT_EQ(first->userInfo, on);
    auto second = job->getNextEvent();
    EXPECT_EQ(second->event.load(), kOfflineEventSwitchOff);
    EXPECT_EQ(second->object.load(), nullptr);
    // A third call on the drained queue must give an event of kind none with null user info, not a
    // null pointer, since callers read the event without checking.
    auto empty = job->getNextEvent();
    EXPECT_EQ(empty->event.load(), kOfflineEventNone);
    EXPECT_TRUE(empty->userInfo.isNull());
}

TEST_F(JobObjectTest, OnlyOneStartWaitsInTheQueueWhileSwitchEventsAllQueue) {
    auto job = makeJob("Plans", JobObject::kFolderTypeMyFolder);
    const auto start = switchInfo("filepath", "Plans", "/FOLDER/Plans");
    const auto on = switchInfo("filename", "Plans", "/FOLDER/Plans");
    post(JobObject::kStartDownloadNotification, start);
    post(JobObject::kOnNotification, on);
    post(JobObject::kStartDownloadNotification, start);
    post(JobObject::kOnNotification, on);
    // Posted were 3, 1, 3, 1. The second start is dropped although a switch event was queued after
    // the first, so the duplicate check has to look at the whole queue and not just its newest
    // entry.
    EXPECT_EQ(drain(*job), (std::vector<std::int32_t>{3, 1, 1}));

    // Once the batch thread has taken the start, the next one is queued again.
    post(JobObject::kStartDownloadNotification, start);
    // The drain above removed the waiting start. The rule concerns events still in the queue, so a
    // job can be started again and again.
    EXPECT_EQ(drain(*job), std::vector<std::int32_t>{3});
}

TEST_F(JobObjectTest, PasteQueuesAStartWithoutKeyPathInEveryJobThatBlocksTheNextStart) {
    auto waiting = makeJob("Plans", JobObject::kFolderTypeMyFolder);
    auto idle = makeJob("Docs", JobObject::kFolderTypeShareFolder);
    post(JobObject::kStartDownloadNotification, switchInfo("filepath", "Plans", "/FOLDER/Plans"));
    ASSERT_EQ(waiting->queuedEventCount(), 1u);

    post(JobObject::kPasteNotification, ns::Value());
    // The paste event is itself a start, yet it is queued beside the one already waiting: the
    // duplicate check does not apply to it.
    EXPECT_EQ(waiting->queuedEventCount(), 2u);
    ASSERT_EQ(idle->queuedEventCount(), 1u);

    // A start for the idle job meets the paste event and is dropped as a duplicate.
    post(JobObject::kStartDownloadNotification, switchInfo("filepath", "Docs", "/SHAREFOLDER/Docs"));
    ASSERT_EQ(idle->queuedEventCount(), 1u);
    auto paste = idle->getNextEvent();
    EXPECT_EQ(paste->event.load(), kOfflineEventStartDownload);
    EXPECT_EQ(paste->object.load(), nullptr);
    // Null user info shows that the one event left is the paste; the start posted after it would
    // have carried "filepath" and "uk".
    EXPECT_TRUE(paste->userInfo.isNull());
}

TEST_F(JobObjectTest, DestroyedJobStopsListening) {
    auto& center = ns::NotificationCenter::defaultCenter();
    // Taken before the job exists, so that observers registered by others do not disturb the
    // comparison.
    const auto before = center.observerCount();
    auto job = makeJob("Plans", JobObject::kFolderTypeMyFolder);
    // One observer each for on, off, start and paste. A job that listens to a further notification
    // changes this number.
    EXPECT_EQ(center.observerCount(), before + 4);
    job.reset();
    EXPECT_EQ(center.observerCount(), before);
    // Nothing can be read from the destroyed job; these posts would run into freed memory if an
    // observer were left behind.
    post(JobObject::kOnNotification, switchInfo("filename", "Plans", "/FOLDER/Plans"));
    post(JobObject::kPasteNotification, ns::Value());
}

TEST_F(JobObjectTest, FolderPathFollowsTheRoot) {
    auto job = makeJob("Q1 Plans", JobObject::kFolderTypeMyFolder);
    EXPECT_EQ(job->folderPath(), "/FOLDER/Q1 Plans");
    // The type is changed after the first call, so the path has to be built on each call and not
    // kept. The space stays as it is, unlike in the encoded keys of the listing cache.
    job->folderType = JobObject::kFolderTypeShareFolder;
    EXPECT_EQ(job->folderPath(), "/SHAREFOLDER/Q1 Plans");
}

TEST_F(JobObjectTest, AfterADownloadFilesNoLongerFoundLoseTheirCopiesButKeepTheirEntries) {
    auto job = makeJob("Plans", JobObject::kFolderTypeMyFolder);
    const std::string keep = "/FILE/aaaaaaaaaaaaaaaaaaaaaa1";
    const std::string gone = "/FILE/aaaaaaaaaaaaaaaaaaaaaa2";
    const std::string goneShared = "/SHAREFILE/bbbbbbbbbbbbbbbbbbbbbb3";
    const HeldFile held[] = {HeldFile(keep), HeldFile(gone), HeldFile(goneShared)};
    for (const auto& file : held) file.plant();
    for (const auto& key : {keep, gone, goneShared})
        job->data->setMapEntry(key, std::make_shared<CloudServiceCommand>());
    job->data->setMapEntry("/FOLDER/Plans", std::make_shared<CloudServiceCommand>());
    // rightFilesArray names the files still found. Held files of the map that are absent from it
    // lose content, command record and thumbnails, whichever root they have.
    job->rightFilesArray.append(keep);

    job->clearFilesAfterDownloadFinish();

    EXPECT_TRUE(held[0].hasContent());
    EXPECT_TRUE(held[0].hasCommand());
    EXPECT_EQ(held[0].thumbnailCount(), 3);
    for (const auto* file : {&held[1], &held[2]}) {
        EXPECT_FALSE(file->hasContent());
        EXPECT_FALSE(file->hasCommand());
        EXPECT_EQ(file->thumbnailCount(), 0);
    }
    // Three files and the folder: entries stay even where the copies were deleted.
    EXPECT_EQ(job->data->mapKeys().size(), 4u);
}

// No engine is started by this fixture, so there is no listing cache to empty; the held files, the
// map and the status must be cleared all the same.
TEST_F(JobObjectTest, ClearingWithoutAnEngineStillDeletesTheHeldFiles) {
    auto job = makeJob("Plans", JobObject::kFolderTypeMyFolder);
    const HeldFile file("/FILE/cccccccccccccccccccccc1");
    file.plant();
    job->data->setMapEntry("/FILE/cccccccccccccccccccccc1", std::make_shared<CloudServiceCommand>());
    job->status = kOfflineJobDone;
    job->clearData();
    EXPECT_EQ(job->status.load(), kOfflineJobInit);
    EXPECT_FALSE(file.hasContent());
    EXPECT_TRUE(job->data->mapKeys().empty());
}

// Clearing a job against the engine of a signed-in session, whose listing cache it empties.
class JobObjectEngineTest : public offlinetest::OfflineServerTest {};

TEST_F(JobObjectEngineTest, ClearingAJobDropsItsFilesListingsAndEventsButKeepsItSwitchedOff) {
    auto cache = engine()->cmdConfig;
    // The cache checked at the end has to be the one of the current engine.
    ASSERT_EQ(OffLineBatchThread::current(), engine());
    auto job = makeJob("Plan A", JobObject::kFolderTypeMyFolder);
    // The first three belong to the job. "Plan AB" would be caught by a bare prefix comparison
    // with "/FOLDER/Plan A", and the last has the same name under the other root; both must
    // survive.
    for (const char* folder : {"/FOLDER/Plan A", "/FOLDER/Plan A/sub", "/FOLDER/Plan A/sub/deep",
                               "/FOLDER/Plan AB", "/SHAREFOLDER/Plan A"}) {
        cache->saveCMDToLocal(std::make_shared<CloudServiceCommand>(),
                              Path::urlPathFromPath(std::string(folder)));
    }
    const HeldFile files[] = {HeldFile("/FILE/dddddddddddddddddddddd1"),
                              HeldFile("/FILE/dddddddddddddddddddddd2"),
                              HeldFile("/FILE/dddddddddddddddddddddd3")};
    for (const auto& file : files) file.plant();
    // One file in each of the three data sets, so that a set left out of the clearing leaves its
    // file behind.
    job->data->setMapEntry("/FILE/dddddddddddddddddddddd1", std::make_shared<CloudServiceCommand>());
    job->dataNew->setMapEntry("/FILE/dddddddddddddddddddddd2", std::make_shared<CloudServiceCommand>());
    job->dataNew2->setMapEntry("/FILE/dddddddddddddddddddddd3", std::make_shared<CloudServiceCommand>());
    job->data->updateFiles.append("/FOLDER/Plan A");
    job->isDel = true;
    job->status = kOfflineJobDownloading;
    // Gives the queue an event, without which the empty queue after clearing would prove nothing.
    post(JobObject::kOffNotification, switchInfo("filename", "Plan A", "/FOLDER/Plan A"));
    ASSERT_EQ(job->queuedEventCount(), 1u);

    job->clearData();

    EXPECT_EQ(job->status.load(), kOfflineJobInit);
    EXPECT_TRUE(job->isDel.load());
    EXPECT_EQ(job->queuedEventCount(), 0u);
    for (const auto& file : files) {
        EXPECT_FALSE(file.hasContent());
        EXPECT_FALSE(file.hasCommand());
        EXPECT_EQ(file.thumbnailCount(), 0);
    }
    for (const auto& data : {job->data, job->dataNew, job->dataNew2}) EXPECT_TRUE(data->mapKeys().empty());
    // Clearing empties the maps but leaves the update list, here the one path appended above.
    EXPECT_EQ(job->data->updateFiles.size(), 1u);
    std::vector<std::string> left;
    for (const auto& entry : cache->cmdDict()) left.push_back(entry.first);
    // The cache's keys are percent-encoded, so "Plan AB" reads "Plan%20AB".
    EXPECT_EQ(left, (std::vector<std::string>{"/FOLDER/Plan%20AB", "/SHAREFOLDER/Plan%20A"}));
}

}  // namespace
