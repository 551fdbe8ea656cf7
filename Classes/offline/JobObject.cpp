/*
 * Turns notifications about one offline folder into a queue of events and clears the data held for
 * that folder. A notification reaches its handler through a weak pointer, enqueueSwitch drops it
 * unless it names this job's folder and root, and getNextEvent later hands the events out in order
 * of arrival. Fields and queue have separate locks, which are never held together here, so no lock
 * order has to be kept.
 */
#include "Classes/offline/JobObject.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr const char* kUkKey = "uk";
constexpr const char* kFileNameKey = "filename";
constexpr const char* kFilePathKey = "filepath";
constexpr const char* kShareFolderPrefix = "/SHAREFOLDER";
constexpr const char* kFolderPrefix = "/FOLDER";

// The root a switch event's key path names: 1 the Shared Folder, 0 My Folder, -1 neither.
std::int64_t folderTypeOfKeyPath(const std::string& uk) {
    // "/SHAREFOLDER/Team" gives 1 and "/FOLDER/Team" gives 0. The -1 equals neither folder type,
    // so enqueueSwitch drops such an event.
    if (ns::hasPrefix(uk, kShareFolderPrefix)) return JobObject::kFolderTypeShareFolder;
    if (ns::hasPrefix(uk, kFolderPrefix)) return JobObject::kFolderTypeMyFolder;
    return -1;
}

}  // namespace

// Registration waits until the shared_ptr owns the job, because weak_from_this would be empty
// inside the constructor.
std::shared_ptr<JobObject> JobObject::create() {
    std::shared_ptr<JobObject> job(new JobObject());
    job->registerObservers();
    return job;
}

JobObject::~JobObject() {
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

void JobObject::registerObservers() {
    auto& center = ns::NotificationCenter::defaultCenter();
    const std::weak_ptr<JobObject> weak = weak_from_this();
    using Handler = void (JobObject::*)(const ns::Notification&);
    const std::pair<const char*, Handler> routes[] = {
        {kPasteNotification, &JobObject::receiveUIEvent},
        {kOnNotification, &JobObject::exeOEOnButton},
        {kOffNotification, &JobObject::exeOEOffButton},
        {kStartDownloadNotification, &JobObject::exeOEStartButton},
    };
    for (const auto& [name, handler] : routes) {
        // The handler is copied since the table is gone when a notification arrives. Locking the
        // weak pointer keeps the job alive during the call, and makes the call do nothing once the
        // job is being destroyed.
        center.addObserverFor(this, name, nullptr, [weak, handler = handler](const ns::Notification& n) {
            if (auto job = weak.lock()) ((*job).*handler)(n);
        });
    }
}

// --- fields ---

std::string JobObject::folderName() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return folderName_;
}

void JobObject::setFolderName(std::string name) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    folderName_ = std::move(name);
}

std::shared_ptr<fileInformation> JobObject::infoJob() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    // The lock guards the pointer, not the record it points to, which callers share.
    return infoJob_;
}

void JobObject::setInfoJob(std::shared_ptr<fileInformation> info) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    infoJob_ = std::move(info);
}

std::shared_ptr<fileInformation> JobObject::infoJobMyFolder() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return infoJobMyFolder_;
}

void JobObject::setInfoJobMyFolder(std::shared_ptr<fileInformation> info) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    infoJobMyFolder_ = std::move(info);
}

std::string JobObject::folderPath() const {
    // Only type 1 gives the Shared Folder root; any other value gives "/FOLDER/".
    const char* root = folderType.load() == kFolderTypeShareFolder ? "/SHAREFOLDER/" : "/FOLDER/";
    return root + folderName();
}

// --- events ---

std::shared_ptr<OfflineEventObject> JobObject::getNextEvent() {
    std::lock_guard<std::mutex> guard(eventLock_);
    // Does not wait for an event, and the result is never null, so the caller tests the code
    // instead.
    if (eventQueue_.empty()) return std::make_shared<OfflineEventObject>();
    auto event = std::move(eventQueue_.front());
    eventQueue_.pop_front();
    return event;
}

std::size_t JobObject::queuedEventCount() const {
    std::lock_guard<std::mutex> guard(eventLock_);
    return eventQueue_.size();
}

void JobObject::exeOEOnButton(const ns::Notification& notification) {
    enqueueSwitch(notification, kOfflineEventSwitchOn, kFileNameKey);
}

void JobObject::exeOEOffButton(const ns::Notification& notification) {
    enqueueSwitch(notification, kOfflineEventSwitchOff, kFileNameKey);
}

void JobObject::exeOEStartButton(const ns::Notification& notification) {
    // The start event carries the name under another key than the on and off events. The value is
    // still compared with the bare folder name: "Team" matches, "/FOLDER/Team" does not.
    enqueueSwitch(notification, kOfflineEventStartDownload, kFilePathKey);
}

void JobObject::receiveUIEvent(const ns::Notification&) {
    // A paste source was set: every job queues a start event without a key path, which the
    // engine's handlers drop. No duplicate test here.
    auto event = std::make_shared<OfflineEventObject>(kOfflineEventStartDownload, nullptr, ns::Value());
    std::lock_guard<std::mutex> guard(eventLock_);
    eventQueue_.push_back(std::move(event));
}

void JobObject::enqueueSwitch(const ns::Notification& notification, std::int32_t code, const char* nameKey) {
    const ns::Value& info = notification.userInfo;
    if (!info.isDictionary()) return;
    const ns::Value& ukValue = info[kUkKey];
    const std::string* uk = ukValue.asString();
    if (uk == nullptr || uk->empty()) return;
    const std::string* name = info[nameKey].asString();
    if (name == nullptr) return;
    // Both tests are needed, since a folder of the same name can exist under each root.
    if (*name != folderName() || folderTypeOfKeyPath(*uk) != folderType.load()) return;

    auto event = std::make_shared<OfflineEventObject>(code, notification.object, info);
    // One lock spans the search and the append, so two posting threads cannot both add a start. On
    // and off events are appended without a search, which preserves their sequence.
    std::lock_guard<std::mutex> guard(eventLock_);
    if (code == kOfflineEventStartDownload) {
        // One start at a time: a start already waiting in the queue covers this one.
        for (const auto& queued : eventQueue_) {
            if (queued->event.load() == kOfflineEventStartDownload) return;
        }
    }
    eventQueue_.push_back(std::move(event));
}

// --- held data ---

void JobObject::clearData() {
    status.store(kOfflineJobInit);
    const auto key = Path::urlPathFromPath(folderPath());
    // Without a current engine the cached listings stay, but the job's own data is still cleared.
    if (auto engine = OffLineBatchThread::current()) engine->cmdConfig->deleteCMDFromLocal(key);
    data->clearData();
    dataNew->clearData();
    dataNew2->clearData();
    // Taken last so that posting threads do not wait while the data is cleared. Events that arrive
    // in the meantime are discarded too.
    std::lock_guard<std::mutex> guard(eventLock_);
    eventQueue_.clear();
}

// Needs the complete server list in rightFilesArray: with a, b and c held and a and c listed, b is
// deleted, and with an empty list all held files would go. Keys that are not file keys are
// skipped.
void JobObject::clearFilesAfterDownloadFinish() {
    // One look-up per held file, also when the walk found a hundred thousand.
    const auto listed = rightFilesArray.snapshot();
    const std::unordered_set<std::string> onServer(listed.begin(), listed.end());
    for (const auto& key : data->mapKeys()) {
        if (!OffLineData::isFileKey(key) || onServer.count(key)) continue;
        OffLineData::deleteHeldFile(key, true);
    }
}
